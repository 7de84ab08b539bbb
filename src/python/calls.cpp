/*
 * Each step takes ownership of the new reference the C API returns and, on null, returns the
 * Python error the interpreter set instead.
 */
#include "python/calls.h"

#include <utility>

#include "python/convert.h"
#include "python/errors.h"

namespace tarvolin::py {

Result<Ref> import_module(const char* module) {
  Ref m = Ref::steal(PyImport_ImportModule(module));
  if (!m) return capture_python_error();
  return m;
}

Result<Ref> attribute(PyObject* object, const char* name) {
  Ref a = Ref::steal(PyObject_GetAttrString(object, name));
  if (!a) return capture_python_error();
  return a;
}

Result<Ref> call(PyObject* callable, std::vector<Ref> args) {
  // The arguments are moved into a positional tuple; no keywords are passed.
  Ref tuple = tuple_from_refs(std::move(args));
  Ref result = Ref::steal(PyObject_Call(callable, tuple.get(), nullptr));
  if (!result) return capture_python_error();
  return result;
}

Result<Ref> call_method(PyObject* object, const char* name, std::vector<Ref> args) {
  TV_TRY(Ref method, attribute(object, name));
  return call(method.get(), std::move(args));
}

}  // namespace tarvolin::py
