// Saturation with the rule table: a constraint stays within the limits, and
// pairs of terms per family end in one class or stay apart.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/convert.h"
#include "constraint_hints/rules.h"
#include "constraint_hints/saturate.h"
#include "egraph/pattern.h"
#include "model/reduction.h"
#include "model_fixtures.h"
#include "util/sanitizer.h"

namespace tarvolin::hints {
namespace {

using testing::I;

// sum over i in range(3) of x[i] == 1: literal bounds let float rules join
// rounded constants, which once grew one rebuild without end.
TEST(HintSaturation, WholeTableStopsAtTheLimits) {
  DecisionVar x = testing::binary_var("x");
  x.shape = {I(3)};
  PySubscript s;
  s.variable.v = x;
  s.subscripts.items = {Expression(testing::element("i", I(3)))};
  Constraint c;
  c.name = "c";
  c.sense = ConstraintSense::Equal;
  c.left = *make_reduction(ReductionOpKind::Sum, testing::element("i", I(3)), std::nullopt, Expression(s));
  c.right = I(1);
  egraph::Runner<RewriteLang, HintAnalysis> runner(HintGraph(), saturation_limits());
  runner.egraph().add_term(term_record(*constraint_to_term(c)));
  const std::vector<HintRewrite> rules = build_rules(hint_rule_table());
  const egraph::StopReason& stop = runner.run(rules);
  EXPECT_NE(stop.kind, egraph::StopKind::TimeLimit);
  EXPECT_LE(runner.iterations().size(), saturation_limits().iterations);
  // One iteration may pass the node limit, but only by what it applied.
  EXPECT_LT(runner.egraph().total_size(), 4 * saturation_limits().nodes);
}

// ---------------------------------------------------------------- pairs of terms

// Terms are written as rule patterns whose variables stand for opaque atoms
// with no folded constant: ?x, ?y, ?z numbers (an array length), ?i, ?j index
// elements, ?p, ?q, ?r truth values (a comparison of a number with 0).
TermPtr atom(std::string_view var) {
  const std::string name(var.substr(1));
  const TermPtr number = make_node(Kind::ArrayLength, {string_term(name), float_term(0)});
  switch (name.at(0)) {
    case 'i': case 'j':
      return make_node(Kind::Element, {string_term(name), float_term(0),
                                       make_node(Kind::Range, {float_term(0), float_term(3)})});
    case 'p': case 'q': case 'r':
      return make_node(Kind::ComparisonExpr, {code_term(Kind::ComparisonOpKind, 2), number, float_term(0)});
    default:
      return number;
  }
}

std::vector<RewriteLang> record_of(std::string_view text) {
  auto pattern = egraph::Pattern<RewriteLang, HintAnalysis>::parse(text);
  if (!pattern) throw InternalFault(pattern.error().message);
  std::vector<RewriteLang> record;
  std::vector<egraph::Id> at;  // the record position of each pattern entry
  for (const auto& entry : pattern->entries()) {
    if (const auto* var = std::get_if<egraph::Var>(&entry)) {
      at.push_back(append_term_record(*atom(var->text()), record));
    } else {
      record.push_back(egraph::map_children(std::get<RewriteLang>(entry), [&](egraph::Id k) { return at[k]; }));
      at.push_back(static_cast<egraph::Id>(record.size() - 1));
    }
  }
  return record;
}

struct PairCase {
  const char* a;
  const char* b;
  bool joined;
  // Empty: the whole rule set; else this rule alone.
  const char* only = "";
};
void PrintTo(const PairCase& c, std::ostream* os) {
  *os << c.a << (c.joined ? " = " : " != ") << c.b << (*c.only ? " by " : "") << c.only;
}

bool saturated_together(const PairCase& c) {
  egraph::Runner<RewriteLang, HintAnalysis> runner(HintGraph(), saturation_limits());
  const egraph::Id a = runner.egraph().add_term(record_of(c.a));
  const egraph::Id b = runner.egraph().add_term(record_of(c.b));
  std::vector<HintRewrite> rules;
  for (const HintRewrite& rule : hint_rules()) {
    if (!*c.only || rule.name() == c.only) rules.push_back(rule);
  }
  if (rules.empty()) throw InternalFault(std::string("no rule ") + c.only);
  runner.run(rules);
  return runner.egraph().find(a) == runner.egraph().find(b);
}

class Pairs : public ::testing::TestWithParam<PairCase> {};

// Every case with the whole rule set runs every rule's code; instrumented
// builds run every fourth of those, and all the single-rule cases.
TEST_P(Pairs, EndInOneClassOrStayApart) {
  if (kAddressSanitized && !*GetParam().only) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    if (std::stoul(name.substr(name.rfind('/') + 1)) % 4 != 0) GTEST_SKIP() << "a share runs instrumented";
  }
  EXPECT_EQ(saturated_together(GetParam()), GetParam().joined);
}

// Constraint terms and comparisons.
INSTANTIATE_TEST_SUITE_P(
    Constraints, Pairs,
    ::testing::Values(
        PairCase{"Constraint(==, ?x, ?y, List)", "Constraint(==, ?y, ?x, List)", true},
        PairCase{"Constraint(<=, ?x, ?y, List)", "Constraint(>=, ?y, ?x, List)", true},
        PairCase{"Constraint(<=, ?x, ?y, List)", "Constraint(==, ?x, ?y, List)", false},
        PairCase{"Constraint(<=, Add(?x, ?y), ?z, List)", "Constraint(<=, ?x, Add(?z, Neg(?y)), List)", true},
        PairCase{"Constraint(<=, Add(?x, ?z), Add(?z, ?y), List)", "Constraint(<=, ?x, ?y, List)", true},
        PairCase{"Constraint(==, Mul(2, ?x), Mul(2, ?y), List)", "Constraint(==, ?x, ?y, List)", true},
        PairCase{"Constraint(==, Mul(?x, ?z), Mul(?y, ?z), List)", "Constraint(==, ?x, ?y, List)", false},
        PairCase{"Constraint(<=, Mul(?x, 2), Mul(?y, 2), List)", "Constraint(<=, ?x, ?y, List)", false},
        // x * inf == y * inf holds for any positive x and y, and x * NaN == y * NaN for none.
        PairCase{"Constraint(==, Mul(?x, +inf), Mul(?y, +inf), List)", "Constraint(==, ?x, ?y, List)", false},
        PairCase{"Constraint(==, Mul(?x, +inf), Mul(?y, +inf), List)", "Constraint(==, ?x, ?y, List)", false,
                 "constr-cancel-mul-eq"},
        PairCase{"Constraint(==, Mul(?x, Add(+inf, -inf)), Mul(?y, Add(+inf, -inf)), List)",
                 "Constraint(==, ?x, ?y, List)", false, "constr-cancel-mul-eq"},
        PairCase{"Constraint(==, Mul(?x, 2), Mul(?y, 2), List)", "Constraint(==, ?x, ?y, List)", true,
                 "constr-cancel-mul-eq"},
        PairCase{"ComparisonExpr(==, ?x, ?x)", "true", true},
        PairCase{"ComparisonExpr(<, ?x, ?x)", "false", true},
        PairCase{"ComparisonExpr(!=, ?x, ?x)", "false", false},
        PairCase{"ComparisonExpr(!=, ?x, ?x)", "true", false},
        PairCase{"Not(ComparisonExpr(<=, ?x, ?y))", "ComparisonExpr(<, ?y, ?x)", true},
        PairCase{"ComparisonExpr(<, Add(?x, ?z), Add(?y, ?z))", "ComparisonExpr(<, ?x, ?y)", true},
        // x + inf == y + inf holds for all x and y, x == y does not; x + inf == inf
        // holds for every x, x == inf + -inf for none.
        PairCase{"Constraint(==, Add(?x, +inf), Add(?y, +inf), List)", "Constraint(==, ?x, ?y, List)", false,
                 "constr-cancel-add"},
        PairCase{"Constraint(==, Add(?x, ?z), Add(?y, ?z), List)", "Constraint(==, ?x, ?y, List)", true,
                 "constr-cancel-add"},
        PairCase{"ComparisonExpr(==, Add(?x, -inf), Add(?y, -inf))", "ComparisonExpr(==, ?x, ?y)", false,
                 "comp-cancel"},
        PairCase{"Constraint(==, Add(?x, +inf), +inf, List)", "Constraint(==, ?x, Add(+inf, Neg(+inf)), List)", false,
                 "constr-trans"},
        PairCase{"Constraint(==, Add(?x, ?y), ?z, List)", "Constraint(==, ?x, Add(?z, Neg(?y)), List)", true,
                 "constr-trans"},
        PairCase{"ComparisonExpr(<=, Add(?x, +inf), +inf)", "ComparisonExpr(<=, ?x, Add(+inf, Neg(+inf)))", false,
                 "comp-trans"}));

// Addition, negation and multiplication.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, Pairs,
    ::testing::Values(
        PairCase{"Add(?x, ?y)", "Add(?y, ?x)", true},
        PairCase{"Mul(?x, ?y)", "Mul(?y, ?x)", true},
        PairCase{"Add(Add(?x, ?y), ?z)", "Add(?z, Add(?y, ?x))", true},
        PairCase{"Mul(Mul(?x, ?y), ?z)", "Mul(?x, Mul(?z, ?y))", true},
        PairCase{"Add(0, ?x)", "?x", true},
        PairCase{"Mul(?x, 1)", "?x", true},
        PairCase{"Add(?x, Neg(?x))", "0", true},
        PairCase{"Add(Neg(?x), ?x)", "0", true},
        PairCase{"Add(?x, Neg(?y))", "0", false},
        PairCase{"Mul(?x, 0)", "0", true},
        PairCase{"Neg(Neg(?x))", "?x", true},
        PairCase{"Neg(?x)", "Mul(?x, -1)", true},
        PairCase{"Add(Neg(?x), Neg(?y))", "Neg(Add(?x, ?y))", true},
        PairCase{"Mul(?x, Add(?y, ?z))", "Add(Mul(?x, ?y), Mul(?x, ?z))", true},
        PairCase{"Add(Mul(?x, ?z), Mul(?y, ?z))", "Mul(Add(?x, ?y), ?z)", true},
        PairCase{"Add(?x, ?x)", "Mul(2, ?x)", true},
        PairCase{"Mul(?x, ?x)", "Pow(?x, 2)", true},
        PairCase{"Add(?x, ?y)", "Mul(2, ?x)", false},
        // inf + -inf and inf * 0 are NaN, not 0.
        PairCase{"Add(+inf, Neg(+inf))", "0", false},
        PairCase{"Add(+inf, Neg(+inf))", "0", false, "add-neg-cancel"},
        PairCase{"Add(Neg(-inf), -inf)", "0", false, "add-neg-cancel-r"},
        PairCase{"Add(?x, Neg(?x))", "0", true, "add-neg-cancel"},
        PairCase{"Mul(+inf, 0)", "0", false},
        PairCase{"Mul(-inf, 0)", "0", false, "mul-zero-r"},
        PairCase{"Mul(0, Add(+inf, -inf))", "0", false, "mul-zero-l"},
        PairCase{"Mul(0, ?x)", "0", true, "mul-zero-l"},
        // (x + 0) * inf is x * inf, x * inf + 0 * inf is NaN.
        PairCase{"Mul(Add(?x, 0), +inf)", "Add(Mul(?x, +inf), Mul(0, +inf))", false, "mul-add-r"},
        PairCase{"Mul(-inf, Add(?x, 0))", "Add(Mul(-inf, ?x), Mul(-inf, 0))", false, "mul-add-l"},
        PairCase{"Add(Mul(+inf, ?x), Mul(+inf, 0))", "Mul(+inf, Add(?x, 0))", false, "mul-add-rev"},
        PairCase{"Add(Mul(2, ?x), Mul(2, ?y))", "Mul(2, Add(?x, ?y))", true, "mul-add-rev"},
        // Classes whose constants differ never join, whatever law the rule states:
        // 10^400 overflows, so 10^400 * 10^-400 is NaN, not 10^0.
        PairCase{"Mul(Pow(10, 400), Pow(10, -400))", "Pow(10, Add(400, -400))", false, "pow-add-rev"},
        PairCase{"Mul(Pow(10, 400), Pow(10, -400))", "1", false},
        PairCase{"Pow(2, Mul(0, +inf))", "Pow(Pow(2, 0), +inf)", false, "pow-assoc-rev"}));

