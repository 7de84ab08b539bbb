/*
 * Converts Python objects to instance data and back. A single object is tried in order as an int64
 * or float64 numpy ndarray, as anything PyFloat_AsDouble accepts, as a JaggedArray object
 * (cloned), and as a list or tuple read into a nested tree that becomes an Array when rectangular
 * and jagged otherwise; anything else is a type error naming its type. Python errors are captured
 * into Error values: fatal ones pass straight through, while a non-fatal failure at one step moves
 * on to the next. The dict reader applies this to each entry, and instance_data_to_py maps each
 * kind back to a Python float, a float array or a JaggedArray object.
 */
#include "interpreter/instance_data_py.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jagged_array/nested_vec_py.h"
#include "python/calls.h"
#include "python/classes.h"
#include "python/numpy_arrays.h"

namespace tarvolin::py {
namespace {

// numpy, when something imported it already: an ndarray cannot exist
// otherwise. A failed lookup (no memory for the key) is reported, not read as
// "not imported".
Result<PyObject*> loaded_numpy() {
  // Looking numpy up in the module dictionary never imports it.
  PyObject* modules = PyImport_GetModuleDict();
  if (modules == nullptr) return static_cast<PyObject*>(nullptr);
  Ref key = Ref::steal(PyUnicode_FromString("numpy"));
  if (!key) return capture_python_error();
  PyObject* numpy = PyDict_GetItemWithError(modules, key.get());
  // The result is borrowed; null with no pending error means numpy is not loaded.
  if (numpy == nullptr && PyErr_Occurred() != nullptr) return capture_python_error();
  return numpy;
}

Result<std::string> text_attribute(PyObject* object, const char* name) {
  TV_TRY(Ref value, attribute(object, name));
  return extract_text(value.get());
}

// An int64 or float64 ndarray read through a C-contiguous native float64 copy;
// nothing for any other object.
Result<std::optional<InstanceDataValue>> numpy_array_value(PyObject* object) {
  TV_TRY(PyObject* numpy, loaded_numpy());
  if (numpy == nullptr) return std::optional<InstanceDataValue>();
  TV_TRY(Ref ndarray, attribute(numpy, "ndarray"));
  const int is_array = PyObject_IsInstance(object, ndarray.get());
  if (is_array < 0) return capture_python_error();
  if (is_array == 0) return std::optional<InstanceDataValue>();
  TV_TRY(Ref dtype, attribute(object, "dtype"));
  TV_TRY(std::string kind, text_attribute(dtype.get(), "kind"));
  TV_TRY(Ref itemsize_object, attribute(dtype.get(), "itemsize"));
  TV_TRY(std::uint64_t itemsize, extract_u64(itemsize_object.get()));
  // Only 8-byte signed integer (kind "i") or float (kind "f") arrays take this path; any other
  // dtype returns nothing, so the caller tries the other conversions.
  if ((kind != "i" && kind != "f") || itemsize != 8) return std::optional<InstanceDataValue>();

  TV_TRY(Ref shape_object, attribute(object, "shape"));
  TV_TRY(std::vector<std::uint64_t> shape, extract_sequence(shape_object.get(), extract_u64));
  TV_TRY(Ref ascontiguousarray, attribute(numpy, "ascontiguousarray"));
  TV_TRY(Ref float64, attribute(numpy, "float64"));
  Ref contiguous = Ref::steal(
      PyObject_CallFunctionObjArgs(ascontiguousarray.get(), object, float64.get(), nullptr));
  if (!contiguous) return capture_python_error();
  Ref bytes = Ref::steal(PyObject_CallMethod(contiguous.get(), "tobytes", nullptr));
  if (!bytes) return capture_python_error();
  char* buffer = nullptr;
  Py_ssize_t length = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &buffer, &length) != 0) return capture_python_error();
  std::optional<std::uint64_t> count = checked_shape_size(shape);
  std::uint64_t expected = 0;
  // The byte count must equal the shape's element count times 8; an overflowing count or product
  // is rejected too. Shape (2, 3) expects 48 bytes.
  if (!count || __builtin_mul_overflow(*count, sizeof(double), &expected) ||
      expected != static_cast<std::uint64_t>(length)) {
    return Error::runtime("numpy array data does not match its shape");
  }
  std::vector<double> data(*count);
  // An empty array copies nothing, so the buffer is never touched for zero length.
  if (length > 0) std::memcpy(data.data(), buffer, static_cast<std::size_t>(length));
  return std::optional<InstanceDataValue>(
      InstanceDataValue::array(DenseArray(std::move(shape), std::move(data))));
}

