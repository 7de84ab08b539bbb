// Decision-variable bounds from and to Python objects.
#pragma once

#include <Python.h>

#include "model/expression.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// A `lower_bound` / `upper_bound` argument: any expression, then a Placeholder
// with ndim above 0, then a Subscript of a placeholder with ndim above 0;
// ModelingError "the input object is not used as the bound of a decision
// variable" when none applies.
Result<DecisionVarBound> extract_bound(PyObject* object);

// A new object of the bound: the expression's class, Placeholder or Subscript.
Result<Ref> bound_into_py(DecisionVarBound bound);

}  // namespace tarvolin::py