// Reciprocals, sums and products over an index, powers.
INSTANTIATE_TEST_SUITE_P(
    RecipSumPow, Pairs,
    ::testing::Values(
        PairCase{"Recip(?x)", "Pow(?x, -1)", true},
        PairCase{"Mul(?x, Recip(?x))", "1", false},
        PairCase{"Recip(Recip(?x))", "?x", false},
        PairCase{"Recip(Mul(2, -3))", "Mul(Recip(2), Recip(-3))", true},
        // inf * (1 / inf) is NaN, not 1.
        PairCase{"Mul(+inf, Recip(+inf))", "1", false},
        PairCase{"Mul(+inf, Recip(+inf))", "1", false, "recip-cancel"},
        PairCase{"Mul(Recip(-inf), -inf)", "1", false},
        PairCase{"Mul(Sum(List(?i), Nothing, ?x), ?y)", "Sum(List(?i), Nothing, Mul(?y, ?x))", true},
        PairCase{"Sum(List(?i), Nothing, Mul(?j, ?x))", "Mul(?j, Sum(List(?i), Nothing, ?x))", true},
        // A factor that mentions the sum's own index cannot leave or enter it.
        PairCase{"Sum(List(?i), Nothing, Mul(?i, ?x))", "Mul(?i, Sum(List(?i), Nothing, ?x))", false},
        PairCase{"Sum(List(?i), Nothing, Mul(?i, ?x))", "Mul(?i, Sum(List(?i), Nothing, ?x))", false,
                 "mul-sum-rev"},
        PairCase{"Mul(Add(?i, 1), Sum(List(?i), Nothing, ?x))", "Sum(List(?i), Nothing, Mul(Add(?i, 1), ?x))",
                 false, "mul-sum"},
        PairCase{"Mul(?j, Sum(List(?i), Nothing, ?x))", "Sum(List(?i), Nothing, Mul(?j, ?x))", true, "mul-sum"},
        PairCase{"Sum(List(?i), ComparisonExpr(!=, ?i, 1), 0)", "0", true},
        PairCase{"Prod(List(?i), Nothing, 1)", "1", true},
        PairCase{"Pow(Prod(List(?i), Nothing, ?x), 2)", "Prod(List(?i), Nothing, Pow(?x, 2))", true},
        PairCase{"Pow(?x, 1)", "?x", true},
        PairCase{"Pow(1, ?x)", "1", true},
        PairCase{"Pow(0, ?x)", "0", false},
        PairCase{"Pow(?x, 0)", "1", false},
        PairCase{"Pow(2, Add(?x, ?y))", "Mul(Pow(2, ?x), Pow(2, ?y))", true},
        PairCase{"Pow(-2, Add(?x, ?y))", "Mul(Pow(-2, ?x), Pow(-2, ?y))", false},
        PairCase{"Pow(Pow(2, ?x), ?y)", "Pow(2, Mul(?x, ?y))", true}));

