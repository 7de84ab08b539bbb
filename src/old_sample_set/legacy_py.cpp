/*
 * Implements the shared Python-boundary helpers: reading float64 numpy arrays into shape and flat
 * data, turning number vectors into Python lists, and building and reading dicts. It also calls
 * numpy, pandas or a compiled source snippet. Python failures are mostly returned as errors
 * through capture_python_error or TV_TRY. The modules used are imported again on every call.
 */
#include "old_sample_set/legacy_py.h"

#include <cstring>
#include <optional>

namespace tarvolin::py::legacy_py {

Result<std::optional<ArrayData>> read_float_array(PyObject* object) {
  TV_TRY(Ref numpy, import_module("numpy"));
  TV_TRY(Ref ndarray, attribute(numpy.get(), "ndarray"));
  // PyObject_IsInstance gives -1 on error and 0 or 1 otherwise. A non-array is not an error: it
  // yields an empty optional.
  int is_array = PyObject_IsInstance(object, ndarray.get());
  if (is_array < 0) return capture_python_error();
  if (is_array == 0) return std::optional<ArrayData>();
  TV_TRY(Ref dtype, attribute(object, "dtype"));
  TV_TRY(Ref float64, attribute(numpy.get(), "float64"));
  TV_TRY(Ref dtype_class, attribute(numpy.get(), "dtype"));
  // Compares with numpy.dtype(numpy.float64), so arrays of any other dtype, for example int64 or
  // float32, also yield an empty optional.
  TV_TRY(Ref wanted, call(dtype_class.get(), {float64}));
  int same = PyObject_RichCompareBool(dtype.get(), wanted.get(), Py_EQ);
  if (same < 0) return capture_python_error();
  if (same == 0) return std::optional<ArrayData>();
  ArrayData out;
  TV_TRY(Ref shape, attribute(object, "shape"));
  TV_TRY(out.shape, extract_uint_list(shape.get()));
  // tobytes returns the elements in C order whatever the array's strides, which gives the
  // row-major layout of data.
  TV_TRY(Ref bytes, call_method(object, "tobytes", {}));
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) < 0) return capture_python_error();
  // The byte count is divided into doubles; shape [2,3] gives 48 bytes, hence 6 elements. The
  // empty check avoids passing a possibly null data() to memcpy.
  out.data.resize(static_cast<std::size_t>(size) / sizeof(double));
  if (!out.data.empty()) std::memcpy(out.data.data(), data, out.data.size() * sizeof(double));
  return std::optional<ArrayData>(std::move(out));
}

namespace {

template <class T, class Convert>
Result<Ref> number_list(const std::vector<T>& values, Convert convert) {
  SignalCheck signals;
  std::vector<Ref> items;
  items.reserve(values.size());
  for (T v : values) {
    // Each item ticks the signal check, so a long conversion can end early with KeyboardInterrupt
    // returned as an error.
    TV_CHECK(signals.tick());
    items.push_back(convert(v));
  }
  return list_from_refs(std::move(items));
}

}  // namespace

Result<Ref> float_list(const std::vector<double>& values) { return number_list(values, f64_into_py); }

Result<Ref> uint_list(const std::vector<std::uint64_t>& values) {
  return number_list(values, u64_into_py);
}

Result<std::vector<std::uint64_t>> extract_uint_list(PyObject* object) {
  return extract_sequence(object, extract_u64);
}

Result<std::vector<double>> extract_float_list(PyObject* object) {
  return extract_sequence(object, extract_f64);
}

void set_item(PyObject* dict, std::string_view key, Ref value) {
  Ref k = text_into_py_str(key);
  if (PyDict_SetItem(dict, k.get(), value.get()) < 0) api_failure();
}

Result<Ref> dict_from(std::vector<std::pair<std::string, Ref>> items) {
  Ref dict = check_api(PyDict_New());
  for (auto& [key, value] : items) set_item(dict.get(), key, std::move(value));
  return dict;
}

Result<PyObject*> dict_item(PyObject* dict, const char* key) {
  Ref k = text_into_py_str(key);
  // The item is a borrowed reference, and a null without a pending error means the key is absent.
  PyObject* item = PyDict_GetItemWithError(dict, k.get());
  if (item == nullptr && PyErr_Occurred() != nullptr) return capture_python_error();
  return item;
}

Result<Ref> call_module_function(const char* module, const char* name, PyObject* argument) {
  TV_TRY(Ref m, import_module(module));
  TV_TRY(Ref function, attribute(m.get(), name));
  // Ref::borrow leaves the caller's own reference to the argument untouched.
  return call(function.get(), {Ref::borrow(argument)});
}

Result<Ref> data_frame_from_dict(PyObject* columns) {
  TV_TRY(Ref pandas, import_module("pandas"));
  TV_TRY(Ref frame, attribute(pandas.get(), "DataFrame"));
  TV_TRY(Ref from_dict, attribute(frame.get(), "from_dict"));
  return call(from_dict.get(), {Ref::borrow(columns)});
}

Result<Ref> run_snippet(const char* source, const char* function, PyObject* args) {
  // The source is compiled as a whole file, executed as a fresh module named "", and then
  // `function` is looked up and called with `args` as its positional argument tuple. Compilation
  // is repeated on every call.
  Ref code = Ref::steal(Py_CompileString(source, "", Py_file_input));
  if (!code) return capture_python_error();
  Ref module = Ref::steal(PyImport_ExecCodeModuleEx("", code.get(), ""));
  if (!module) return capture_python_error();
  TV_TRY(Ref callable, attribute(module.get(), function));
  Ref result = Ref::steal(PyObject_Call(callable.get(), args, nullptr));
  if (!result) return capture_python_error();
  return result;
}

}  // namespace tarvolin::py::legacy_py
