/*
 * Moves dense float64 numpy arrays into DenseArray records and back, and reads a dict of
 * per-variable array-like inputs. try_float64_ndarray is the base: it reads a float array and
 * checks its element count against its shape. extract_float64_ndarray and the per-value union
 * reader both build on it. A list input is kept as a reference inside ArrayUnion, and
 * to_dense_array later passes it through numpy.array and the same extraction. As a result, numpy
 * is imported only when a list has to be converted.
 */
#include "sample_set/dense_array_py.h"

#include <utility>
#include <vector>

#include "old_sample_set/legacy_py.h"

namespace tarvolin::py {

using sample_set::DenseArray;

// nullopt when the object is not a float array. A count that overflows or differs from the data
// length throws instead of returning an error; for example, shape (2, 3) needs exactly 6 elements.
Result<std::optional<DenseArray>> try_float64_ndarray(PyObject* object) {
  TV_TRY(std::optional<legacy_py::ArrayData> array, legacy_py::read_float_array(object));
  if (!array) return std::optional<DenseArray>();
  std::optional<std::size_t> count = sample_set::element_count(array->shape);
  if (!count || *count != array->data.size()) {
    throw InternalFault("a float64 array's elements do not match its shape");
  }
  return std::optional<DenseArray>(DenseArray{std::move(array->shape), std::move(array->data)});
}

Result<DenseArray> extract_float64_ndarray(PyObject* object) {
  TV_TRY(std::optional<DenseArray> array, try_float64_ndarray(object));
  if (!array) return type_check_error("PyArray<T, D>", object);
  return std::move(*array);
}

Result<Ref> dense_array_into_py(const DenseArray& array) {
  return float_array(array.data, array.shape);
}

namespace {

// The ndarray form is tried first, and then any list, subclasses included; tuples and other
// objects fail. The report names both variants in the order NdArray, List, each as a failure of
// field 0.
Result<ArrayUnion> extract_array_union(PyObject* object) {
  TV_TRY(std::optional<DenseArray> array, try_float64_ndarray(object));
  if (array) return ArrayUnion{std::move(array), Ref()};
  if (PyList_Check(object)) return ArrayUnion{std::nullopt, Ref::borrow(object)};
  std::vector<std::pair<std::string, Error>> failures;
  using Attempt = std::pair<const char*, const char*>;  // variant, conversion target
  for (auto [variant, target] : {Attempt{"NdArray", "PyArray<T, D>"}, Attempt{"List", "PyList"}}) {
    failures.emplace_back(variant, field_extraction_error("ArrayUnion", variant, 0,
                                                          type_check_error(target, object)));
  }
  return union_conversion_error("ArrayUnion", failures);
}

}  // namespace

// Keys must be str. The first entry that fails to convert ends the read, and no partial map is
// returned.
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

// An array that was already read is moved out without importing numpy. A list goes through
// numpy.array and must then come out float64: [1.0, 2.0] passes, while [1, 2] gives an integer
// array and fails the type check.
Result<DenseArray> to_dense_array(ArrayUnion input) {
  if (input.array) return std::move(*input.array);
  TV_TRY(Ref numpy, import_module("numpy"));
  TV_TRY(Ref array_of, attribute(numpy.get(), "array"));
  Ref array = Ref::steal(PyObject_CallFunctionObjArgs(array_of.get(), input.list.get(), nullptr));
  if (!array) return capture_python_error();
  return extract_float64_ndarray(array.get());
}

}  // namespace tarvolin::py
