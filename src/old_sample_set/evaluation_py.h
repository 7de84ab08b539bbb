// The Python forms of a legacy evaluation, which the sample set reuses.
#pragma once

#include <Python.h>

#include "old_sample_set/evaluation.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py::legacy_py {

// The six fields as the attributes give them, in field order.
Result<Ref> evaluation_to_py_dict(const legacy::Evaluation& evaluation);
// The six fields read from a dict; absent keys give empty fields.
Result<legacy::Evaluation> evaluation_from_py_dict(PyObject* dict);
// `pandas.DataFrame.from_dict` of the evaluation's columns.
Result<Ref> evaluation_to_data_frame(const legacy::Evaluation& evaluation);

}  // namespace tarvolin::py::legacy_py
