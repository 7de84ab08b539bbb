/*
 * Builds pattern terms and flattens them into the engine's pattern entries. append_pattern walks a
 * pattern depth-first and pushes every child before its parent, so a parent's ids point at earlier
 * positions and the root ends up last. search_pattern compiles those entries into a HintPattern
 * and searches a single e-class. The node factory checks arity against child_count, so a malformed
 * node fails when it is built rather than when it is searched.
 */
#include "constraint_hints/rewrite/ast/pattern.h"

#include <string>

#include "util/depth.h"
#include "util/error.h"

namespace tarvolin::hints {

namespace {

// Returns the position of the entry it appended. Each occurrence of a variable gets an entry of
// its own. For example, Add(?a, Float 1) appends ?a at 0, the Float at 1, and Add with ids {0, 1}
// at 2, then returns 2.
egraph::Id append_pattern(const PatternTerm& pattern, PatternEntries& entries) {
  DepthGuard guard;
  if (pattern.var) {
    entries.emplace_back(*pattern.var);
    return static_cast<egraph::Id>(entries.size() - 1);
  }
  RewriteLang node;
  node.op = pattern.kind;
  node.leaf = pattern.leaf;
  // IdList's reserve does nothing. push_back moves the list to the heap on demand once it passes
  // five ids.
  node.ids.reserve(pattern.children.size());
  for (const PatternTerm& child : pattern.children) node.ids.push_back(append_pattern(child, entries));
  entries.emplace_back(std::move(node));
  return static_cast<egraph::Id>(entries.size() - 1);
}

}  // namespace

// If parse gives back no Var, the name cannot be used as a pattern variable, and that is reported
// as an InternalFault.
PatternTerm PatternTerm::variable(std::string_view name) {
  auto var = egraph::Var::parse("?" + std::string(name));
  if (!var) throw InternalFault("bad pattern variable name");
  PatternTerm p;
  p.var = *var;
  return p;
}

PatternTerm PatternTerm::node(Kind kind, std::vector<PatternTerm> children) {
  const int count = child_count(kind);
  // List has a count of -1, so it accepts any number of children. A leaf kind has a count of 0, so
  // it must come with no children, and its leaf keeps the default payload.
  if (count >= 0 && static_cast<std::size_t>(count) != children.size()) throw InternalFault("impossible");
  PatternTerm p;
  p.kind = kind;
  p.children = std::move(children);
  return p;
}

PatternTerm PatternTerm::leaf_node(Kind kind, Leaf leaf) {
  PatternTerm p;
  p.kind = kind;
  p.leaf = leaf;
  return p;
}

// Copies the kind and leaf of every node, so the resulting pattern holds no variables.
PatternTerm PatternTerm::from_term(const Term& term) {
  DepthGuard guard;
  PatternTerm p;
  p.kind = term.kind;
  p.leaf = term.leaf;
  p.children.reserve(term.children.size());
  for (const TermPtr& child : term.children) p.children.push_back(from_term(*child));
  return p;
}

PatternTerm float_pattern(double value) { return PatternTerm::leaf_node(Kind::Float, Leaf{value, 0}); }

PatternTerm constraint_pattern(std::uint32_t sense, PatternTerm left, PatternTerm right, PatternTerm foralls) {
  std::vector<PatternTerm> children;
  children.reserve(4);
  // The sense is stored as the Constraint's first child, a ComparisonOpKind leaf. For example, 3
  // gives a <= constraint.
  children.push_back(PatternTerm::leaf_node(Kind::ComparisonOpKind, Leaf{0.0, sense}));
  children.push_back(std::move(left));
  children.push_back(std::move(right));
  children.push_back(std::move(foralls));
  return PatternTerm::node(Kind::Constraint, std::move(children));
}

PatternEntries build_pattern(const PatternTerm& pattern) {
  PatternEntries entries;
  append_pattern(pattern, entries);
  return entries;
}

std::optional<egraph::SearchMatches> search_pattern(const PatternTerm& pattern, const HintGraph& graph,
                                                    egraph::Id eclass) {
  // The pattern is flattened and compiled again on every call.
  const HintPattern compiled(build_pattern(pattern));
  return compiled.search_class(graph, eclass);
}

}  // namespace tarvolin::hints
