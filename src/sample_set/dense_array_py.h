// Dense float64 numpy arrays in and out, and the array-like input of one
// variable (`ArrayUnion`: a float64 ndarray, or a list that numpy.array turns
// into one).
#pragma once

#include <Python.h>

#include <map>
#include <optional>
#include <string>

#include "python/classes.h"
#include "sample_set/operations.h"

namespace tarvolin::py {

// The elements of a numpy ndarray whose dtype equals float64, in row-major
// order whatever its layout; nullopt for any other object.
Result<std::optional<sample_set::DenseArray>> try_float64_ndarray(PyObject* object);
// The same; anything else is the type check naming "PyArray<T, D>".
Result<sample_set::DenseArray> extract_float64_ndarray(PyObject* object);
// A new C-ordered float64 ndarray that owns its data.
Result<Ref> dense_array_into_py(const sample_set::DenseArray& array);

// One variable's array-like input: a float64 ndarray, read at once, or a
// list, kept for numpy.array.
struct ArrayUnion {
  std::optional<sample_set::DenseArray> array;
  Ref list;
};

// A dict from str to ArrayUnion values; a value of neither kind is the
// report of both failed variants.
Result<std::map<std::string, ArrayUnion>> extract_array_map(PyObject* object);
// The dense array of one input; a list goes through numpy.array first.
Result<sample_set::DenseArray> to_dense_array(ArrayUnion input);

}  // namespace tarvolin::py
