// Stand-ins for functions, methods, getters and slots whose behaviour a later
// change builds: each exists with its name, doc and signature and raises
// NotImplementedError naming itself, so nothing ever returns a wrong result.
// To implement one, define the real entry in a binding file and delete the
// stand-in from its pending_*.cpp file; a name or slot left twice in a class
// makes its type creation (and so the import) fail.
#pragma once

#include <Python.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "python/boundary.h"
#include "python/class.h"

namespace tarvolin::py {

// A name usable as a template argument: pending_function<"is_linear">.
template <std::size_t N>
struct FixedName {
  char text[N];
  constexpr FixedName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

namespace detail {
PyObject* raise_pending(const std::string& what);
int raise_pending_int(const std::string& what);
Py_ssize_t raise_pending_ssize(const std::string& what);
const char* slot_dunder(int slot);
}  // namespace detail

// ---------------------------------------------------------------- functions

template <FixedName Name>
PyObject* pending_function(PyObject*, PyObject*, PyObject*) {
  return detail::raise_pending(Name.text);
}

// A module function definition record for a stand-in. The name may carry
// its submodule ("range.value.at_least"); the function is named by the last part.
template <FixedName Name>
PyMethodDef pending_function_def(const char* doc) {
  const char* name = Name.text;
  for (const char* p = Name.text; *p != '\0'; ++p) {
    if (*p == '.') name = p + 1;
  }
  return PyMethodDef{name, as_cfunction(&pending_function<Name>), METH_VARARGS | METH_KEYWORDS,
                     doc};
}

// ---------------------------------------------------------------- class members

template <class Tag, FixedName Method>
PyObject* pending_method(PyObject*, PyObject*, PyObject*) {
  return detail::raise_pending(std::string(Class<Tag>::name()) + "." + Method.text);
}

template <class Tag, FixedName Method>
PyObject* pending_noargs(PyObject*, PyObject*) {
  return detail::raise_pending(std::string(Class<Tag>::name()) + "." + Method.text);
}

template <class Tag, FixedName Field>
PyObject* pending_getter(PyObject*, void*) {
  return detail::raise_pending(std::string(Class<Tag>::name()) + "." + Field.text);
}

template <class Tag, FixedName Field>
int pending_setter(PyObject*, PyObject* value, void*) {
  return boundary_int([&]() -> Result<int> {
    if (value == nullptr) return Error(ErrorKind::AttributeError, "can't delete attribute");
    return Error(ErrorKind::NotImplementedError, std::string(Class<Tag>::name()) + "." +
                                                     Field.text + " is not implemented yet");
  });
}

template <class Tag, FixedName Method>
MethodEntry pending_method_entry(const char* doc) {
  return method(Method.text, &pending_method<Tag, Method>, doc);
}
template <class Tag, FixedName Method>
MethodEntry pending_noargs_entry(const char* doc) {
  return method_noargs(Method.text, &pending_noargs<Tag, Method>, doc);
}
template <class Tag, FixedName Method>
MethodEntry pending_static_entry(const char* doc) {
  return static_method(Method.text, &pending_method<Tag, Method>, doc);
}
template <class Tag, FixedName Field>
MethodEntry pending_getter_entry(const char* doc = "") {
  return getter(Field.text, &pending_getter<Tag, Field>, doc);
}
template <class Tag, FixedName Field>
MethodEntry pending_setter_entry() {
  return setter(Field.text, &pending_setter<Tag, Field>);
}

// ---------------------------------------------------------------- slots

template <class Tag, int Slot>
std::string pending_slot_name() {
  return std::string(Class<Tag>::name()) + "." + detail::slot_dunder(Slot);
}

template <class Tag, int Slot>
PyObject* pending_unary(PyObject*) {
  return detail::raise_pending(pending_slot_name<Tag, Slot>());
}
template <class Tag, int Slot>
PyObject* pending_binary(PyObject*, PyObject*) {
  return detail::raise_pending(pending_slot_name<Tag, Slot>());
}
template <class Tag, int Slot>
PyObject* pending_ternary(PyObject*, PyObject*, PyObject*) {
  return detail::raise_pending(pending_slot_name<Tag, Slot>());
}
template <class Tag, int Slot>
PyObject* pending_compare(PyObject*, PyObject*, int) {
  return detail::raise_pending(pending_slot_name<Tag, Slot>());
}
template <class Tag, int Slot>
int pending_inquiry(PyObject*) {
  return detail::raise_pending_int(pending_slot_name<Tag, Slot>());
}
template <class Tag, int Slot>
Py_ssize_t pending_length(PyObject*) {
  return detail::raise_pending_ssize(pending_slot_name<Tag, Slot>());
}
template <class Tag, int Slot>
PyObject* pending_new(PyTypeObject*, PyObject*, PyObject*) {
  return detail::raise_pending(pending_slot_name<Tag, Slot>());
}

// The stand-in of one slot, of the function type that slot takes.
template <class Tag, int Slot>
SlotEntry pending_slot() {
  if constexpr (Slot == Py_nb_negative || Slot == Py_tp_str || Slot == Py_tp_repr ||
                Slot == Py_tp_iter || Slot == Py_tp_iternext) {
    return slot(Slot, &pending_unary<Tag, Slot>);
  } else if constexpr (Slot == Py_nb_power) {
    return slot(Slot, &pending_ternary<Tag, Slot>);
  } else if constexpr (Slot == Py_tp_richcompare) {
    return slot(Slot, &pending_compare<Tag, Slot>);
  } else if constexpr (Slot == Py_nb_bool) {
    return slot(Slot, &pending_inquiry<Tag, Slot>);
  } else if constexpr (Slot == Py_mp_length) {
    return slot(Slot, &pending_length<Tag, Slot>);
  } else if constexpr (Slot == Py_tp_new) {
    return slot(Slot, &pending_new<Tag, Slot>);
  } else {
    static_assert(Slot == Py_nb_add || Slot == Py_nb_subtract || Slot == Py_nb_multiply ||
                      Slot == Py_nb_true_divide || Slot == Py_nb_remainder ||
                      Slot == Py_nb_and || Slot == Py_nb_or || Slot == Py_nb_xor ||
                      Slot == Py_nb_inplace_add || Slot == Py_mp_subscript,
                  "a binary slot");
    return slot(Slot, &pending_binary<Tag, Slot>);
  }
}

}  // namespace tarvolin::py
