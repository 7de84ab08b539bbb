// The dict forms of the experimental sample and sample set: plain dicts,
// lists, tuples, strs, ints, floats and None, written by `to_dict` and read by
// `from_dict`. Reading errors are RuntimeErrors worded as the serializer words
// them ("missing field `eval`", "invalid type: map, expected a sequence").
#pragma once

#include <Python.h>

#include "python/ref.h"
#include "sample_set/records.h"
#include "util/error.h"

namespace tarvolin::py {

Ref sample_to_dict(const sample_set::Sample& sample);
Ref sample_set_to_dict(const sample_set::SampleSet& set);

Result<sample_set::Sample> sample_from_dict(PyObject* object);
Result<sample_set::SampleSet> sample_set_from_dict(PyObject* object);

}  // namespace tarvolin::py