Error unsupported_type(PyObject* object) {
  // The message shows the type's repr, for example <class 'set'>, and not the value.
  Ref text = Ref::steal(PyObject_Repr(reinterpret_cast<PyObject*>(Py_TYPE(object))));
  if (!text) return capture_python_error();
  TV_TRY(std::string repr, extract_text(text.get()));
  return Error::type("Unsupported type for instance data: " + repr);
}

}  // namespace

Result<InstanceDataValue> instance_data_from_py(PyObject* object) {
  TV_TRY(std::optional<InstanceDataValue> array, numpy_array_value(object));
  if (array) return std::move(*array);

  const double number = PyFloat_AsDouble(object);
  // -1.0 is both a real result and the failure marker, so only a pending error marks failure.
  if (number != -1.0 || PyErr_Occurred() == nullptr) return InstanceDataValue::scalar(number);
  Error not_a_number = capture_python_error();
  // A non-fatal failure only means the object is not a number, and the next kinds are tried.
  if (is_fatal(not_a_number)) return not_a_number;

  using JaggedClass = Class<cls::JaggedArray>;
  if (JaggedClass::is_instance(object)) {
    TV_TRY(JaggedArray jagged, JaggedClass::extract_clone(object));
    return InstanceDataValue::jagged(std::move(jagged));
  }

  if (PyList_Check(object) || PyTuple_Check(object)) {
    Result<NestedVec> tree = read_nested(object);
    if (!tree.ok()) {
      if (is_fatal(tree.error())) return std::move(tree).error();
      // Any non-fatal read failure is reported as an unsupported type of the whole object.
      return unsupported_type(object);
    }
    if (std::optional<DenseArray> dense = nested_to_dense_array(*tree)) {
      return InstanceDataValue::array(std::move(*dense));
    }
    // A tree that is not rectangular becomes a JaggedArray, which can still fail to build.
    TV_TRY(JaggedArray jagged, JaggedArray::from_nested(std::move(tree).value()));
    return InstanceDataValue::jagged(std::move(jagged));
  }
  return unsupported_type(object);
}

Result<InstanceDataMap> instance_data_map_from_py(PyObject* dict) {
  // A snapshot of the entries: converting a value may run Python code.
  Ref items = Ref::steal(PyDict_Items(dict));
  if (!items) return capture_python_error();
  InstanceDataMap map;
  const Py_ssize_t n = PyList_Size(items.get());
  // Each entry polls for interrupts through the Python signal check.
  InterruptPoll poll(&check_python_signals);
  for (Py_ssize_t i = 0; i < n; ++i) {
    TV_CHECK(poll.step());
    PyObject* pair = PyList_GetItem(items.get(), i);
    // The pair and its items are borrowed references, kept alive by the items list.
    TV_TRY(std::string key, extract_text(PyTuple_GetItem(pair, 0)));
    TV_TRY(InstanceDataValue value, instance_data_from_py(PyTuple_GetItem(pair, 1)));
    map.insert_or_assign(std::move(key), std::move(value));
  }
  return map;
}

Result<Ref> instance_data_to_py(const InstanceDataValue& value) {
  switch (value.v.index()) {
    case 0: return f64_into_py(value.scalar_value());
    case 1: {
      const DenseArray& a = std::get<1>(value.v);
      // The array's data and shape go to float_array, which builds the Python array.
      return float_array(a.data, a.shape);
    }
    default: return Class<cls::JaggedArray>::into_py_object(std::get<2>(value.v));
  }
}

}  // namespace tarvolin::py
