/*
 * Converts Python objects into decision-variable bounds and back. extract_bound tries an
 * expression first, then a placeholder with positive ndim, then a subscript. bound_into_py turns
 * each of the three variant alternatives back into a new object of the matching class.
 */
#include "model/bound_py.h"

#include <utility>

#include "model/decision_var.h"
#include "model/expression_py.h"
#include "python/classes.h"
#include "python/errors.h"

namespace tarvolin::py {

Result<DecisionVarBound> extract_bound(PyObject* object) {
  auto expression = extract_expression(object);
  if (expression.ok()) return bound_from_expression(std::move(expression).value());
  // A fatal expression failure is returned as it stands; any other failure falls through to the
  // placeholder and subscript attempts.
  if (failed_fatally(expression)) return std::move(expression).error();
  if (auto placeholder = Class<cls::Placeholder>::extract_clone(object);
      placeholder.ok() && placeholder.value().ndim > 0) {
    return bound_from_placeholder(std::move(placeholder).value());
  }
  // A subscript whose bound conversion fails does not return its own error; the shared conversion
  // error is returned instead.
  if (auto subscript = Class<cls::Subscript>::extract_clone(object); subscript.ok()) {
    if (auto bound = bound_from_subscript(std::move(subscript).value()); bound.ok()) return bound;
  }
  return bound_conversion_error();
}

Result<Ref> bound_into_py(DecisionVarBound bound) {
  switch (bound.v.index()) {
    case 0: return expression_into_py(std::move(*std::get<0>(bound.v)));
    case 1: return Class<cls::Placeholder>::into_py_object(std::move(std::get<1>(bound.v)));
    case 2: return Class<cls::Subscript>::into_py_object(std::move(*std::get<2>(bound.v)));
  }
  throw InternalFault("empty decision variable bound");
}

}  // namespace tarvolin::py
