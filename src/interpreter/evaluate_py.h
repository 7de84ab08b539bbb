// The reading of a `hints` argument, shared by the methods that evaluate a
// problem into an OMMX instance.
#pragma once

#include <Python.h>

#include <vector>

#include "interpreter/evaluate.h"
#include "util/error.h"

namespace tarvolin::py {

// A sequence of "OneHot" and "SOS1", ordered, without repeats; the first
// occurrence fixes the order.
Result<std::vector<HintName>> hint_names_from_py(PyObject* hints);

}  // namespace tarvolin::py
