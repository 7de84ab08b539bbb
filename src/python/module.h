// Module assembly: the add step every name goes through (it also appends the
// name to the module's __all__), and the function and submodule adders.
#pragma once

#include <Python.h>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// Appends `name` to the module's __all__ (made on first use) and sets the
// attribute; takes over the reference.
Status module_add(PyObject* module, const char* name, Ref value);
Status module_add_str(PyObject* module, const char* name, const char* text);
// Adds a built-in function made from a definition that lives for the process,
// with no bound object and no module, under its own __name__.
Status module_add_function(PyObject* module, PyMethodDef* definition);

// Runs the module initialiser on a new module.
Status init_module(PyObject* module);

}  // namespace tarvolin::py
