/*
 * Tests for building decision variables and for the rules they enforce. Binary variables get fixed
 * bounds of 0 and 1. Bounded kinds accept only bounds whose rank is zero or the variable's ndim.
 * Decision variables are refused inside shapes and bounds, both at creation and when a built
 * record is re-checked. Other tests cover placeholder and subscript bounds, division with a
 * variable as dividend or divisor, and conversion of scalar variables. Two helpers build shapes
 * and bounds of a chosen rank, so that the table cases can name ranks as plain numbers.
 */
#include "model/decision_var.h"

#include "model/debug_text.h"
#include "operand_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// Every axis is the same scalar placeholder N, so the shape's rank is just n, and n = 0 gives an
// empty shape, which is a scalar variable.
std::vector<Expression> shape_of_ndim(std::size_t n) {
  return std::vector<Expression>(n, Expression(placeholder("N")));
}

// A bound of the given rank: a literal for 0, else a placeholder of that ndim.
DecisionVarBound bound_of_rank(std::uint64_t rank) {
  // For rank 2 this yields placeholder u with ndim 2. The literal branch gives the scalar bound
  // that every variable must accept.
  return rank == 0 ? bound_from_expression(lit(0)) : bound_from_placeholder(placeholder("u", rank));
}

// With no shape, description or latex given, the variable has an empty shape and None texts, and
// its bounds are fixed to the integer literals 0 and 1.
TEST(BinaryVar, FixedBoundsAndEmptyShape) {
  DecisionVar x = unwrap(make_binary_var("x", std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(debug_text(x),
            "DecisionVar { name: \"x\", shape: [], kind: Binary, lower_bound: "
            "Expression(NumberLit(PyNumberLit { value: Integer(0) })), upper_bound: "
            "Expression(NumberLit(PyNumberLit { value: Integer(1) })), description: None, "
            "custom_latex: None }");
}

// A bound passes when its rank is 0 or equals the shape's ndim. For example, Continuous with ndim
// 1 and upper rank 2 fails because 2 is neither 0 nor 1, while SemiContinuous with ndim 3 and both
// ranks 3 passes.
TEST(BoundedVar, RankOfEachBoundIsZeroOrTheVariablesNdim) {
  struct Case {
    DecisionVarKind kind;
    std::size_t ndim;
    std::uint64_t lower_rank, upper_rank;
    // The exact message is expected, including the article and kind wording for each variable
    // kind.
    const char* error;  // nullptr: accepted
  };
  // The Integer case with ndim 0 and lower rank 1 shows that a scalar variable accepts only rank-0
  // bounds, since zero and ndim then coincide.
  const Case cases[] = {
      {DecisionVarKind::Continuous, 1, 0, 1, nullptr},
      {DecisionVarKind::Integer, 2, 2, 0, nullptr},
      {DecisionVarKind::SemiContinuous, 3, 3, 3, nullptr},
      {DecisionVarKind::Continuous, 1, 0, 2,
       "the number of dimensions of a upper bound (= 2) must be equal to zero or the number of a "
       "continuous variable (= 1)"},
      {DecisionVarKind::Integer, 0, 1, 0,
       "the number of dimensions of a lower bound (= 1) must be equal to zero or the number of an "
       "integer variable (= 0)"},
      {DecisionVarKind::Integer, 1, 0, 2,
       "the number of dimensions of a upper bound (= 2) must be equal to zero or the number of an "
       "integer variable (= 1)"},
      {DecisionVarKind::Continuous, 1, 2, 0,
       "the number of dimensions of a lower bound (= 2) must be equal to zero or the number of a "
       "continuous variable (= 1)"},
      {DecisionVarKind::SemiInteger, 1, 2, 0,
       "the number of dimensions of a lower bound (= 2) must be equal to zero or the number of a "
       "semi-integer variable (= 1)"},
      {DecisionVarKind::SemiInteger, 1, 0, 2,
       "the number of dimensions of a upper bound (= 2) must be equal to zero or the number of a "
       "semi-integer integer variable (= 1)"},
      {DecisionVarKind::SemiContinuous, 1, 2, 0,
       "the number of dimensions of a lower bound (= 2) must be equal to zero or the number of a "
       "semi-continuous variable (= 1)"},
      {DecisionVarKind::SemiContinuous, 1, 0, 2,
       "the number of dimensions of a upper bound (= 2) must be equal to zero or the number of a "
       "semi-continuous variable (= 1)"},
      // Both wrong: the lower bound is reported.
      {DecisionVarKind::Integer, 1, 3, 2,
       "the number of dimensions of a lower bound (= 3) must be equal to zero or the number of an "
       "integer variable (= 1)"},
  };
  for (const Case& c : cases) {
    // The trace labels each loop iteration with its expected message, so a failure points to its
    // table row.
    SCOPED_TRACE(c.error ? c.error : "accepted");
    auto r = make_bounded_var(c.kind, "x", shape_of_ndim(c.ndim), bound_of_rank(c.lower_rank),
                              bound_of_rank(c.upper_rank), std::nullopt, std::nullopt);
    if (c.error) {
      expect_error(r, ErrorKind::ModelingError, c.error);
    } else {
      // ASSERT ends the test before r is dereferenced when construction failed, and it prints the
      // error message.
      ASSERT_TRUE(r.ok()) << r.error().message;
      EXPECT_EQ(r->kind, c.kind);
      EXPECT_EQ(r->shape.size(), c.ndim);
    }
  }
}

// The lambda builds a variable of the given kind with the literal bounds 0 and 1.5. A nullopt
// shape becomes an empty shape, "X" goes to custom_latex and "d" goes to description.
TEST(BoundedVar, KeepsKindAndTexts) {
  auto make = [](DecisionVarKind kind) {
    return unwrap(make_bounded_var(kind, "x", std::nullopt, bound_from_expression(lit(0)),
                                   bound_from_expression(flt(1.5)), "X", "d"));
  };
  EXPECT_EQ(make(DecisionVarKind::Integer).kind, DecisionVarKind::Integer);
  EXPECT_EQ(make(DecisionVarKind::Continuous).kind, DecisionVarKind::Continuous);
  EXPECT_EQ(make(DecisionVarKind::SemiInteger).kind, DecisionVarKind::SemiInteger);
  DecisionVar v = make(DecisionVarKind::SemiContinuous);
  EXPECT_EQ(v.kind, DecisionVarKind::SemiContinuous);
  EXPECT_TRUE(v.shape.empty());
  EXPECT_EQ(v.custom_latex, "X");
  EXPECT_EQ(v.description, "d");
}

// A variable is refused even when nested, as in N + y in a shape or y + 1 in an upper bound. Bound
// messages name the side and the variable's name.
TEST(BoundedVar, RefusesDecisionVariablesInShapeAndBounds) {
  Expression y = Expression(binary("y"));
  expect_error(make_binary_var("x", std::vector<Expression>{add(placeholder("N"), y)},
                               std::nullopt, std::nullopt),
               ErrorKind::ModelingError, "DecisionVar is not allowed in dimension");
  expect_error(make_bounded_var(DecisionVarKind::Integer, "x", std::vector<Expression>{y},
                                bound_from_expression(lit(0)), bound_from_expression(lit(1)),
                                std::nullopt, std::nullopt),
               ErrorKind::ModelingError, "DecisionVar is not allowed in dimension");
  expect_error(make_bounded_var(DecisionVarKind::Integer, "x", std::nullopt,
                                bound_from_expression(y), bound_from_expression(lit(1)),
                                std::nullopt, std::nullopt),
               ErrorKind::ModelingError,
               "the lower bound of the decision variable 'x' contains a decision variable");
  expect_error(make_bounded_var(DecisionVarKind::Continuous, "x", std::nullopt,
                                bound_from_expression(lit(0)), bound_from_expression(add(y, lit(1))),
                                std::nullopt, std::nullopt),
               ErrorKind::ModelingError,
               "the upper bound of the decision variable 'x' contains a decision variable");
  // The same checks for a record that a decoder built without them.
  DecisionVar decoded = make_unchecked_var(DecisionVarKind::Integer, "x", {},
                                           bound_from_expression(lit(0)), bound_from_expression(y));
  // check_decision_var runs the same bound checks on a record that was built without them, and it
  // reports the upper bound that holds y.
  expect_error(check_decision_var(decoded), ErrorKind::ModelingError,
               "the upper bound of the decision variable 'x' contains a decision variable");
  // A shape made only of placeholders passes the re-check.
  EXPECT_TRUE(check_decision_var(binary("b", shape_of_ndim(2))).ok());
}

TEST(Bounds, PlaceholderAndSubscriptForms) {
  // A scalar placeholder is an expression bound, usable for any ndim.
  DecisionVarBound scalar = bound_from_placeholder(placeholder("u"));
  EXPECT_EQ(scalar.v.index(), 0u);
  // Rank 0 is why this bound is accepted next to a shape of ndim 2.
  EXPECT_EQ(bound_rank(scalar), 0u);
  EXPECT_TRUE(make_bounded_var(DecisionVarKind::Continuous, "x", shape_of_ndim(2), scalar,
                               bound_from_expression(lit(9)), std::nullopt, std::nullopt)
                  .ok());

  // p[i] with p of ndim 3 is a subscript bound of rank 2.
  PySubscript pi = unwrap(subscript_placeholder(placeholder("p", 3), {Expression(range_element("i"))}));
  // Subscripting takes one axis off p, so the bound has rank 3 - 1 = 2, which matches the ndim-2
  // shape below.
  DecisionVarBound sub_bound = unwrap(bound_from_subscript(pi));
  EXPECT_EQ(bound_rank(sub_bound), 2u);
  EXPECT_TRUE(make_bounded_var(DecisionVarKind::Integer, "x", shape_of_ndim(2),
                               bound_from_expression(lit(0)), sub_bound, std::nullopt, std::nullopt)
                  .ok());

  // Subscripting a placeholder of ndim 1 once leaves rank 0. A subscript bound must keep at least
  // one dimension, so this one is refused.
  PySubscript scalar_sub = unwrap(subscript_placeholder(placeholder("p", 1), {lit(0)}));
  expect_error(bound_from_subscript(scalar_sub), ErrorKind::ModelingError,
               "the subscripted variable is a scalar");
  // Here the subscript's base is an element over q, not a placeholder, so it is refused whatever
  // its rank.
  PySubscript element_sub = unwrap(make_subscript(
      unwrap(subscripted_variable_from_element(element_over("e", placeholder("q", 3)))), {lit(0)}));
  expect_error(bound_from_subscript(element_sub), ErrorKind::ModelingError,
               "only a subscripted placeholder can be used as the bound of a decision variable");
  // The fallback conversion error is a fixed ModelingError with a constant message.
  EXPECT_EQ(bound_conversion_error().message,
            "the input object is not used as the bound of a decision variable");
  EXPECT_EQ(bound_conversion_error().kind, ErrorKind::ModelingError);
}

TEST(Division, DivisorChecks) {
  DecisionVar x = binary("x");
  PyPlaceholder p = placeholder("p");
  DecisionVar y = unwrap(make_bounded_var(DecisionVarKind::Integer, "y", std::nullopt,
                                          bound_from_expression(lit(0)),
                                          bound_from_expression(lit(5)), std::nullopt,
                                          std::nullopt));

  // Dividing by a placeholder is rewritten as a multiplication by the divisor raised to -1.
  Expression quotient = unwrap(check_division_divisor(x, Expression(p)));
  EXPECT_EQ(quotient, mul(Expression(x), unwrap(pow(Expression(p), lit(-1)))));

  // The divisor is rendered in the message as "p + y", and the variable's class and name appear in
  // quotes.
  expect_error(check_division_divisor(x, add(Expression(p), Expression(y))),
               ErrorKind::ModelingError,
               "Cannot divide a BinaryVar named \"x\" by a decision variable or an expression "
               "containing a decision variable (right = p + y).");
  // A literal zero divisor gives a ZeroDivisionError, not a ModelingError.
  expect_error(check_division_divisor(x, lit(0)), ErrorKind::ZeroDivisionError,
               "division by zero");
  // A variable with a shape is refused before the divisor is looked at.
  expect_error(check_division_divisor(binary("z", shape_of_ndim(2)), Expression(y)),
               ErrorKind::ModelingError,
               "the dimensionality of the BinaryVar { name: z } must be zero, but is actually 2");

  // This check returns a plain Error, not a result, for a decision variable in divisor position.
  // Its message quotes the dividend.
  Error refusal = check_decision_var_divisor(y, lit(2));
  EXPECT_EQ(refusal.kind, ErrorKind::ModelingError);
  EXPECT_EQ(refusal.message, "Cannot use a IntegerVar named \"y\" as a divisor (dividend = 2).");
}

// Only variables of dimensionality zero convert. The message gives the class name and the actual
// ndim.
TEST(TryFromDecisionVar, OnlyScalars) {
  EXPECT_TRUE(try_from_decision_var(binary("x")).ok());
  DecisionVar x = unwrap(make_bounded_var(DecisionVarKind::Integer, "x", shape_of_ndim(1),
                                          bound_from_expression(lit(0)),
                                          bound_from_expression(lit(1)), std::nullopt,
                                          std::nullopt));
  expect_error(try_from_decision_var(x), ErrorKind::ModelingError,
               "the dimensionality of the IntegerVar { name: x } must be zero, but is actually 1");
  // Class names follow the pattern KindVar, the same form that appears as BinaryVar and IntegerVar
  // in the messages above.
  EXPECT_EQ(decision_var_class_name(DecisionVarKind::SemiContinuous), "SemiContinuousVar");
}

}  // namespace
}  // namespace tarvolin
