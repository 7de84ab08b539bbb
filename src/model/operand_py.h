// Pieces the operand classes' bindings share: optional text arguments,
// `len_at` and subscripting with `[]`, each written once over the class tag.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "model/expression.h"
#include "model/expression_py.h"
#include "model/subscript.h"
#include "model/subscript_key_py.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/class.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/errors.h"
#include "util/error.h"

namespace tarvolin::py::operand {

inline constexpr char kLenAtDoc[] = "len_at($self, axis, *, latex=None, description=None)\n--\n\n";

// An optional str argument: absent or None gives none, a str its text, anything
// else the TypeError "argument 'name': ..." of the text conversion.
inline Result<OptText> optional_text_argument(const Args& args, std::size_t index,
                                              std::string_view name) {
  if (!args.given(index) || args[index] == Py_None) return OptText();
  TV_TRY(std::string text, argument(name, extract_text(args[index])));
  return OptText(std::move(text));
}

// A model error re-raised under another exception type with "ModelingError: "
// (its error_text) as the message; a fatal error passes unchanged.
inline Error reraised_as(ErrorKind kind, const Error& error) {
  if (is_fatal(error)) return error;
  return Error(kind, error_text(error));
}

// A new tuple of `count` items made by `item(k)` for k = 0, 1, ... in order.
// The tuple is allocated first, so a count beyond memory fails at once with
// MemoryError instead of after building the items.
template <class Item>
Result<Ref> tuple_of(std::uint64_t count, Item&& item) {
  if (count > static_cast<std::uint64_t>(PY_SSIZE_T_MAX)) {
    PyErr_NoMemory();
    return capture_python_error();
  }
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(count)));
  if (!tuple) return capture_python_error();
  for (std::uint64_t k = 0; k < count; ++k) {
    TV_TRY(Ref entry, item(k));
    if (PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(k), entry.release()) != 0) {
      return capture_python_error();
    }
  }
  return tuple;
}

// len_at(axis, *, latex=None, description=None): the array length of one axis,
// made by `Length` from the object's value, with the given LaTeX and description.
template <class Tag, Result<PyArrayLength> (*Length)(const typename Class<Tag>::Value&,
                                                     std::uint64_t)>
PyObject* len_at_method(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(Class<Tag>::name(), kLenAtDoc);
    TV_TRY(Args bound, spec.parse(args, kwargs));
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    TV_TRY(std::uint64_t axis, argument("axis", extract_u64(bound[0])));
    TV_TRY(OptText latex, optional_text_argument(bound, 1, "latex"));
    TV_TRY(OptText description, optional_text_argument(bound, 2, "description"));
    TV_TRY(PyArrayLength length, Length(*me, axis));
    length.description = std::move(description);
    length.custom_latex = std::move(latex);
    return Class<cls::ArrayLength>::into_py_object(std::move(length));
  });
}

// obj[index]: the object's value made the variable of a subscript by `Variable`
// (a scalar is refused with TypeError), the key converted, then the subscript
// built (too many subscripts are refused with IndexError). The key's own
// errors pass unchanged.
template <class Tag, Result<SubscriptedVariable> (*Variable)(typename Class<Tag>::Value)>
PyObject* subscript_slot(PyObject* self, PyObject* index) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    auto variable = Variable(*me);
    if (!variable.ok()) return reraised_as(ErrorKind::TypeError, variable.error());
    TV_TRY(std::vector<Expression> subscripts, extract_subscripts(index));
    auto subscript = make_subscript(std::move(variable).value(), std::move(subscripts));
    if (!subscript.ok()) return reraised_as(ErrorKind::IndexError, subscript.error());
    return Class<cls::Subscript>::into_py_object(std::move(subscript).value());
  });
}

}  // namespace tarvolin::py::operand
