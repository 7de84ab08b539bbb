// Saturating a constraint with the whole rule table stays within the limits.
#include <gtest/gtest.h>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/convert.h"
#include "constraint_hints/rules.h"
#include "constraint_hints/saturate.h"
#include "model/reduction.h"
#include "model_fixtures.h"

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

}  // namespace
}  // namespace tarvolin::hints
