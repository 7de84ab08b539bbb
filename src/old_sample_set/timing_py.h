// The dict forms of the timing records, which the sample set's dict form nests.
#pragma once

#include <Python.h>

#include "python/classes.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// A new dict with one key per field (None for an absent time).
template <class Tag>
Result<Ref> timing_to_dict(const typename Tag::Value& value);
// The record read from a dict: missing keys and None give absent times.
template <class Tag>
Result<typename Tag::Value> timing_from_dict(PyObject* dict);

}  // namespace tarvolin::py
