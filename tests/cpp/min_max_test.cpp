/*
 * Checks make_min_max, which turns a kind and a list of terms into a CommutativeOp node or an
 * error. The first test runs the same checks for Min and Max. It expects the terms back in the
 * given order, with nothing merged, flattened or dropped, and no custom LaTeX set. The second test
 * feeds a table of term lists to make_min_max with Max. It expects a ModelingError naming the
 * index of the first term that holds a decision variable anywhere inside it, or success when every
 * term is data only.
 */
#include "model/min_max.h"

#include "model/builders.h"
#include "model/reduction.h"
#include "operand_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// One row of the refusal table; the label goes to SCOPED_TRACE so a failing row is named in the
// output.
struct MinMaxCase {
  const char* label;
  std::vector<Expression> terms;
  const char* error;  // null when the node is built
};

class MinMax : public ::testing::Test {
 protected:
  PyPlaceholder a = placeholder("a");
  PyPlaceholder b = placeholder("b");
  PyPlaceholder arr = placeholder("arr", 1);
  DecisionVar x = binary("x");
  // z has shape {4}, so it can be subscripted by i; arr has ndim 1, so arr[i] is plain data with
  // no variable in it.
  DecisionVar z = binary("z", {lit(4)});
  PyElement i = range_element("i");
};

TEST_F(MinMax, KeepsTermsAsGiven) {
  for (CommutativeOpKind kind : {CommutativeOpKind::Min, CommutativeOpKind::Max}) {
    // The repeated lit(1) is kept: the node neither sorts nor removes duplicate terms.
    std::vector<Expression> terms = {lit(1), Expression(a), lit(1), flt(2.5)};
    CommutativeOp node = unwrap(make_min_max(kind, terms));
    EXPECT_EQ(node.kind, kind);
    EXPECT_EQ(node.terms, terms);
    EXPECT_FALSE(node.custom_latex.has_value());

    CommutativeOp inner = unwrap(make_min_max(kind, {Expression(a), Expression(b)}));
    // The inner node stays a single term, since nested min/max is not flattened, so the outer node
    // keeps exactly two terms.
    CommutativeOp nested = unwrap(make_min_max(kind, {Expression(inner), Expression(b)}));
    ASSERT_EQ(nested.terms.size(), 2u);
    EXPECT_EQ(nested.terms[0], Expression(inner));

    // An empty term list is accepted and yields a node with no terms.
    EXPECT_TRUE(unwrap(make_min_max(kind, {})).terms.empty());
  }
}

TEST_F(MinMax, RefusesTheFirstTermWithADecisionVariable) {
  // Only the first offending index is reported, as the row with x twice shows. A variable counts
  // even when it is wrapped in a sum, a subscript or a reduction body.
  const MinMaxCase cases[] = {
      {"variable first", {Expression(x)}, "the 0-th term contains a decision variable"},
      {"variable second", {Expression(a), Expression(x)},
       "the 1-th term contains a decision variable"},
      {"inside a sum", {Expression(a), Expression(b), add(Expression(x), lit(1))},
       "the 2-th term contains a decision variable"},
      {"only the first reported", {Expression(x), Expression(x)},
       "the 0-th term contains a decision variable"},
      {"subscripted variable", {Expression(a), sub_of(z, {Expression(i)})},
       "the 1-th term contains a decision variable"},
      {"reduction over a variable",
       {Expression(unwrap(make_reduction(ReductionOpKind::Sum, i, std::nullopt,
                                         sub_of(z, {Expression(i)})))),
        Expression(a)},
       "the 0-th term contains a decision variable"},
      {"data only", {Expression(a), sub_of(arr, {Expression(i)})}, nullptr},
  };
  for (const MinMaxCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto result = make_min_max(CommutativeOpKind::Max, c.terms);
    if (c.error == nullptr) {
      EXPECT_TRUE(result.ok());
    } else {
      expect_error(result, ErrorKind::ModelingError, c.error);
    }
  }
}

}  // namespace
}  // namespace tarvolin
