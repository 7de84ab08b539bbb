/*
 * Hands OMMX wire bytes to the Python package `ommx`. ommx_from_bytes copies a byte view into a
 * new `bytes` object and passes it to ommx_from_bytes_object, which imports ommx.v1, looks up the
 * named type and calls its from_bytes. new_unfilled_bytes instead makes a `bytes` object for the
 * caller to fill in place. Each Python failure comes back as the captured Python error.
 */
#include "interpreter/ommx_py.h"

#include "python/errors.h"
#include "util/huge_pages.h"

#include <new>

namespace tarvolin::py {

namespace {
// 32 MiB: smaller outputs skip the huge-page advice.
constexpr std::size_t kHugeOutputBytes = std::size_t{32} << 20;
}  // namespace

Result<Ref> ommx_from_bytes(const char* type_name, std::string_view bytes) {
  Ref data = Ref::steal(
      PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  if (!data) return capture_python_error();
  return ommx_from_bytes_object(type_name, data);
}

Result<UnfilledBytes> new_unfilled_bytes(std::size_t size) {
  // PyBytes_FromStringAndSize cannot take a size beyond Py_ssize_t, so such a size is reported as
  // a C++ allocation failure, not as a Python error.
  if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) throw std::bad_alloc();
  // A null source leaves the contents uninitialized, to be written through `data`.
  Ref object = Ref::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size)));
  if (!object) return capture_python_error();
  char* data = PyBytes_AsString(object.get());
  if (data == nullptr) return capture_python_error();
  // Huge pages fill 2 MiB at a time, ahead of the records freed as they are
  // copied: only worth it where that is a small part of the output.
  if (size >= kHugeOutputBytes) advise_huge_pages(data, size);
  return UnfilledBytes{std::move(object), data};
}

Result<Ref> ommx_from_bytes_object(const char* type_name, const Ref& data) {
  Ref module = Ref::steal(PyImport_ImportModule("ommx.v1"));
  if (!module) return capture_python_error();
  Ref type = Ref::steal(PyObject_GetAttrString(module.get(), type_name));
  if (!type) return capture_python_error();
  Ref from_bytes = Ref::steal(PyObject_GetAttrString(type.get(), "from_bytes"));
  if (!from_bytes) return capture_python_error();
  Ref result = Ref::steal(PyObject_CallFunctionObjArgs(from_bytes.get(), data.get(), nullptr));
  if (!result) return capture_python_error();
  return result;
}

}  // namespace tarvolin::py
