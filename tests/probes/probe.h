// The frame shared by the test-only entry points (`_tarvolin_*_probe`): each
// function body takes (args, kwargs) and returns Result<Ref>; the module is
// made from a table of such functions.
#pragma once

#include <span>

#include "python/boundary.h"
#include "python/class.h"
#include "python/errors.h"
#include "python/module.h"

namespace tarvolin::py {

template <auto Body>
PyObject* probe_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> { return Body(args, kwargs); });
}

#define TV_PROBE_FUNCTION(name) \
  PyMethodDef{#name, as_cfunction(&probe_function<&name>), METH_VARARGS | METH_KEYWORDS, nullptr}

inline Result<Ref> make_probe_module(PyModuleDef& definition, std::span<PyMethodDef> functions) {
  Ref module = Ref::steal(PyModule_Create2(&definition, 1013));
  if (!module) return capture_python_error();
  for (PyMethodDef& function : functions) {
    TV_CHECK(module_add_function(module.get(), &function));
  }
  return module;
}

}  // namespace tarvolin::py
