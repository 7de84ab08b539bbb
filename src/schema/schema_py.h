// The input schema as a Python dict.
#pragma once

#include <Python.h>

#include "python/ref.h"
#include "schema/schema.h"
#include "util/error.h"

namespace tarvolin::py {

// {"version": "0", "inputs": {name: DataType, or a dict with "element",
// "dim", "shape" and "constructor"}}, names in ascending byte order.
Result<Ref> schema_to_py(ProblemSchema schema);

}  // namespace tarvolin::py
