// Elements (bound variables over a set), the sets they range over, and ranges.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// Makes an element over the set; its ndim is one less than the set's.
PyElement make_element(std::string name, BelongTo belong_to, OptText description,
                       OptText custom_latex);

// Number of dimensions of a set: 1 for a range, else the held record's ndim.
std::uint64_t belong_to_ndim(const BelongTo& set);

// The set of an element over a placeholder; a scalar one becomes the range [0, p).
Result<BelongTo> belong_to_from_placeholder(PyPlaceholder placeholder);
// The set of an element over an element; a scalar one becomes the range [0, e).
Result<BelongTo> belong_to_from_element(PyElement element);
// The set of an element over a subscript; a scalar one becomes the range [0, s).
Result<BelongTo> belong_to_from_subscript(PySubscript subscript);

// Makes the half-open range [start, end), checking literal and decision-variable bounds.
Result<PyRange> make_range(Expression start, Expression end);

// Display text of a range: "[" start ".." end ")".
std::string fmt_range(const PyRange& range);

// Escapes the LaTeX special characters of a name for use inside \text{...}.
std::string escape_latex(std::string_view text);

// The element as a scalar expression; refuses ndim above 0.
Result<Expression> try_from_element(PyElement element);

}  // namespace tarvolin
