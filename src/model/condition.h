// Comparisons and logical conditions.
#pragma once

#include <unordered_set>

#include "model/expression.h"

namespace tarvolin {

using ElementSet = std::unordered_set<PyElement, ElementHash>;

ComparisonOp make_comparison(ComparisonOpKind kind, Expression left, Expression right);
ComparisonOp negate(ComparisonOp comparison);
ConditionalExpr negate(ConditionalExpr condition);
bool contains_decision_var(const ConditionalExpr& condition);

struct ElementScope {
  ElementSet bound;  // indices of reductions met in the walk
  ElementSet free;   // every other element met, unless bound before
};
ElementScope element_names(const ConditionalExpr& condition);

bool is_disjoint(const ElementSet& a, const ElementSet& b);
bool is_subset(const ElementSet& a, const ElementSet& b);
bool set_equal(const ElementSet& a, const ElementSet& b);

}  // namespace tarvolin
