// What the Python halves of the analyses share: the ladder that decides what
// kind of model object a Python argument is, and type names for messages.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <variant>

#include "model/constraint.h"
#include "model/expression.h"
#include "model/forall.h"
#include "model/forall_py.h"
#include "model/problem.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// The `__name__` of the object's type; the lookup's error when it has none.
Result<std::string> type_name_of(PyObject* object);

// "the type of obj (= <type name>) is unsupported", or the name lookup's error.
Error unsupported_obj_error(PyObject* object);

// A model object that the extraction functions walk, as the first conversion
// that accepts it made it.
using ModelObject =
    std::variant<Expression, ConditionalExpr, Problem, Constraint, CustomPenaltyTerm, ForallList>;

// Tries, in order, an expression, a condition, a problem, a constraint, a
// custom penalty term and a forall list; the first that converts decides. Empty when none does; an error only when a
// conversion failed fatally.
Result<std::optional<ModelObject>> classify_model_object(PyObject* object);

}  // namespace tarvolin::py
