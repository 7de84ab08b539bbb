// The metadata of a legacy sample set in Python: a dict of JSON-like values.
#pragma once

#include <Python.h>

#include "old_sample_set/json_value.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py::legacy_py {

// A dict (or subclass) read into metadata: str keys (RuntimeError "invalid
// type: ..., expected a string" otherwise), dicts, lists, tuples, str, bool,
// int, float (non-finite as null) and None; anything else is a TypeError. A
// non-dict is the ValueError "Expected dictionary, but got <type name>".
Result<legacy::JsonObject> pydict_to_json_map(PyObject* object);
// A new dict with the keys in order; integers as int, floats as float.
Ref json_map_to_pydict(const legacy::JsonObject& object);

}  // namespace tarvolin::py::legacy_py
