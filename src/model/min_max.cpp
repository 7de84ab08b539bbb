/*
 * Builds Min and Max nodes after refusing any term that contains a decision variable; any other
 * kind throws instead of returning an error.
 */
#include "model/min_max.h"

#include <string>

#include "model/builders.h"

namespace tarvolin {

Result<CommutativeOp> make_min_max(CommutativeOpKind kind, std::vector<Expression> terms) {
  if (kind != CommutativeOpKind::Min && kind != CommutativeOpKind::Max) {
    throw InternalFault("make_min_max called with a sum or product kind");
  }
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (contains_decision_var(terms[i])) {
      // The position is zero-based, so a bad second term is reported as "1-th". An empty term list
      // passes.
      return Error::modeling("the " + std::to_string(i) + "-th term contains a decision variable");
    }
  }
  CommutativeOp op;
  op.kind = kind;
  op.terms = std::move(terms);
  return op;
}

}  // namespace tarvolin
