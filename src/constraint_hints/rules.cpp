#include "constraint_hints/rules.h"

#include <cmath>
#include <memory>
#include <string>

#include "util/error.h"

namespace tarvolin::hints {

namespace {

using Pattern = egraph::Pattern<RewriteLang, HintAnalysis>;
using Applier = egraph::Applier<RewriteLang, HintAnalysis>;
using Conditional = egraph::ConditionalApplier<RewriteLang, HintAnalysis>;

egraph::Var parse_var(std::string_view text) {
  auto var = egraph::Var::parse(text);
  if (!var) throw InternalFault("bad rule variable " + std::string(text));
  return *var;
}

std::shared_ptr<const Pattern> parse_side(std::string_view name, std::string_view text) {
  auto pattern = Pattern::parse(text);
  if (!pattern) throw InternalFault("rule " + std::string(name) + ": " + pattern.error().message);
  return std::make_shared<const Pattern>(std::move(pattern).value());
}

HintRewrite build(std::string_view name, std::string_view searcher, std::shared_ptr<const Applier> applier) {
  auto rewrite = HintRewrite::make(name, parse_side(name, searcher), std::move(applier));
  if (!rewrite) throw InternalFault(rewrite.error().message);
  return std::move(rewrite).value();
}

template <class Test>
RuleCondition float_test(std::string_view text, Test test) {
  const egraph::Var var = parse_var(text);
  return [var, test](const HintGraph& graph, const egraph::Subst& subst) {
    const double* x = float_constant(graph[subst[var]].data);
    return x != nullptr && test(*x);
  };
}

}  // namespace

RuleCondition cond_const_equals(std::string_view var, double c) {
  return float_test(var, [c](double x) { return x == c; });
}
RuleCondition cond_const_nonzero(std::string_view var) {
  return float_test(var, [](double x) { return x != 0.0; });
}
RuleCondition cond_const_nonnegative(std::string_view var) {
  return float_test(var, [](double x) { return x >= 0.0; });
}
RuleCondition cond_const_positive(std::string_view var) {
  return float_test(var, [](double x) { return x > 0.0; });
}
RuleCondition cond_const_finite(std::string_view var) {
  return float_test(var, [](double x) { return std::isfinite(x); });
}
RuleCondition cond_both(RuleCondition first, RuleCondition second) {
  return [first = std::move(first), second = std::move(second)](const HintGraph& graph, const egraph::Subst& subst) {
    return first(graph, subst) && second(graph, subst);
  };
}

HintRewrite make_rewrite(std::string_view name, std::string_view searcher, std::string_view applier) {
  return build(name, searcher, parse_side(name, applier));
}

HintRewrite make_conditional_rewrite(std::string_view name, std::string_view searcher, std::string_view applier,
                                     RuleCondition condition) {
  auto conditional = std::make_shared<const Conditional>(
      [condition = std::move(condition)](const HintGraph& graph, egraph::Id, const egraph::Subst& subst) {
        return condition(graph, subst);
      },
      parse_side(name, applier));
  return build(name, searcher, std::move(conditional));
}

HintRewrite make_type_guarded_rewrite(std::string_view name, std::string_view searcher, std::string_view applier,
                                      std::string_view guard, TypeHint hint) {
  const egraph::Var var = parse_var(guard);
  auto guarded = std::make_shared<const Conditional>(
      [var, hint](const HintGraph& graph, egraph::Id, const egraph::Subst& subst) {
        return graph[subst[var]].data.type_hint == hint;
      },
      parse_side(name, applier));
  return build(name, searcher, std::move(guarded));
}

std::vector<HintRewrite> build_hint_rules() {
  std::vector<HintRewrite> rules;
  rules.reserve(9);
  // The constraint term.
  rules.push_back(make_rewrite("constr-eq-symm", "Constraint(==, ?a, ?b, ?foralls)", "Constraint(==, ?b, ?a, ?foralls)"));
  rules.push_back(make_rewrite("constr-le-ge", "Constraint(<=, ?a, ?b, ?foralls)", "Constraint(>=, ?b, ?a, ?foralls)"));
  rules.push_back(make_rewrite("constr-ge-le", "Constraint(>=, ?a, ?b, ?foralls)", "Constraint(<=, ?b, ?a, ?foralls)"));
  // Infinite factors are not cancelled: inf * a == inf * b holds for unequal a and b.
  rules.push_back(make_conditional_rewrite("constr-cancel-mul-eq", "Constraint(==, Mul(?a, ?c), Mul(?b, ?c), ?foralls)",
                                           "Constraint(==, ?a, ?b, ?foralls)",
                                           cond_both(cond_const_nonzero("?c"), cond_const_finite("?c"))));
  // Addition and multiplication.
  rules.push_back(make_rewrite("add-comm", "Add(?a, ?b)", "Add(?b, ?a)"));
  rules.push_back(make_rewrite("mul-comm", "Mul(?a, ?b)", "Mul(?b, ?a)"));
  rules.push_back(make_rewrite("mul-one-r", "Mul(?a, 1)", "?a"));
  rules.push_back(make_rewrite("mul-one-l", "Mul(1, ?a)", "?a"));
  rules.push_back(make_type_guarded_rewrite("mul-one-rev", "?a", "Mul(1, ?a)", "?a", TypeHint::Scalar));
  return rules;
}

}  // namespace tarvolin::hints
