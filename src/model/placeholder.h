// Placeholders: named, shaped slots for instance data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// A placeholder shape as given: one entry per dimension, absent where the size is open.
using PlaceholderShape = std::vector<std::optional<Expression>>;

// Makes a placeholder; ndim/shape as given or derived, each given shape entry checked.
Result<PyPlaceholder> make_placeholder(std::string name, std::optional<std::uint64_t> ndim,
                                       std::optional<PlaceholderShape> shape,
                                       std::optional<DataType> dtype, bool jagged,
                                       OptText description, OptText custom_latex);

// Checks one shape entry: no decision variable, no non-scalar operand.
Result<Expression> check_dimension_value(Expression entry);

// The placeholder as a scalar expression; refuses ndim above 0.
Result<Expression> try_from_placeholder(PyPlaceholder placeholder);

}  // namespace tarvolin
