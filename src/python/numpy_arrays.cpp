/*
 * Builds numpy arrays by copying the raw bytes of a C++ vector into a Python bytes object, reading
 * them with numpy.frombuffer under the given dtype, reshaping, and copying the result so the array
 * owns writable memory. numpy is imported on each call, and any failure of the import, the lookup
 * or the calls is returned as an error.
 */
#include "python/numpy_arrays.h"

#include <utility>

#include "python/calls.h"
#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {
namespace {

// Each dimension becomes a Python int; for example, {2, 3} gives (2, 3).
Ref shape_tuple(const std::vector<std::uint64_t>& shape) {
  std::vector<Ref> items;
  items.reserve(shape.size());
  for (std::uint64_t n : shape) items.push_back(u64_into_py(n));
  return tuple_from_refs(std::move(items));
}

// np.frombuffer(bytes, dtype).reshape(shape).copy(): a writable array that
// owns its data.
Result<Ref> array_from_bytes(const void* data, std::size_t size, const char* dtype,
                             const std::vector<std::uint64_t>& shape) {
  TV_TRY(Ref numpy, import_module("numpy"));
  Ref bytes = check_api(
      PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size)));
  TV_TRY(Ref frombuffer, attribute(numpy.get(), "frombuffer"));
  TV_TRY(Ref flat, call(frombuffer.get(), {bytes, text_into_py_str(dtype)}));
  TV_TRY(Ref shaped, call_method(flat.get(), "reshape", {shape_tuple(shape)}));
  return call_method(shaped.get(), "copy", {});
}

}  // namespace

Result<Ref> float_array(const std::vector<double>& data, const std::vector<std::uint64_t>& shape) {
  return array_from_bytes(data.data(), data.size() * sizeof(double), "float64", shape);
}

Result<Ref> float_vector(const std::vector<double>& data) {
  return float_array(data, {data.size()});
}

// rows times columns must equal data.size(), or reshape fails: 6 values with rows 2 and columns 3
// give a 2x3 array.
Result<Ref> uint_matrix(const std::vector<std::uint64_t>& data, std::uint64_t rows,
                        std::uint64_t columns) {
  return array_from_bytes(data.data(), data.size() * sizeof(std::uint64_t), "uint64",
                          {rows, columns});
}

}  // namespace tarvolin::py
