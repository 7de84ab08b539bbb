// Checked steps of calling into Python: each returns the captured Python
// error when the step fails.
#pragma once

#include <Python.h>

#include <vector>

#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

Result<Ref> import_module(const char* module);
Result<Ref> attribute(PyObject* object, const char* name);
// callable(*args)
Result<Ref> call(PyObject* callable, std::vector<Ref> args);
// object.name(*args)
Result<Ref> call_method(PyObject* object, const char* name, std::vector<Ref> args);

}  // namespace tarvolin::py
