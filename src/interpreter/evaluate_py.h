// What the methods that evaluate a problem into an OMMX instance share: the
// reading of the `hints` argument and the evaluation into an ommx.v1.Instance.
#pragma once

#include <Python.h>

#include <optional>
#include <vector>

#include "interpreter/evaluate.h"
#include "python/ref.h"
#include "util/error.h"

namespace tarvolin::py {

// A sequence of "OneHot" and "SOS1", ordered, without repeats; the first
// occurrence fixes the order.
Result<std::vector<HintName>> hint_names_from_py(PyObject* hints);

// The problem evaluated on the interpreter's data, as an ommx.v1.Instance.
Result<Ref> eval_problem_to_py(Interpreter& interpreter, const Problem& problem,
                               const std::optional<std::vector<HintName>>& hints);

}  // namespace tarvolin::py
