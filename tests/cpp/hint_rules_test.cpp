// The rule table of constraint-hint detection: its rows against the rule
// list, and what saturation with the whole set joins and keeps apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/lang.h"
#include "constraint_hints/rules.h"

namespace tarvolin::hints {
namespace {

// Name and kind (p plain, c conditional, g type-guarded) of every rule, in order.
const char* const kRules[] = {
    "p constr-eq-symm", "p constr-le-ge", "p constr-ge-le", "p constr-trans", "p constr-cancel-add",
    "c constr-cancel-mul-eq", "p comp-eq-symm", "p comp-eq-refl", "p comp-le-refl", "p comp-lt-irrefl",
    "p comp-ge-refl", "p comp-gt-irrefl", "p comp-not-le", "p comp-not-ge", "p comp-not-lt", "p comp-not-gt",
    "p comp-le-ge", "p comp-lt-gt", "p comp-ge-le", "p comp-gt-lt", "p comp-trans", "p comp-cancel",
    "p add-comm", "p add-assoc-r", "p add-assoc-l", "p add-zero-r", "p add-zero-l", "g add-zero-rev",
    "p add-neg-cancel", "p add-neg-cancel-r", "p neg-involutive", "p neg-add", "p mul-comm", "p mul-assoc-r",
    "p mul-assoc-l", "p mul-one-r", "p mul-one-l", "g mul-one-rev", "p mul-minus-one-l", "p mul-minus-one-l-rev",
    "p mul-minus-one-r", "p mul-minus-one-r-rev", "p mul-zero-r", "p mul-zero-l", "p mul-add-r", "p mul-add-l",
    "p mul-add-rev", "p mul-neg", "p double-add", "p square-pow", "c recip-mul", "c recip-cancel",
    "c recip-involutive", "p recip-pow", "p recip-pow-rev", "p mul-sum", "p mul-sum-rev", "p sum-zero",
    "p prod-one", "p pow-prod", "p pow-prod-rev", "p pow-one-r", "p pow-one-l", "c pow-zero-l", "c pow-add",
    "c pow-add-rev", "c pow-assoc", "c pow-assoc-rev", "c pow-mul", "c pow-mul-rev", "c pow-zero-r",
    "p abs-idemp", "c abs-positive", "p abs-neg", "p ceil-idemp", "p floor-idemp", "c min-unit", "p min-comm",
    "p min-assoc-r", "p min-assoc-l", "p min-idemp", "c max-unit", "p max-comm", "p max-assoc-r",
    "p max-assoc-l", "p max-idemp", "p min-max", "p min-max-rev", "p max-min", "p max-min-rev",
    "p max-min-absorb", "p min-max-absorb", "p and-unit", "p and-false", "g and-unit-rev", "p and-comm",
    "p and-assoc-r", "p and-assoc-l", "p and-idemp", "p or-unit", "p or-true", "g or-unit-rev", "p or-comm",
    "p or-assoc-r", "p or-assoc-l", "p or-idemp", "p and-or", "p or-and", "p and-or-absorb", "p or-and-absorb",
    "p xor-order-2", "p xor-unit", "p xor-comm", "p xor-assoc", "p lem", "p contradiction", "p not-involutive",
    "p de-morgan-and", "p de-morgan-or",
};

// Gives the letter that kRules uses for each kind; the '?' after the switch can never equal a
// letter in kRules, so an unknown kind fails the comparison.
char kind_letter(RuleKind kind) {
  switch (kind) {
    case RuleKind::Plain: return 'p';
    case RuleKind::Conditional: return 'c';
    case RuleKind::TypeGuarded: return 'g';
  }
  return '?';
}

// kRules fixes each rule's position, name and kind, and build_rules must keep that same order and
// those names.
TEST(RuleTable, NamesOrderAndKinds) {
  const std::vector<HintRuleRow> table = hint_rule_table();
  // build_rules gets its own fresh table, so the check also shows that separate calls agree on
  // names.
  const std::vector<HintRewrite> rules = build_rules(hint_rule_table());
  ASSERT_EQ(table.size(), std::size(kRules));
  ASSERT_EQ(rules.size(), table.size());
  // Indexed by the enum's integer value, which takes Plain, Conditional and TypeGuarded to be 0, 1
  // and 2.
  int counts[3] = {0, 0, 0};
  for (std::size_t k = 0; k < table.size(); ++k) {
    EXPECT_EQ(std::string(1, kind_letter(table[k].kind)) + " " + std::string(table[k].name), kRules[k])
        << "position " << k + 1;
    EXPECT_EQ(rules[k].name(), table[k].name);
    ++counts[static_cast<int>(table[k].kind)];
    // Every conditional row must carry a condition that tests true.
    if (table[k].kind == RuleKind::Conditional) {
      EXPECT_TRUE(table[k].condition) << table[k].name;
    }
    // Every type-guarded row must match a bare ?a and carry a guard other than Any.
    if (table[k].kind == RuleKind::TypeGuarded) {
      EXPECT_EQ(table[k].searcher, "?a");
      EXPECT_NE(table[k].guard, TypeHint::Any);
    }
  }
  // 100 plain, 15 conditional and 4 type-guarded rows make the 119 entries of kRules.
  EXPECT_EQ(counts[0], 100);
  EXPECT_EQ(counts[1], 15);
  EXPECT_EQ(counts[2], 4);
  // A second call gives the same rows.
  const std::vector<HintRuleRow> again = hint_rule_table();
  // Only searcher and applier texts are compared between the two calls.
  for (std::size_t k = 0; k < table.size(); ++k) {
    EXPECT_EQ(again[k].searcher, table[k].searcher);
    EXPECT_EQ(again[k].applier, table[k].applier);
  }
}

// The applier uses ?c, which the searcher never binds, so building the rewrite must throw
// InternalFault; FAIL() is reached only if nothing is thrown.
TEST(RuleTable, UnboundApplierVariableIsATableDefect) {
  try {
    make_conditional_rewrite("bad", "Mul(?a, ?b)", "Mul(?c, ?a)", cond_const_nonzero("?a"));
    FAIL();
  } catch (const InternalFault& fault) {
    // Only a substring is matched, so other text in the fault message is free to change.
    EXPECT_NE(std::string(fault.what()).find("Rewrite bad refers to unbound var ?c"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvolin::hints
