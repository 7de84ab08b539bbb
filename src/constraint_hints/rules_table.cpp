// The rule table, one row per rule in its fixed order: name, searcher,
// applier and, where the rule has one, its condition or type guard. Pattern
// leaves are single tokens: numbers ("0", "-1", "+inf"), "true"/"false" and
// comparison symbols.
#include <cmath>

#include "constraint_hints/rules.h"

namespace tarvolin::hints {

namespace {

// `sound` keeps a plain rule from joining unequal values; empty for most.
HintRuleRow plain(std::string_view name, std::string_view searcher, std::string_view applier,
                  RuleCondition sound = {}) {
  // The fields follow HintRuleRow's order, and guard stays TypeHint::Any.
  return HintRuleRow{name, RuleKind::Plain, searcher, applier, std::move(sound)};
}
HintRuleRow conditional(std::string_view name, std::string_view searcher, std::string_view applier,
                        RuleCondition condition) {
  // Unlike plain, a conditional row must bring its test.
  return HintRuleRow{name, RuleKind::Conditional, searcher, applier, std::move(condition)};
}
HintRuleRow guarded(std::string_view name, std::string_view searcher, std::string_view applier, TypeHint hint) {
  // The condition is left empty, because build_rules reads only the guard for type-guarded rows.
  return HintRuleRow{name, RuleKind::TypeGuarded, searcher, applier, {}, hint};
}

// A non-finite constant breaks the identity: inf * 0 and inf + -inf are NaN,
// so cancelling, distributing or moving such a term joins unequal values.
RuleCondition finite(std::string_view var) { return cond_not_nonfinite_const(var); }
// Both tests need a folded constant, so, unlike finite(), a class with no Float constant fails.
// With c = 0, x * 0 == y * 0 holds for every x and y, so cancelling would make any two sides
// equal.
RuleCondition nonzero_finite(std::string_view var) {
  return cond_both(cond_const_nonzero(var), cond_const_finite(var));
}

}  // namespace

// Rows are appended in the fixed order that build_rules keeps. Each call builds a new table, which
// build_hint_rules and find_creatable_atoms each read.
std::vector<HintRuleRow> hint_rule_table() {
  std::vector<HintRuleRow> t;
  // Only a capacity; the count matches the 119 rows below.
  t.reserve(119);
  // Constraint terms (1-6).
  t.push_back(plain("constr-eq-symm", "Constraint(==, ?a, ?b, ?foralls)", "Constraint(==, ?b, ?a, ?foralls)"));
  // With constr-ge-le, a constraint written with either sense also appears in the other, so a
  // detector's pattern can use just one sense.
  t.push_back(plain("constr-le-ge", "Constraint(<=, ?a, ?b, ?foralls)", "Constraint(>=, ?b, ?a, ?foralls)"));
  t.push_back(plain("constr-ge-le", "Constraint(>=, ?a, ?b, ?foralls)", "Constraint(<=, ?b, ?a, ?foralls)"));
  // With b = +inf and c = 5, a + b folds to +inf, but c + -b folds to -inf, so ?b must not fold to
  // a non-finite value.
  t.push_back(plain("constr-trans", "Constraint(?p, Add(?a, ?b), ?c, ?foralls)", "Constraint(?p, ?a, Add(?c, Neg(?b)), ?foralls)", finite("?b")));
  // The finite test lets a non-constant ?c pass, so cancelling a shared variable term is allowed.
  t.push_back(plain("constr-cancel-add", "Constraint(?p, Add(?a, ?c), Add(?b, ?c), ?foralls)", "Constraint(?p, ?a, ?b, ?foralls)", finite("?c")));
  // Only equality: multiplying both sides of <= or >= by a negative c reverses the sense, so there
  // is no such rule for them.
  t.push_back(conditional("constr-cancel-mul-eq", "Constraint(==, Mul(?a, ?c), Mul(?b, ?c), ?foralls)", "Constraint(==, ?a, ?b, ?foralls)", nonzero_finite("?c")));
  // Comparison terms (7-22).
  t.push_back(plain("comp-eq-symm", "ComparisonExpr(==, ?a, ?b)", "ComparisonExpr(==, ?b, ?a)"));
  // These rules turn a comparison of a class with itself into the Bool literal true or false.
  t.push_back(plain("comp-eq-refl", "ComparisonExpr(==, ?a, ?a)", "true"));
  t.push_back(plain("comp-le-refl", "ComparisonExpr(<=, ?a, ?a)", "true"));
  t.push_back(plain("comp-lt-irrefl", "ComparisonExpr(<, ?a, ?a)", "false"));
  t.push_back(plain("comp-ge-refl", "ComparisonExpr(>=, ?a, ?a)", "true"));
  t.push_back(plain("comp-gt-irrefl", "ComparisonExpr(>, ?a, ?a)", "false"));
  // These four rewrite a negated comparison into the opposite comparison, removing the Not.
  t.push_back(plain("comp-not-le", "Not(ComparisonExpr(<=, ?a, ?b))", "ComparisonExpr(>, ?a, ?b)"));
  t.push_back(plain("comp-not-ge", "Not(ComparisonExpr(>=, ?a, ?b))", "ComparisonExpr(<, ?a, ?b)"));
  t.push_back(plain("comp-not-lt", "Not(ComparisonExpr(<, ?a, ?b))", "ComparisonExpr(>=, ?a, ?b)"));
  t.push_back(plain("comp-not-gt", "Not(ComparisonExpr(>, ?a, ?b))", "ComparisonExpr(<=, ?a, ?b)"));
  // Together with the next three, these flip the sides of each strict and non-strict comparison.
  t.push_back(plain("comp-le-ge", "ComparisonExpr(<=, ?a, ?b)", "ComparisonExpr(>=, ?b, ?a)"));
  t.push_back(plain("comp-lt-gt", "ComparisonExpr(<, ?a, ?b)", "ComparisonExpr(>, ?b, ?a)"));
  t.push_back(plain("comp-ge-le", "ComparisonExpr(>=, ?a, ?b)", "ComparisonExpr(<=, ?b, ?a)"));
  t.push_back(plain("comp-gt-lt", "ComparisonExpr(>, ?a, ?b)", "ComparisonExpr(<, ?b, ?a)"));
  // The same move as constr-trans, for comparisons nested inside expressions.
  t.push_back(plain("comp-trans", "ComparisonExpr(?p, Add(?a, ?b), ?c)", "ComparisonExpr(?p, ?a, Add(?c, Neg(?b)))", finite("?b")));
  t.push_back(plain("comp-cancel", "ComparisonExpr(?p, Add(?a, ?c), Add(?b, ?c))", "ComparisonExpr(?p, ?a, ?b)", finite("?c")));
  // Addition, negation and multiplication (23-50).
  t.push_back(plain("add-comm", "Add(?a, ?b)", "Add(?b, ?a)"));
  t.push_back(plain("add-assoc-r", "Add(Add(?a, ?b), ?c)", "Add(?a, Add(?b, ?c))"));
  t.push_back(plain("add-assoc-l", "Add(?a, Add(?b, ?c))", "Add(Add(?a, ?b), ?c)"));
  t.push_back(plain("add-zero-r", "Add(?a, 0)", "?a"));
  t.push_back(plain("add-zero-l", "Add(0, ?a)", "?a"));
  // The searcher ?a matches every class, so only the Scalar guard stops Add(?a, 0) from being
  // built over Bool and other non-scalar classes.
  t.push_back(guarded("add-zero-rev", "?a", "Add(?a, 0)", TypeHint::Scalar));
  // For a = +inf, a + -a is NaN, not 0.
  t.push_back(plain("add-neg-cancel", "Add(?a, Neg(?a))", "0", finite("?a")));
  t.push_back(plain("add-neg-cancel-r", "Add(Neg(?a), ?a)", "0", finite("?a")));
  // Negation is exact for every double, so this and neg-add need no guard.
  t.push_back(plain("neg-involutive", "Neg(Neg(?a))", "?a"));
  t.push_back(plain("neg-add", "Neg(Add(?a, ?b))", "Add(Neg(?a), Neg(?b))"));
  t.push_back(plain("mul-comm", "Mul(?a, ?b)", "Mul(?b, ?a)"));
  t.push_back(plain("mul-assoc-r", "Mul(Mul(?a, ?b), ?c)", "Mul(?a, Mul(?b, ?c))"));
  t.push_back(plain("mul-assoc-l", "Mul(?a, Mul(?b, ?c))", "Mul(Mul(?a, ?b), ?c)"));
  t.push_back(plain("mul-one-r", "Mul(?a, 1)", "?a"));
  t.push_back(plain("mul-one-l", "Mul(1, ?a)", "?a"));
  t.push_back(guarded("mul-one-rev", "?a", "Mul(1, ?a)", TypeHint::Scalar));
  // This rule and the next three link Neg with multiplication by -1 both ways, so a pattern
  // written in either form matches.
  t.push_back(plain("mul-minus-one-l", "Mul(-1, ?a)", "Neg(?a)"));
  t.push_back(plain("mul-minus-one-l-rev", "Neg(?a)", "Mul(-1, ?a)"));
  t.push_back(plain("mul-minus-one-r", "Mul(?a, -1)", "Neg(?a)"));
  t.push_back(plain("mul-minus-one-r-rev", "Neg(?a)", "Mul(?a, -1)"));
  // For a = +inf, +inf * 0 is NaN, not 0.
  t.push_back(plain("mul-zero-r", "Mul(?a, 0)", "0", finite("?a")));
  t.push_back(plain("mul-zero-l", "Mul(0, ?a)", "0", finite("?a")));
  // The guard is on the factor that is copied into both products.
  t.push_back(plain("mul-add-r", "Mul(Add(?a, ?b), ?c)", "Add(Mul(?a, ?c), Mul(?b, ?c))", finite("?c")));
  t.push_back(plain("mul-add-l", "Mul(?a, Add(?b, ?c))", "Add(Mul(?a, ?b), Mul(?a, ?c))", finite("?a")));
  t.push_back(plain("mul-add-rev", "Add(Mul(?a, ?b), Mul(?a, ?c))", "Mul(?a, Add(?b, ?c))", finite("?a")));
  t.push_back(plain("mul-neg", "Mul(?a, Neg(?b))", "Neg(Mul(?a, ?b))"));
  // double-add and square-pow build a 2 and a Pow that their searchers lack, so they count among
  // the creatable atoms of saturate.cpp.
  t.push_back(plain("double-add", "Add(?a, ?a)", "Mul(2, ?a)"));
  t.push_back(plain("square-pow", "Mul(?a, ?a)", "Pow(?a, 2)"));
  // Reciprocals, sums, products and powers (51-71).
  t.push_back(conditional("recip-mul", "Recip(Mul(?a, ?b))", "Mul(Recip(?a), Recip(?b))", cond_both(cond_const_nonzero("?a"), cond_const_nonzero("?b"))));
  // With a = 0, a * (1 / a) is 0 * inf, which is NaN; with a = inf it is inf * 0.
  t.push_back(conditional("recip-cancel", "Mul(?a, Recip(?a))", "1", nonzero_finite("?a")));
  // Fires only when ?a folds to a nonzero constant.
  t.push_back(conditional("recip-involutive", "Recip(Recip(?a))", "?a", cond_const_nonzero("?a")));
  // Links Recip with Pow to the power -1 both ways, without a guard.
  t.push_back(plain("recip-pow", "Recip(?a)", "Pow(?a, -1)"));
  t.push_back(plain("recip-pow-rev", "Pow(?a, -1)", "Recip(?a)"));
  // Moving a factor into the Sum puts it under the binder. Mul(x[i], Sum(i, p, y[i])) must not
  // become Sum(i, p, Mul(x[i], y[i])), so cond_free_of_index rejects a factor that uses ?i.
  t.push_back(plain("mul-sum", "Mul(?c, Sum(?i, ?p, ?x))", "Sum(?i, ?p, Mul(?c, ?x))", cond_free_of_index("?c", "?i")));
  t.push_back(plain("mul-sum-rev", "Sum(?i, ?p, Mul(?c, ?x))", "Mul(?c, Sum(?i, ?p, ?x))", cond_free_of_index("?c", "?i")));
  // A Sum of 0 is 0 and a Prod of 1 is 1 over any index set, including an empty one.
  t.push_back(plain("sum-zero", "Sum(?i, ?p, 0)", "0"));
  t.push_back(plain("prod-one", "Prod(?i, ?p, 1)", "1"));
  t.push_back(plain("pow-prod", "Pow(Prod(?i, ?p, ?x), ?a)", "Prod(?i, ?p, Pow(?x, ?a))"));
  t.push_back(plain("pow-prod-rev", "Prod(?i, ?p, Pow(?x, ?a))", "Pow(Prod(?i, ?p, ?x), ?a)"));
  t.push_back(plain("pow-one-r", "Pow(?a, 1)", "?a"));
  t.push_back(plain("pow-one-l", "Pow(1, ?x)", "1"));
  // 0 to a positive power is 0, but 0^0 is 1 and 0^-1 is +inf.
  t.push_back(conditional("pow-zero-l", "Pow(0, ?a)", "0", cond_const_positive("?a")));
  // For this rule and the next five, the base must fold to a positive constant. For example,
  // Pow(Pow(-2, 2), 0.5) is 2 while Pow(-2, Mul(2, 0.5)) is -2.
  t.push_back(conditional("pow-add", "Pow(?a, Add(?b, ?c))", "Mul(Pow(?a, ?b), Pow(?a, ?c))", cond_const_positive("?a")));
  t.push_back(conditional("pow-add-rev", "Mul(Pow(?a, ?b), Pow(?a, ?c))", "Pow(?a, Add(?b, ?c))", cond_const_positive("?a")));
  t.push_back(conditional("pow-assoc", "Pow(Pow(?a, ?b), ?c)", "Pow(?a, Mul(?b, ?c))", cond_const_positive("?a")));
  t.push_back(conditional("pow-assoc-rev", "Pow(?a, Mul(?b, ?c))", "Pow(Pow(?a, ?b), ?c)", cond_const_positive("?a")));
  // Both bases must fold to positive constants.
  t.push_back(conditional("pow-mul", "Pow(Mul(?a, ?b), ?c)", "Mul(Pow(?a, ?c), Pow(?b, ?c))", cond_both(cond_const_positive("?a"), cond_const_positive("?b"))));
  t.push_back(conditional("pow-mul-rev", "Mul(Pow(?a, ?c), Pow(?b, ?c))", "Pow(Mul(?a, ?b), ?c)", cond_both(cond_const_positive("?a"), cond_const_positive("?b"))));
  // Fires only when ?a folds to a nonzero constant.
  t.push_back(conditional("pow-zero-r", "Pow(?a, 0)", "1", cond_const_nonzero("?a")));
  // Absolute value, rounding, minimum and maximum (72-92).
  t.push_back(plain("abs-idemp", "Abs(Abs(?a))", "Abs(?a)"));
  // Only a folded nonnegative constant passes, so Abs of a variable is kept.
  t.push_back(conditional("abs-positive", "Abs(?a)", "?a", cond_const_nonnegative("?a")));
  t.push_back(plain("abs-neg", "Abs(Neg(?a))", "Abs(?a)"));
  t.push_back(plain("ceil-idemp", "Ceil(Ceil(?a))", "Ceil(?a)"));
  t.push_back(plain("floor-idemp", "Floor(Floor(?a))", "Floor(?a)"));
  // +inf is the identity of Min. Only the left argument is tested, and min-comm brings a +inf on
  // the right into that place.
  t.push_back(conditional("min-unit", "Min(?a, ?b)", "?b", cond_const_equals("?a", HUGE_VAL)));
  t.push_back(plain("min-comm", "Min(?a, ?b)", "Min(?b, ?a)"));
  t.push_back(plain("min-assoc-r", "Min(Min(?a, ?b), ?c)", "Min(?a, Min(?b, ?c))"));
  t.push_back(plain("min-assoc-l", "Min(?a, Min(?b, ?c))", "Min(Min(?a, ?b), ?c)"));
  t.push_back(plain("min-idemp", "Min(?a, ?a)", "?a"));
  // -inf is the identity of Max, matched on the left the same way.
  t.push_back(conditional("max-unit", "Max(?a, ?b)", "?b", cond_const_equals("?a", -HUGE_VAL)));
  t.push_back(plain("max-comm", "Max(?a, ?b)", "Max(?b, ?a)"));
  t.push_back(plain("max-assoc-r", "Max(Max(?a, ?b), ?c)", "Max(?a, Max(?b, ?c))"));
  t.push_back(plain("max-assoc-l", "Max(?a, Max(?b, ?c))", "Max(Max(?a, ?b), ?c)"));
  t.push_back(plain("max-idemp", "Max(?a, ?a)", "?a"));
  // These four rules distribute Min and Max over each other in both directions.
  t.push_back(plain("min-max", "Min(?a, Max(?b, ?c))", "Max(Min(?a, ?b), Min(?a, ?c))"));
  t.push_back(plain("min-max-rev", "Max(Min(?a, ?b), Min(?a, ?c))", "Min(?a, Max(?b, ?c))"));
  t.push_back(plain("max-min", "Max(?a, Min(?b, ?c))", "Min(Max(?a, ?b), Max(?a, ?c))"));
  t.push_back(plain("max-min-rev", "Min(Max(?a, ?b), Max(?a, ?c))", "Max(?a, Min(?b, ?c))"));
  // Absorption: Max(a, Min(a, b)) and Min(a, Max(a, b)) both equal a.
  t.push_back(plain("max-min-absorb", "Max(?a, Min(?a, ?b))", "?a"));
  t.push_back(plain("min-max-absorb", "Min(?a, Max(?a, ?b))", "?a"));
  // Logical connectives (93-119).
  t.push_back(plain("and-unit", "And(?a, true)", "?a"));
  t.push_back(plain("and-false", "And(?a, false)", "false"));
  // Like add-zero-rev, its searcher matches every class, so the Bool guard keeps And from being
  // built over non-Bool classes.
  t.push_back(guarded("and-unit-rev", "?a", "And(?a, true)", TypeHint::Bool));
  t.push_back(plain("and-comm", "And(?a, ?b)", "And(?b, ?a)"));
  t.push_back(plain("and-assoc-r", "And(And(?a, ?b), ?c)", "And(?a, And(?b, ?c))"));
  t.push_back(plain("and-assoc-l", "And(?a, And(?b, ?c))", "And(And(?a, ?b), ?c)"));
  t.push_back(plain("and-idemp", "And(?a, ?a)", "?a"));
  t.push_back(plain("or-unit", "Or(?a, false)", "?a"));
  t.push_back(plain("or-true", "Or(?a, true)", "true"));
  t.push_back(guarded("or-unit-rev", "?a", "Or(?a, false)", TypeHint::Bool));
  t.push_back(plain("or-comm", "Or(?a, ?b)", "Or(?b, ?a)"));
  t.push_back(plain("or-assoc-r", "Or(Or(?a, ?b), ?c)", "Or(?a, Or(?b, ?c))"));
  t.push_back(plain("or-assoc-l", "Or(?a, Or(?b, ?c))", "Or(Or(?a, ?b), ?c)"));
  t.push_back(plain("or-idemp", "Or(?a, ?a)", "?a"));
  // These two rules distribute And and Or over each other one way only; there is no rule for the
  // reverse direction.
  t.push_back(plain("and-or", "And(?a, Or(?b, ?c))", "Or(And(?a, ?b), And(?a, ?c))"));
  t.push_back(plain("or-and", "Or(?a, And(?b, ?c))", "And(Or(?a, ?b), Or(?a, ?c))"));
  t.push_back(plain("and-or-absorb", "And(?a, Or(?a, ?b))", "?a"));
  t.push_back(plain("or-and-absorb", "Or(?a, And(?a, ?b))", "?a"));
  // Xor of a class with itself is false.
  t.push_back(plain("xor-order-2", "Xor(?a, ?a)", "false"));
  t.push_back(plain("xor-unit", "Xor(?a, false)", "?a"));
  t.push_back(plain("xor-comm", "Xor(?a, ?b)", "Xor(?b, ?a)"));
  t.push_back(plain("xor-assoc", "Xor(Xor(?a, ?b), ?c)", "Xor(?a, Xor(?b, ?c))"));
  // Excluded middle and contradiction, matched with Not on the right only; or-comm and and-comm
  // bring the other order into this form.
  t.push_back(plain("lem", "Or(?a, Not(?a))", "true"));
  t.push_back(plain("contradiction", "And(?a, Not(?a))", "false"));
  t.push_back(plain("not-involutive", "Not(Not(?a))", "?a"));
  t.push_back(plain("de-morgan-and", "Not(And(?a, ?b))", "Or(Not(?a), Not(?b))"));
  t.push_back(plain("de-morgan-or", "Not(Or(?a, ?b))", "And(Not(?a), Not(?b))"));
  // The vector is returned by value, so each caller owns its conditions.
  return t;
}

}  // namespace tarvolin::hints
