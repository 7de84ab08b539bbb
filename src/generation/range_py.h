// Range dicts between Python and C++: the readers of the `size` and
// `value` entries of a range parameter and the writers of the dict form.
#pragma once

#include <Python.h>

#include <optional>

#include "generation/range.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// None gives no range; otherwise the first matching form (a number, a range
// object, a pair of numbers, a pair of bound dicts, a range dict), checked.
Result<std::optional<PySizeRange>> size_range_from_py(PyObject* object);
Result<std::optional<PyValueRange>> value_range_from_py(PyObject* object);

// {"start": ..., "end": ...}: "Unbounded" or a one-entry dict {"Included": v}.
Result<Ref> size_range_to_py(const PySizeRange& range);
Result<Ref> value_range_to_py(const PyValueRange& range);

}  // namespace tarvolin::py
