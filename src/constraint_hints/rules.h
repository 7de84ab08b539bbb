// The rewrite rules that saturation applies to every constraint, and the
// three kinds of rule: plain, conditional (a test on folded constants) and
// type-guarded (a test on a class's type hint).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "egraph/rewrite.h"

namespace tarvolin::hints {

using HintRewrite = egraph::Rewrite<RewriteLang, HintAnalysis>;

// A test on one substitution; it reads the canonical class of its variable.
using RuleCondition = std::function<bool(const HintGraph&, const egraph::Subst&)>;

// Each holds when the class bound to `var` (written "?a") has a folded Float
// constant x with x == c, x != 0, x >= 0, x > 0 (IEEE comparisons: NaN is
// nonzero only), or, for the finite test, a finite x.
RuleCondition cond_const_equals(std::string_view var, double c);
RuleCondition cond_const_nonzero(std::string_view var);
RuleCondition cond_const_nonnegative(std::string_view var);
RuleCondition cond_const_positive(std::string_view var);
RuleCondition cond_const_finite(std::string_view var);
// Holds unless the class bound to `var` has a folded Float constant that is
// NaN or infinite (classes without a Float constant pass).
RuleCondition cond_not_nonfinite_const(std::string_view var);
// Holds when the class bound to `factor` reaches no Element named like the
// index element bound to `index`, so a factor can cross the reduction's
// binder without being captured.
RuleCondition cond_free_of_index(std::string_view factor, std::string_view index);
// The first, and only then the second.
RuleCondition cond_both(RuleCondition first, RuleCondition second);

// Sides are pattern texts ("Constraint(==, ?a, ?b, ?foralls)"); a side that
// does not parse, or an applier naming a variable the searcher does not
// bind, is a defect of the rule table (an internal fault).
HintRewrite make_rewrite(std::string_view name, std::string_view searcher, std::string_view applier);
HintRewrite make_conditional_rewrite(std::string_view name, std::string_view searcher, std::string_view applier,
                                     RuleCondition condition);
HintRewrite make_type_guarded_rewrite(std::string_view name, std::string_view searcher, std::string_view applier,
                                      std::string_view guard, TypeHint hint);

enum class RuleKind : std::uint8_t { Plain, Conditional, TypeGuarded };

// One row of the rule table. A plain row may carry a soundness test that
// keeps it from joining unequal values (non-finite constants, a captured
// index); a conditional row's test may add one to its own condition. A
// type-guarded row guards its variable ?a with `guard`.
struct HintRuleRow {
  std::string_view name;
  RuleKind kind = RuleKind::Plain;
  std::string_view searcher;
  std::string_view applier;
  RuleCondition condition;
  TypeHint guard = TypeHint::Any;
};

// The 119 rows in their fixed order; a new table on every call.
std::vector<HintRuleRow> hint_rule_table();

// The rewrites of the given rows, in their order.
std::vector<HintRewrite> build_rules(std::vector<HintRuleRow> table);
// The rules saturation runs, in table order; a new list on every call.
std::vector<HintRewrite> build_hint_rules();
// The list of build_hint_rules, built once, on first use, and shared by every
// saturation run: rewrites are immutable and keep no state between runs (the
// scheduler's bookkeeping lives in each run), so parsing the 238 pattern
// texts again for every constraint would only cost time.
const std::vector<HintRewrite>& hint_rules();

}  // namespace tarvolin::hints
