/*
 * Tests the degree analysis of expression trees built with fixture helpers. A table pairs each
 * tree with the expected results of is_linear, is_quadratic, is_higher_order and
 * is_dynamic_degree, and one loop checks all four predicates for every row. A second test reads
 * the fields of the DegreeInfo record from measure_degree directly: degree, max_degree,
 * non_polynomial and dynamic. A third test builds chains deep enough to trip the depth guard, then
 * one that stays under the limit and is measured in full.
 */
#include "analysis/degree.h"

#include <gtest/gtest.h>

#include "tree_fixtures.h"
#include "util/depth.h"

namespace tarvolin {
namespace {

using namespace fixtures;

// One row of the predicate table: a labelled tree and the answer expected from each of the four
// predicates. In every row below, at most one flag is true.
struct DegreeCase {
  const char* label;
  Expression node;
  bool linear;
  bool quadratic;
  bool higher;
  bool dynamic;
};

TEST(Degree, Predicates) {
  const Expression x = binary("x");
  const Expression y = binary("y");
  const Expression a = ph("a");
  const Expression n = ph("n");
  // This range runs from 0 to the placeholder N, so the number of factors in a product over it
  // depends on data. That is why "product over data range" is dynamic, while the literal 0..3
  // range of three gives a fixed degree of 3.
  const PyElement i = range_element("i", num(0), ph("N"));
  const DecisionVar xs = binary("x", {ph("N")});
  const DecisionVar ys = binary("y", {ph("N")});
  const Expression c_i = at(placeholder("c", 1), {i});
  const PyElement e = placeholder_element("e", placeholder("E", 1));
  const PyElement three = range_element("i", num(0), num(3));
  // x[i][j] kept as a subscript of a subscript measures 0.
  const PySubscript x_row = subscript(SubscriptedVariable{binary("x", {ph("N"), ph("N")})}, {i});
  const Expression x_nested = subscript(SubscriptedVariable{Box<PySubscript>(x_row)}, {num(0)});

  const std::vector<DegreeCase> cases = {
      {"decision variable", x, true, false, false, false},
      {"affine", add({mul({num(2), x}), num(3)}), true, false, false, false},
      {"sum of data times variable", sum(i, mul({c_i, at(xs, {i})})), true, false, false, false},
      {"product of two variables", mul({x, y}), false, true, false, false},
      {"square", pw(x, num(2)), false, true, false, false},
      {"integral float exponent", pw(x, flt(2.0)), false, true, false, false},
      {"sum of products", sum(i, mul({at(xs, {i}), at(ys, {i})})), false, true, false, false},
      {"product plus variable", add({mul({x, y}), x}), false, true, false, false},
      {"maximum", commutative(CommutativeOpKind::Max, {x, mul({x, y})}), false, true, false, false},
      {"cube", pw(x, num(3)), false, false, true, false},
      {"product over literal range", prod(three, at(xs, {three})), false, false, true, false},
      {"constant", add({a, num(1)}), false, false, false, false},
      {"number", num(1), false, false, false, false},
      {"float", flt(1.5), false, false, false, false},
      {"constant to a fractional power", pw(a, flt(0.5)), false, false, false, false},
      {"nested subscript", x_nested, false, false, false, false},
      // The degree predicates read the greatest degree met, not the root's.
      {"modulo over a square", md(pw(x, num(2)), a), false, true, false, false},
      // Data-dependent degrees.
      {"product over data range", prod(i, at(xs, {i})), false, false, false, true},
      {"product over placeholder set", prod(e, at(xs, {e})), false, false, false, true},
      {"placeholder exponent", pw(a, n), false, false, false, true},
      // A term's flags reach its parent.
      {"dynamic factor", mul({x, pw(a, n)}), false, false, false, true},
      {"sum with a product over a set", add({prod(e, at(xs, {e})), y}), false, false, false, true},
      // Fractional and negative powers of variables are no polynomials.
      {"square root", pw(x, flt(0.5)), false, false, false, false},
      {"root of a product", pw(mul({x, y}), flt(0.5)), false, false, false, false},
      {"reciprocal", pw(x, num(-1)), false, false, false, false},
      {"root inside a sum", add({pw(x, flt(0.5)), y}), false, false, false, false},
      {"root inside a product", mul({pw(x, flt(1.5)), y}), false, false, false, false},
  };
  // SCOPED_TRACE adds the row's label to any failure, so a failing expectation names its case.
  for (const DegreeCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(is_linear(c.node), c.linear);
    EXPECT_EQ(is_quadratic(c.node), c.quadratic);
    EXPECT_EQ(is_higher_order(c.node), c.higher);
    EXPECT_EQ(is_dynamic_degree(c.node), c.dynamic);
  }
}

TEST(Degree, Measures) {
  const Expression x = binary("x");
  const Expression y = binary("y");
  const DecisionVar xs = binary("x", {num(3)});
  const PyElement three = range_element("i", num(0), num(3));

  // x to the power 0.5 measures 0.5. The base x still counts toward max_degree as 1, and the
  // fractional exponent marks the result as non-polynomial.
  DegreeInfo root = measure_degree(pw(x, flt(0.5)));
  EXPECT_EQ(root.degree, 0.5);
  EXPECT_EQ(root.max_degree, 1.0);
  EXPECT_TRUE(root.non_polynomial);
  EXPECT_FALSE(root.dynamic);

  // The product over the literal range 0..3 multiplies three degree-1 entries of xs, so both
  // degree and max_degree come to 3.
  DegreeInfo cube = measure_degree(prod(three, at(xs, {three})));
  EXPECT_EQ(cube.degree, 3.0);
  EXPECT_EQ(cube.max_degree, 3.0);

  DegreeInfo constant = measure_degree(ph("a"));
  EXPECT_EQ(constant.degree, 0.0);
  EXPECT_EQ(constant.max_degree, 0.0);
  EXPECT_FALSE(constant.non_polynomial);

  // A modulo takes its right operand's degree.
  DegreeInfo modulo = measure_degree(md(pw(x, num(2)), ph("a")));
  // The right operand is the placeholder a, which has degree 0. max_degree keeps the 2 seen in x
  // squared on the left.
  EXPECT_EQ(modulo.degree, 0.0);
  EXPECT_EQ(modulo.max_degree, 2.0);

  // Terms' maximal degrees reach the parent: the sum of a fractional power of
  // a product and a variable has seen degree 2.
  DegreeInfo sum_info = measure_degree(add({pw(mul({x, y}), flt(0.25)), y}));
  // (x*y)^0.25 gives 2 × 0.25 = 0.5, in the same way that x^0.5 gives 0.5 above. The term y has
  // degree 1, so the sum's degree is the larger value, 1.
  EXPECT_EQ(sum_info.degree, 1.0);
  EXPECT_EQ(sum_info.max_degree, 2.0);
}

TEST(Degree, DeepTreesStopAtTheDepthLimit) {
  Expression deep = binary("x");
  // Each pass wraps the previous tree in another addition. 100000 levels go past the depth limit,
  // so measuring must throw DepthLimitError.
  for (int i = 0; i < 100000; ++i) deep = pair(CommutativeOpKind::Add, std::move(deep), num(1));
  EXPECT_THROW(measure_degree(deep), DepthLimitError);
  // The guard's counter is back at zero after the throw, so the unwinding released every level
  // that had been entered.
  EXPECT_EQ(DepthGuard::current(), 0u);

  Expression below = binary("x");
  for (int i = 0; i < 2500; ++i) below = pair(CommutativeOpKind::Mul, std::move(below), binary("y"));
  // 2500 nested products stay under the limit. The starting x contributes 1 and each of the 2500
  // multiplications by y adds 1, giving 2501.
  EXPECT_EQ(measure_degree(below).degree, 2501.0);
}

}  // namespace
}  // namespace tarvolin
