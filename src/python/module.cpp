// Entry point of the extension module.
#include <Python.h>

namespace {

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_tarvolin", "", -1, nullptr,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__tarvolin() {
  PyObject* module = PyModule_Create(&module_def);
  if (module == nullptr) return nullptr;
  if (PyModule_AddStringConstant(module, "__version__", "1.12.0") < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
