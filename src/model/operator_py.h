// What the operator and condition classes share beyond the expression
// protocol: the frame of the module functions that make them, and the getters
// of the parts of their nodes. Each read copies the part into new objects; nothing is
// cached, and the object's own value is only read.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "model/expression.h"
#include "model/expression_py.h"
#include "python/classes.h"

namespace tarvolin::py {

// A module function's body, run inside the boundary on the arguments bound
// against the text signature at the head of `Doc`. Binding comes before any
// conversion, so count and keyword errors win over every other.
template <const char* Doc, class Body>
PyObject* call_function(PyObject* args, PyObject* kwargs, Body&& body) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("", Doc);
    TV_TRY(Args bound, spec.parse(args, kwargs));
    return body(bound);
  });
}

// The definition of a module function whose documentation is `Doc`.
template <PyObject* (*Function)(PyObject*, PyObject*, PyObject*), const char* Doc>
PyMethodDef function_def(const char* name) {
  return PyMethodDef{name, as_cfunction(Function), METH_VARARGS | METH_KEYWORDS, Doc};
}

// The getter of the part `Member` of the class's value, made into new Python
// objects by `Convert` under a shared borrow.
template <class Tag, auto Member, auto Convert>
PyObject* part_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    return Convert((*borrow).*Member);
  });
}

// The converters of the parts.
inline Result<Ref> boxed_expression_into_py(const Box<Expression>& node) {
  return expression_into_py(*node);
}
inline Result<Ref> term_list_into_py(const std::vector<Expression>& terms) {
  return expressions_into_py_list(terms);
}
inline Result<Ref> element_copy_into_py(const PyElement& element) {
  return Class<cls::Element>::into_py_object(element);
}
inline Result<Ref> condition_list_into_py(const std::vector<ConditionalExpr>& terms) {
  std::vector<Ref> items;
  items.reserve(terms.size());
  for (const ConditionalExpr& term : terms) {
    TV_TRY(Ref item, condition_into_py(term));
    items.push_back(std::move(item));
  }
  return list_from_refs(std::move(items));
}
inline Result<Ref> optional_condition_into_py(const std::optional<ConditionalExpr>& condition) {
  if (!condition) return Ref::none();
  return condition_into_py(*condition);
}

}  // namespace tarvolin::py
