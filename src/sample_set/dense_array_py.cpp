#include "sample_set/dense_array_py.h"

#include <cstring>
#include <utility>
#include <vector>

namespace tarvolin::py {

using sample_set::DenseArray;

namespace {

Result<Ref> numpy_attribute(const char* name) {
  Ref numpy = Ref::steal(PyImport_ImportModule("numpy"));
  if (!numpy) return capture_python_error();
  Ref attribute = Ref::steal(PyObject_GetAttrString(numpy.get(), name));
  if (!attribute) return capture_python_error();
  return attribute;
}

Result<Ref> call_method(PyObject* object, const char* name) {
  Ref result = Ref::steal(PyObject_CallMethod(object, name, nullptr));
  if (!result) return capture_python_error();
  return result;
}

Result<bool> is_float64_ndarray(PyObject* object) {
  TV_TRY(Ref ndarray, numpy_attribute("ndarray"));
  int instance = PyObject_IsInstance(object, ndarray.get());
  if (instance < 0) return capture_python_error();
  if (instance == 0) return false;
  Ref dtype = Ref::steal(PyObject_GetAttrString(object, "dtype"));
  if (!dtype) return capture_python_error();
  TV_TRY(Ref dtype_of, numpy_attribute("dtype"));
  Ref float64 = Ref::steal(PyObject_CallFunction(dtype_of.get(), "s", "float64"));
  if (!float64) return capture_python_error();
  int equal = PyObject_RichCompareBool(dtype.get(), float64.get(), Py_EQ);
  if (equal < 0) return capture_python_error();
  return equal == 1;
}

}  // namespace

Result<std::optional<DenseArray>> try_float64_ndarray(PyObject* object) {
  TV_TRY(bool matches, is_float64_ndarray(object));
  if (!matches) return std::optional<DenseArray>();
  DenseArray array;
  Ref shape = Ref::steal(PyObject_GetAttrString(object, "shape"));
  if (!shape) return capture_python_error();
  TV_TRY(array.shape, extract_sequence(shape.get(), extract_u64));
  std::optional<std::size_t> count = sample_set::element_count(array.shape);
  if (!count) return Error(ErrorKind::OverflowError, "array shape too large");
  // tobytes() lays the elements out in C order whatever the memory layout.
  TV_TRY(Ref bytes, call_method(object, "tobytes"));
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) return capture_python_error();
  if (static_cast<std::size_t>(size) != *count * sizeof(double)) {
    throw InternalFault("a float64 array's bytes do not match its shape");
  }
  array.data.resize(*count);
  if (size > 0) std::memcpy(array.data.data(), data, static_cast<std::size_t>(size));
  return std::optional<DenseArray>(std::move(array));
}

Result<DenseArray> extract_float64_ndarray(PyObject* object) {
  TV_TRY(std::optional<DenseArray> array, try_float64_ndarray(object));
  if (!array) return type_check_error("PyArray<T, D>", object);
  return std::move(*array);
}

Result<Ref> dense_array_into_py(const DenseArray& array) {
  Ref bytes = check_api(PyBytes_FromStringAndSize(
      reinterpret_cast<const char*>(array.data.data()),
      static_cast<Py_ssize_t>(array.data.size() * sizeof(double))));
  TV_TRY(Ref frombuffer, numpy_attribute("frombuffer"));
  Ref flat = Ref::steal(PyObject_CallFunction(frombuffer.get(), "Os", bytes.get(), "float64"));
  if (!flat) return capture_python_error();
  std::vector<Ref> axes;
  for (std::uint64_t length : array.shape) axes.push_back(u64_into_py(length));
  Ref shape = tuple_from_refs(std::move(axes));
  Ref shaped = Ref::steal(PyObject_CallMethod(flat.get(), "reshape", "(O)", shape.get()));
  if (!shaped) return capture_python_error();
  // A copy owns its data and is writable (the buffer's view is neither).
  return call_method(shaped.get(), "copy");
}

namespace {

Result<ArrayUnion> extract_array_union(PyObject* object) {
  TV_TRY(bool ndarray, is_float64_ndarray(object));
  if (ndarray) return ArrayUnion{Ref::borrow(object), false};
  if (PyList_Check(object)) return ArrayUnion{Ref::borrow(object), true};
  std::vector<std::pair<std::string, Error>> failures;
  failures.emplace_back("NdArray", field_extraction_error("ArrayUnion", "NdArray", 0,
                                                          type_check_error("PyArray<T, D>", object)));
  failures.emplace_back("List", field_extraction_error("ArrayUnion", "List", 0,
                                                       type_check_error("PyList", object)));
  return union_conversion_error("ArrayUnion", failures);
}

}  // namespace

Result<std::map<std::string, ArrayUnion>> extract_array_map(PyObject* object) {
  TV_TRY(PyObject * dict, downcast_dict(object));
  std::map<std::string, ArrayUnion> map;
  for (auto& [key, value] : dict_items(dict)) {
    TV_TRY(std::string name, extract_text(key.get()));
    TV_TRY(ArrayUnion input, extract_array_union(value.get()));
    map.insert_or_assign(std::move(name), std::move(input));
  }
  return map;
}

Result<DenseArray> to_dense_array(const ArrayUnion& input) {
  if (!input.is_list) return extract_float64_ndarray(input.object.get());
  TV_TRY(Ref array_of, numpy_attribute("array"));
  Ref array = Ref::steal(PyObject_CallFunctionObjArgs(array_of.get(), input.object.get(), nullptr));
  if (!array) return capture_python_error();
  return extract_float64_ndarray(array.get());
}

}  // namespace tarvolin::py
