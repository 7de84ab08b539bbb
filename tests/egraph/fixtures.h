// Shared pieces of the engine tests: checked graphs and runners, terms added
// from text, and the toy rule set.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <variant>
#include <vector>

#include "arith.h"
#include "egraph/runner.h"

namespace arith {

using Runner = tarvolin::egraph::Runner<Arith, Fold>;

inline Graph checked_graph() {
  Graph graph;
  graph.set_checking(true);
  return graph;
}

// Parses the text with term(), so it must hold no variables and must parse, or term() throws.
// add_term returns the class id of the last record entry, which is the root of the term.
inline Id add(Graph& graph, std::string_view text) { return graph.add_term(term(text)); }

inline std::string describe_data(const Graph& graph, Id id) { return graph.analysis().describe(graph[id].data); }

// Dereferences the parse result without a check, so the text must be a valid variable such as
// "?a".
inline tarvolin::egraph::Var var(std::string_view text) { return *tarvolin::egraph::Var::parse(text); }


// Each rule() throws runtime_error when its patterns fail to parse or the right side uses a
// variable the left side does not bind.
inline std::vector<Rewrite> toy_rules() {
  return {
      rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)"),
      rule("add-assoc", "Add(Add(?a, ?b), ?c)", "Add(?a, Add(?b, ?c))"),
      rule("add-zero", "Add(?a, 0)", "?a"),
      rule("mul-comm", "Mul(?a, ?b)", "Mul(?b, ?a)"),
      rule("mul-one", "Mul(?a, 1)", "?a"),
      rule("mul-add", "Mul(?a, Add(?b, ?c))", "Add(Mul(?a, ?b), Mul(?a, ?c))"),
      rule("constr-eq-symm", "Constraint(==, ?a, ?b)", "Constraint(==, ?b, ?a)"),
      rule("constr-trans", "Constraint(?p, Add(?a, ?b), ?c)", "Constraint(?p, ?a, Add(?c, Neg(?b)))"),
  };
}

}  // namespace arith
