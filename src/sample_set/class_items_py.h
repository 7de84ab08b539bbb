// Pieces the experimental classes share: text slots over a record printer,
// and a float argument with its default.
#pragma once

#include <Python.h>

#include <string>

#include "python/classes.h"

namespace tarvolin::py::sample_items {

// str or repr: the record's text under a shared borrow.
template <class Tag, std::string (*Text)(const typename Tag::Value&)>
PyObject* text_slot(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return text_into_py_str(Text(*me));
  });
}

// The float of an optional argument, or its default when not given.
inline Result<double> float_argument(const Args& args, std::size_t i, const char* name,
                                     double fallback) {
  if (!args.given(i)) return fallback;
  return argument(name, extract_f64(args[i]));
}

}  // namespace tarvolin::py::sample_items

namespace tarvolin::py::sample_items {

// == answers whether the other object is of the class with an equal record
// (False for any other object); != negates Python's ==; the orderings are
// not supported.
template <class Tag>
PyObject* equality_slot(PyObject* self, PyObject* other, int op) {
  return boundary_object([&]() -> Result<Ref> {
    if (op == Py_NE) {
      Ref equal = Ref::steal(PyObject_RichCompare(self, other, Py_EQ));
      if (!equal) return capture_python_error();
      int truth = PyObject_IsTrue(equal.get());
      if (truth < 0) return capture_python_error();
      return Ref::boolean(truth == 0);
    }
    if (op != Py_EQ) return Ref::not_implemented();
    auto me = Class<Tag>::extract_ref(self);
    if (!me.ok()) return Ref::not_implemented();
    auto them = Class<Tag>::extract_ref(other);
    if (!them.ok()) return Ref::boolean(false);
    return Ref::boolean(*me.value() == *them.value());
  });
}

// from_dict(dict): a dict (or subclass) read into a new object of the class.
template <class Tag, Result<typename Tag::Value> (*Read)(PyObject*), const char* Doc>
PyObject* from_dict_method(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(Tag::spec.name, Doc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(PyObject * dict, argument("dict", downcast_dict(a[0])));
    TV_TRY(auto value, Read(dict));
    return Class<Tag>::into_py_object(std::move(value));
  });
}

// to_dict(): the record's dict form under a shared borrow.
template <class Tag, Ref (*Write)(const typename Tag::Value&)>
PyObject* to_dict_method(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return Write(*me);
  });
}

// A new list of new objects of the class, one per record, in order.
template <class Tag, class Records>
Result<Ref> objects_into_py_list(Records records) {
  std::vector<Ref> items;
  items.reserve(records.size());
  for (auto& record : records) {
    TV_TRY(Ref object, Class<Tag>::into_py_object(std::move(record)));
    items.push_back(std::move(object));
  }
  return list_from_refs(std::move(items));
}

}  // namespace tarvolin::py::sample_items
