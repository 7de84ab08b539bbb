// One-hot detection: sum over an index of a fully subscripted binary
// variable, equal to 1. Also the reading of a matched binary sum, which the
// SOS1 detector shares.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "constraint_hints/detect.h"
#include "constraint_hints/rewrite/ast/pattern.h"

namespace tarvolin::hints {

// Constraint(sense, Sum(?index, ?cond, Subscript(DecisionVar(?operand, ?shape,
// Binary, ?lb, ?ub), 0, ?subs)), 1, ?foralls).
PatternTerm binary_sum_pattern(std::uint32_t sense);

// The matches of binary_sum_pattern(sense) at the root of the entry's graph,
// searched once per saturation run.
std::optional<egraph::SearchMatches> binary_sum_matches(const ConstraintEGraph& entry, std::uint32_t sense);

// The substitutions whose ?operand class holds a name literal, in order.
std::vector<egraph::Subst> keep_named_operands(const HintGraph& graph, std::vector<egraph::Subst> substs);

// The binary variable of the first substitution that reads completely.
std::optional<HintVar> read_binary_sum(const ConstraintEGraph& entry, const std::vector<egraph::Subst>& substs);

// Whether a constraint with these features can match binary_sum_pattern
// with the sense == (`equality`) or <=, and a one-hot hint in particular.
bool may_hold_binary_sum(const TermFeatures& features, bool equality);
bool may_be_one_hot(const TermFeatures& features);
// At most one hint for the constraint of `entry`.
std::optional<OneHotHint> one_hot_search(const ConstraintEGraph& entry);

std::unique_ptr<HintDetector> make_one_hot_detector();

}  // namespace tarvolin::hints