// Absolute value, rounding, minimum and maximum.
INSTANTIATE_TEST_SUITE_P(
    AbsRoundMinMax, Pairs,
    ::testing::Values(
        PairCase{"Abs(Abs(?x))", "Abs(?x)", true},
        PairCase{"Abs(Neg(Abs(?x)))", "Abs(?x)", true},
        PairCase{"Abs(?x)", "?x", false},
        PairCase{"Ceil(Ceil(Ceil(?x)))", "Ceil(?x)", true},
        PairCase{"Floor(Floor(?x))", "Floor(?x)", true},
        PairCase{"Ceil(Floor(?x))", "Floor(?x)", false},
        PairCase{"Min(?x, ?x)", "?x", true},
        PairCase{"Min(?x, ?y)", "?x", false},
        PairCase{"Min(?x, +inf)", "?x", true},
        PairCase{"Min(-inf, ?x)", "-inf", false},
        PairCase{"Max(?x, -inf)", "?x", true},
        PairCase{"Max(+inf, ?x)", "+inf", false},
        PairCase{"Min(Max(?x, ?y), ?x)", "?x", true},
        PairCase{"Min(?x, Max(?y, ?z))", "Max(Min(?x, ?y), Min(?x, ?z))", true},
        PairCase{"Min(Min(?x, ?y), ?z)", "Min(?z, Min(?y, ?x))", true}));

