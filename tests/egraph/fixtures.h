// Shared pieces of the engine tests: the toy graph type, terms from text, and
// the toy rule set.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <variant>
#include <vector>

#include "arith.h"
#include "egraph/runner.h"

namespace arith {

using Graph = tarvolin::egraph::EGraph<Arith, Fold>;
using Pattern = tarvolin::egraph::Pattern<Arith, Fold>;
using Rewrite = tarvolin::egraph::Rewrite<Arith, Fold>;
using Runner = tarvolin::egraph::Runner<Arith, Fold>;

inline Pattern pattern(std::string_view text) {
  auto parsed = Pattern::parse(text);
  if (!parsed) throw std::runtime_error(parsed.error().message);
  return std::move(parsed).value();
}

// The term record of a text without variables.
inline std::vector<Arith> term(std::string_view text) {
  std::vector<Arith> record;
  const Pattern parsed = pattern(text);
  for (const auto& entry : parsed.entries()) record.push_back(std::get<Arith>(entry));
  return record;
}

inline Graph checked_graph() {
  Graph graph;
  graph.set_checking(true);
  return graph;
}

inline Id add(Graph& graph, std::string_view text) { return graph.add_term(term(text)); }

inline std::string describe_data(const Graph& graph, Id id) { return graph.analysis().describe(graph[id].data); }

inline tarvolin::egraph::Var var(std::string_view text) { return *tarvolin::egraph::Var::parse(text); }

inline Rewrite rule(std::string_view name, std::string_view from, std::string_view to) {
  auto made = Rewrite::parse(name, from, to);
  if (!made) throw std::runtime_error(made.error().message);
  return std::move(made).value();
}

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
