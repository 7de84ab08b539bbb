// Reading nested Python lists into jagged trees.
#pragma once

#include <Python.h>

#include "jagged_array/nested_vec.h"
#include "util/error.h"

namespace tarvolin::py {

// list and tuple (and subclasses) become nodes, int (within 64 bits, not bool)
// and float become leaves. str, bool, dict and None fail with RuntimeError
// "invalid type: <description>, expected a scalar or nested list of scalars";
// any other object fails the same way, described by its type; an int beyond
// 64 bits fails with the integer conversion's OverflowError.
Result<NestedVec> read_nested(PyObject* object);

}  // namespace tarvolin::py