// Logical connectives.
INSTANTIATE_TEST_SUITE_P(
    Logic, Pairs,
    ::testing::Values(
        PairCase{"And(?p, ?p)", "?p", true},
        PairCase{"Or(false, ?p)", "?p", true},
        PairCase{"And(?p, false)", "false", true},
        PairCase{"Or(?p, true)", "true", true},
        PairCase{"Xor(?p, ?p)", "false", true},
        PairCase{"Xor(false, ?p)", "?p", true},
        PairCase{"Xor(?p, true)", "Not(?p)", false},
        PairCase{"Or(Not(?p), ?p)", "true", true},
        PairCase{"And(?p, Not(?p))", "false", true},
        PairCase{"Or(?p, Not(?q))", "true", false},
        PairCase{"Not(Not(?p))", "?p", true},
        PairCase{"Not(And(?p, ?q))", "Or(Not(?p), Not(?q))", true},
        PairCase{"Not(Or(?p, ?q))", "And(Not(?p), Not(?q))", true},
        PairCase{"And(?p, Or(?p, ?q))", "?p", true},
        PairCase{"Or(?p, And(?q, ?r))", "And(Or(?p, ?q), Or(?p, ?r))", true},
        PairCase{"Xor(?p, Xor(?q, ?r))", "Xor(Xor(?p, ?q), ?r)", true},
        PairCase{"And(And(?p, ?q), ?r)", "And(?r, And(?q, ?p))", true}));

}  // namespace
}  // namespace tarvolin::hints
