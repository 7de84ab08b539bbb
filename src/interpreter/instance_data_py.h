// Instance data from and to Python objects: numbers, numpy arrays of int64 or
// float64, rectangular and ragged nested lists, JaggedArray objects.
#pragma once

#include <Python.h>

#include "interpreter/instance_data.h"
#include "interpreter/interpreter.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// The first accepted form wins: an int64 or float64 numpy array (any layout or
// byte order), anything float() accepts, a JaggedArray, a nested list or tuple.
// Anything else is TypeError "Unsupported type for instance data: " + repr of
// its type; a nested list without a depth is InterpreterError "Depth cannot
// determined in JaggedArray".
Result<InstanceDataValue> instance_data_from_py(PyObject* object);
// Every entry of a dict, in the dict's order; keys must be str. The first
// failure is returned unchanged.
Result<InstanceDataMap> instance_data_map_from_py(PyObject* dict);
// A float, a float64 numpy array of the value's shape, or a new JaggedArray.
Result<Ref> instance_data_to_py(const InstanceDataValue& value);

}  // namespace tarvolin::py
