// Subscript keys from Python: p[i, j] for placeholders, elements and
// subscripts, and x[i, :] (slices allowed) for decision variables.
#pragma once

#include <Python.h>

#include <variant>
#include <vector>

#include "model/expression.h"
#include "model/subscript.h"
#include "util/error.h"

namespace tarvolin::py {

// The key of Placeholder, Element and Subscript: one expression or a
// sequence of them, checked by check_subscripts. A str is refused with the
// module's one text for a str given where a sequence is expected.
Result<std::vector<Expression>> extract_subscripts(PyObject* key);

// The key of the decision-variable classes: a list of expressions when no
// component is a slice, else a list of items (slices keep the Python slice
// and convert start, stop and step only when subscript_items reads them).
// IndexError "Invalid index: " + repr(key) when no form applies.
using SubscriptKey = std::variant<std::vector<Expression>, std::vector<KeyItem>>;
Result<SubscriptKey> extract_key(PyObject* key);

// One component of a key: a slice, else an expression; the union report
// over `Slice` and `Expr` when neither applies.
Result<KeyItem> extract_key_item(PyObject* object);

}  // namespace tarvolin::py
