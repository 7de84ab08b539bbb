// The Python forms of a legacy record, which the sample set reuses.
#pragma once

#include <Python.h>

#include "old_sample_set/record.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py::legacy_py {

// A solution read from a dict: sparse triples first, else float64 arrays.
Result<legacy::Solution> extract_solution(PyObject* object);
// The same, with a last reading that takes nested lists of numbers as dense
// arrays (what JSON makes of a numpy array), for reading JSON texts back.
Result<legacy::Solution> extract_solution_or_lists(PyObject* object);
// A new dict: per name a list of numpy arrays (dense) or of triples (sparse).
Result<Ref> solution_into_py(const legacy::Solution& solution);

// {"solution": ..., "num_occurrences": [...]} and back (absent keys empty).
Result<Ref> record_to_py_dict(const legacy::Record& record);
Result<legacy::Record> record_from_py_dict(PyObject* dict);
// The same for a dict read from JSON text: dense arrays may be nested lists.
Result<legacy::Record> record_from_json_dict(PyObject* dict);

// `pandas.DataFrame.from_dict` of "solution[name]" columns and "num_occurrences".
Result<Ref> record_to_data_frame(const legacy::Record& record);

}  // namespace tarvolin::py::legacy_py
