// Pattern terms: terms of the rewrite language in which a pattern variable
// may stand for any subterm; flattened into the engine's children-first
// pattern entries and searched in one e-class.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/lang.h"
#include "egraph/pattern.h"

namespace tarvolin::hints {

struct PatternTerm {
  std::optional<egraph::Var> var;  // set for a variable
  Kind kind = Kind::Nothing;
  Leaf leaf;
  std::vector<PatternTerm> children;

  // "?" + name; an unusable name is an internal fault.
  static PatternTerm variable(std::string_view name);
  static PatternTerm node(Kind kind, std::vector<PatternTerm> children);
  static PatternTerm leaf_node(Kind kind, Leaf leaf = {});
  // The fixed pattern of a term: it matches what is equivalent to the term.
  static PatternTerm from_term(const Term& term);
};

PatternTerm float_pattern(double value);
// Constraint(sense, left, right, forall_list) with the sense code of
// ComparisonOpKind (0 ==, 3 <=, 5 >=).
PatternTerm constraint_pattern(std::uint32_t sense, PatternTerm left, PatternTerm right, PatternTerm foralls);

using PatternEntries = std::vector<egraph::PatternEntry<RewriteLang>>;
using HintPattern = egraph::Pattern<RewriteLang, HintAnalysis>;

// Children first, the root last; every occurrence of a variable has an entry.
PatternEntries build_pattern(const PatternTerm& pattern);

// Every substitution of the pattern in the class `eclass`, in the engine's
// order; nothing when there is none. The graph must be rebuilt.
std::optional<egraph::SearchMatches> search_pattern(const PatternTerm& pattern, const HintGraph& graph,
                                                    egraph::Id eclass);

}  // namespace tarvolin::hints
