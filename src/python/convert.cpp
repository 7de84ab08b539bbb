/*
 * Implements the conversions declared in the header. The `extract_*` functions read str, integer,
 * float and bool values out of Python objects into Result values, and the downcasts check for a
 * dict or a tuple. The `*_into_py` and `*_from_refs` functions build Python objects from C++
 * values. Readers hand interpreter errors on through capture_python_error and wrong types through
 * type_check_error. Builders wrap each new object in check_api.
 */
#include "python/convert.h"

namespace tarvolin::py {

// PyUnicode_AsUTF8String returns a new bytes reference that `owned` releases on every return path.
// `data` points into that bytes object, so the text is copied out before it is released.
std::optional<std::string> try_utf8(PyObject* text) {
  PyObject* bytes = PyUnicode_AsUTF8String(text);
  if (bytes == nullptr) return std::nullopt;
  Ref owned = Ref::steal(bytes);
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes, &data, &size) < 0) return std::nullopt;
  // The explicit size keeps embedded NUL characters that a C-string copy would cut off.
  return std::string(data, static_cast<std::size_t>(size));
}

Result<std::string> extract_text(PyObject* object) {
  // PyUnicode_Check also accepts str subclasses.
  if (!PyUnicode_Check(object)) return type_check_error("PyString", object);
  std::optional<std::string> text = try_utf8(object);
  if (!text) return capture_python_error();
  return std::move(*text);
}

Result<std::uint64_t> extract_u64(PyObject* object) {
  // PyNumber_Index accepts an int or anything with __index__ (True gives 1), and raises TypeError
  // for a float such as 1.5.
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return capture_python_error();
  unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  // (unsigned long long)-1 is also a valid result, 18446744073709551615, so only a pending error
  // marks a failure.
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred() != nullptr) {
    return capture_python_error();
  }
  return static_cast<std::uint64_t>(value);
}

Result<std::int64_t> extract_i64(PyObject* object) {
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return capture_python_error();
  long long value = PyLong_AsLongLong(index.get());
  // -1 is a legal value, so only a pending error marks a failure.
  if (value == -1 && PyErr_Occurred() != nullptr) return capture_python_error();
  return static_cast<std::int64_t>(value);
}

Result<double> extract_f64(PyObject* object) {
  double value = PyFloat_AsDouble(object);
  // -1.0 is a legal value, so only a pending error marks a failure.
  if (value == -1.0 && PyErr_Occurred() != nullptr) return capture_python_error();
  return value;
}

namespace {

// Drops the error of a failed name lookup and answers "not numpy"; a fatal error is handed on
// instead.
Result<bool> failed_name() {
  TV_CHECK(drop_python_error());
  return false;
}

// A type whose names cannot be read is no numpy type, unless reading them
// failed fatally.
Result<bool> is_numpy_bool(PyObject* object) {
  // The names are read from the object's type, not from the object, so an instance attribute
  // cannot fake them.
  PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
  Ref module = Ref::steal(PyObject_GetAttrString(type, "__module__"));
  if (!module) return failed_name();
  Ref name = Ref::steal(PyObject_GetAttrString(type, "__name__"));
  if (!name) return failed_name();
  // A non-str __module__ or __name__ is a plain "no", with no error pending.
  if (!PyUnicode_Check(module.get()) || !PyUnicode_Check(name.get())) return false;
  // Both spellings of the scalar's class name are accepted: "bool_" and "bool".
  return PyUnicode_CompareWithASCIIString(module.get(), "numpy") == 0 &&
         (PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
          PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0);
}

}  // namespace

Result<bool> extract_bool(PyObject* object) {
  // True and False are singletons, so identity gives the value.
  if (PyBool_Check(object)) return object == Py_True;
  TV_TRY(bool numpy_bool, is_numpy_bool(object));
  if (numpy_bool) {
    // PyObject_IsTrue returns -1 on error, 0 or 1 otherwise.
    int truth = PyObject_IsTrue(object);
    if (truth < 0) return capture_python_error();
    return truth == 1;
  }
  return type_check_error("PyBool", object);
}

Result<PyObject*> downcast_dict(PyObject* object) {
  if (!PyDict_Check(object)) return type_check_error("PyDict", object);
  return object;
}

Result<PyObject*> downcast_tuple(PyObject* object) {
  if (!PyTuple_Check(object)) return type_check_error("PyTuple", object);
  return object;
}

// The whole walk finishes before any caller conversion runs, so a dict changed by that code cannot
// break PyDict_Next.
std::vector<std::pair<Ref, Ref>> dict_items(PyObject* dict) {
  std::vector<std::pair<Ref, Ref>> items;
  Py_ssize_t pos = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(dict, &pos, &key, &value)) {
    items.emplace_back(Ref::borrow(key), Ref::borrow(value));
  }
  return items;
}

namespace detail {
Error str_as_sequence_error() { return Error::type("Can't extract `str` to `Vec`"); }
}  // namespace detail

// check_api turns an allocation failure into a fault rather than an error value.
Ref text_into_py_str(std::string_view text) {
  return check_api(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

Ref optional_text_into_py(const std::optional<std::string>& text) {
  // An empty optional becomes None.
  return text ? text_into_py_str(*text) : Ref::none();
}

Ref u64_into_py(std::uint64_t value) {
  return check_api(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value)));
}

Ref i64_into_py(std::int64_t value) {
  return check_api(PyLong_FromLongLong(static_cast<long long>(value)));
}

Ref f64_into_py(double value) { return check_api(PyFloat_FromDouble(value)); }

Ref optional_f64_into_py(const std::optional<double>& value) {
  return value ? f64_into_py(*value) : Ref::none();
}

Ref bool_into_py(bool value) { return Ref::boolean(value); }

Ref list_from_refs(std::vector<Ref> items) {
  // The list is created with its final length, and each slot is filled exactly once below.
  Ref list = check_api(PyList_New(static_cast<Py_ssize_t>(items.size())));
  for (std::size_t i = 0; i < items.size(); ++i) {
    // PyList_SetItem steals the reference, so each Ref gives it up. The by-value vector is left
    // holding only empty Refs.
    PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), items[i].release());
  }
  return list;
}

Ref tuple_from_refs(std::vector<Ref> items) {
  Ref tuple = check_api(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  for (std::size_t i = 0; i < items.size(); ++i) {
    // PyTuple_SetItem steals the reference, so each Ref gives it up.
    PyTuple_SetItem(tuple.get(), static_cast<Py_ssize_t>(i), items[i].release());
  }
  return tuple;
}

}  // namespace tarvolin::py
