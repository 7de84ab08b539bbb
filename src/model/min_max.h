// Minimum and maximum nodes: the terms as given, none holding a decision variable.
#pragma once

#include <vector>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// A Min or Max node over the terms, in order, nothing folded or flattened.
// The first term holding a decision variable is refused by its position:
// "the 1-th term contains a decision variable".
Result<CommutativeOp> make_min_max(CommutativeOpKind kind, std::vector<Expression> terms);

}  // namespace tarvolin
