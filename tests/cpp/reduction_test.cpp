/*
 * Checks the builders of sum and product reductions. make_reduction joins an index element, an
 * optional condition and an operand into one ReductionOp, and refuses a condition that contains a
 * decision variable. reduction_from_index_items turns a list of index items into reductions nested
 * with the first item outermost. It refuses an empty list, more than kMaxReductionIndexItems
 * items, and any item whose condition holds a decision variable.
 */
#include "model/reduction.h"

#include "operand_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// Shared operands: two range elements, placeholders subscripted below with one index (a) and two
// indices (p), a binary variable x shaped [10], and a scalar binary variable y.
class Reductions : public ::testing::Test {
 protected:
  PyElement i = range_element("i");
  PyElement j = range_element("j");
  PyPlaceholder a = placeholder("a", 1);
  PyPlaceholder p = placeholder("p", 2);
  DecisionVar x = binary("x", {lit(10)});
  DecisionVar y = binary("y");
};

TEST_F(Reductions, MakeReductionHoldsItsParts) {
  ReductionOp sum = unwrap(make_reduction(ReductionOpKind::Sum, i, std::nullopt,
                                          sub_of(x, {Expression(i)})));
  EXPECT_EQ(sum.kind, ReductionOpKind::Sum);
  EXPECT_EQ(sum.index, i);
  EXPECT_FALSE(sum.condition.has_value());
  EXPECT_EQ(*sum.operand, sub_of(x, {Expression(i)}));
  EXPECT_FALSE(sum.custom_latex.has_value());

  ConditionalExpr filter = cmp(ComparisonOpKind::NotEqual, Expression(i), lit(0));
  ReductionOp prod = unwrap(make_reduction(ReductionOpKind::Prod, i, filter, Expression(y)));
  EXPECT_EQ(prod.kind, ReductionOpKind::Prod);
  EXPECT_EQ(prod.condition, filter);
}

// The check looks inside subscripts too, so x[i] in the condition is refused, while the data a[i]
// is accepted.
TEST_F(Reductions, ConditionMustNotHoldDecisionVariables) {
  ConditionalExpr on_variable =
      cmp(ComparisonOpKind::GreaterThanEqual, sub_of(x, {Expression(i)}), lit(1));
  expect_error(make_reduction(ReductionOpKind::Sum, i, on_variable, Expression(y)),
               ErrorKind::ModelingError, "the condition expression contains a decision variable");
  ConditionalExpr on_data = cmp(ComparisonOpKind::GreaterThanEqual, sub_of(a, {Expression(i)}), lit(1));
  EXPECT_TRUE(make_reduction(ReductionOpKind::Sum, i, on_data, sub_of(x, {Expression(i)})).ok());
}

// A list of two items must equal a sum over i whose operand is the sum over j filtered by j != i.
// The condition stays with the item it was given to. A single item gives one plain reduction with
// no nesting.
TEST_F(Reductions, IndexItemsNestFirstOutermost) {
  ConditionalExpr j_ne_i = cmp(ComparisonOpKind::NotEqual, Expression(j), Expression(i));
  Expression operand = sub_of(p, {Expression(i), Expression(j)});
  ReductionOp nest = unwrap(reduction_from_index_items(
      ReductionOpKind::Sum, {IndexItem{i, std::nullopt}, IndexItem{j, j_ne_i}}, operand));

  ReductionOp inner = unwrap(make_reduction(ReductionOpKind::Sum, j, j_ne_i, operand));
  ReductionOp outer = unwrap(make_reduction(ReductionOpKind::Sum, i, std::nullopt, Expression(inner)));
  EXPECT_EQ(Expression(nest), Expression(outer));

  ReductionOp single = unwrap(reduction_from_index_items(ReductionOpKind::Prod,
                                                         {IndexItem{i, std::nullopt}}, operand));
  EXPECT_EQ(Expression(single),
            Expression(unwrap(make_reduction(ReductionOpKind::Prod, i, std::nullopt, operand))));
}

TEST_F(Reductions, IndexItemsFailures) {
  expect_error(reduction_from_index_items(ReductionOpKind::Sum, {}, Expression(y)),
               ErrorKind::ModelingError, "the index of a reduction must not be empty");
  // One item more than the limit is refused with a recursion error rather than a modeling error.
  std::vector<IndexItem> too_many(kMaxReductionIndexItems + 1, IndexItem{i, std::nullopt});
  expect_error(reduction_from_index_items(ReductionOpKind::Sum, too_many, Expression(y)),
               ErrorKind::RecursionError, "expression is nested too deeply to be processed");
  ConditionalExpr on_variable = cmp(ComparisonOpKind::LessThan, Expression(y), lit(1));
  expect_error(reduction_from_index_items(
                   ReductionOpKind::Sum,
                   {IndexItem{i, std::nullopt}, IndexItem{j, on_variable}}, Expression(y)),
               ErrorKind::ModelingError, "the condition expression contains a decision variable");
}

// Two index items are equal only when both their element and their condition match; a missing
// condition is not equal to a present one.
TEST_F(Reductions, ItemWithoutConditionEqualsPlainElement) {
  EXPECT_EQ((IndexItem{j, std::nullopt}), (IndexItem{j, std::nullopt}));
  EXPECT_FALSE((IndexItem{j, std::nullopt}) ==
               (IndexItem{j, cmp(ComparisonOpKind::Equal, Expression(j), lit(0))}));
  EXPECT_FALSE((IndexItem{j, std::nullopt}) == (IndexItem{i, std::nullopt}));
}

}  // namespace
}  // namespace tarvolin
