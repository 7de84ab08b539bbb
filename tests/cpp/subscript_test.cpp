/*
 * Exercises the subscript model: building subscripted variables and subscripts, merging a
 * subscript of a subscript into one node, turning slice keys into generated dummy elements,
 * reducing over those dummy indices, and taking array lengths along an axis. Each test builds
 * operands with the fixtures from operand_fixtures.h, unwraps successful Results and checks
 * failures with expect_error, which compares both the ErrorKind and the exact message text.
 * Dimensionality is tracked throughout: each subscript lowers ndim by the number of indices, and
 * several operations accept only results whose ndim is zero, or only ones whose ndim is still
 * positive. Slice attributes are read lazily through callables, so the order of those reads and
 * where they stop is checked too.
 */
#include "model/subscript.h"

#include "model/debug_text.h"
#include "model/reduction.h"
#include "operand_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// Every zero-dimensional operand is refused as a base, including a subscript that has used up its
// dimensions: p has ndim 1, so p[0] is left with ndim 0 and is treated like any other scalar.
TEST(SubscriptedVariable, RefusesScalars) {
  PySubscript p0 = unwrap(subscript_placeholder(placeholder("p", 1), {lit(0)}));
  // The expected message below names z as an IntegerVar with no dimensions, so it counts as a
  // scalar base.
  DecisionVar z = unwrap(make_bounded_var(DecisionVarKind::Integer, "z", std::nullopt,
                                          bound_from_expression(lit(0)),
                                          bound_from_expression(lit(1)), std::nullopt,
                                          std::nullopt));
  // Each Result is computed while the array is initialized; the loop only inspects the stored
  // outcomes.
  struct Case {
    Result<SubscriptedVariable> result;
    const char* error;
  };
  Case cases[] = {
      {subscripted_variable_from_placeholder(placeholder("a")),
       "the scalar `Placeholder { name: a }` is not subscriptable"},
      {subscripted_variable_from_element(range_element("i")),
       "the scalar `Element { name: i }` is not subscriptable"},
      {subscripted_variable_from_decision_var(z),
       "the scalar `IntegerVar { name: z }` is not subscriptable"},
      {subscripted_variable_from_subscript(p0), "the scalar `p[0]` is not subscriptable"},
  };
  // All four refusals are ModelingErrors; the message quotes the debug form of a placeholder,
  // element or variable, but the display form p[0] for a subscript.
  for (const Case& c : cases) expect_error(c.result, ErrorKind::ModelingError, c.error);

  // The positive counterpart: a placeholder with ndim 3 is accepted and reports all 3 dimensions.
  EXPECT_EQ(subscripted_variable_ndim(unwrap(subscripted_variable_from_placeholder(placeholder("p", 3)))), 3u);
}

// An empty list is refused, and so is a decision variable anywhere inside a subscript, even nested
// in y + 1; literals and placeholders pass.
TEST(CheckSubscripts, RefusesEmptyListAndDecisionVariables) {
  expect_error(check_subscripts({}), ErrorKind::ModelingError, "the number of subscripts is zero");
  expect_error(check_subscripts({Expression(range_element("i")), add(Expression(binary("y")), lit(1))}),
               ErrorKind::ModelingError, "a subscript contains a decision variable");
  EXPECT_TRUE(check_subscripts({lit(0), Expression(placeholder("N"))}).ok());
}

// Subscripting p[i] again with j yields the same node as p[i, j]. The variant index 0 shows the
// base is the placeholder itself rather than a nested subscript, and ndim goes from 2 to 1 to 0.
TEST(MakeSubscript, SubscriptOfSubscriptMergesIntoOneNode) {
  PyPlaceholder p = placeholder("p", 2);
  Expression i = Expression(range_element("i"));
  Expression j = Expression(range_element("j"));

  PySubscript pi = unwrap(subscript_placeholder(p, {i}));
  EXPECT_EQ(pi.ndim, 1u);
  pi.custom_latex = "p_i";  // dropped by the merge
  PySubscript pij = unwrap(make_subscript(unwrap(subscripted_variable_from_subscript(pi)), {j}));
  PySubscript direct = unwrap(subscript_placeholder(p, {i, j}));

  EXPECT_EQ(pij, direct);
  EXPECT_EQ(pij.variable.v.index(), 0u);
  EXPECT_EQ(pij.ndim, 0u);
  EXPECT_FALSE(pij.custom_latex.has_value());
  EXPECT_EQ(display_text(pij), "p[i, j]");
}

// The limit is the remaining ndim, not the base's: p has 2, so three indices fail; p[i] has 1
// left, so two more fail, since the merged count of 3 would exceed 2.
TEST(MakeSubscript, RefusesMoreSubscriptsThanDimensions) {
  PyPlaceholder p = placeholder("p", 2);
  Expression i = Expression(range_element("i"));
  expect_error(subscript_placeholder(p, {i, i, i}), ErrorKind::ModelingError,
               "the number of subscripts (= 3) is greater than the dimensionality of the variable "
               "`p` (= 2)");
  PySubscript pi = unwrap(subscript_placeholder(p, {i}));
  expect_error(make_subscript(unwrap(subscripted_variable_from_subscript(pi)), {i, i}),
               ErrorKind::ModelingError,
               "the number of subscripts (= 2) is greater than the dimensionality of the variable "
               "`p[i]` (= 1)");
}

// By-element subscripting equals subscripting with the element as an expression, but the element
// itself must be zero-dimensional: e over q (ndim 2) has ndim 1 and is refused.
TEST(MakeSubscript, ByElementAndOnDecisionVariables) {
  PyElement i = range_element("i");
  PyPlaceholder p = placeholder("p", 1);
  EXPECT_EQ(unwrap(subscript_placeholder_by_element(p, i)), unwrap(subscript_placeholder(p, {Expression(i)})));
  expect_error(subscript_placeholder_by_element(p, element_over("e", placeholder("q", 2))),
               ErrorKind::ModelingError,
               "the dimensionality of the Element { name: e } must be zero, but is actually 1");

  // x is 2-D, so one index leaves ndim 1 and the display shows only the index given.
  DecisionVar x = binary("x", {Expression(placeholder("N")), Expression(placeholder("M"))});
  PySubscript xi = unwrap(subscript_decision_var_by_element(x, i));
  EXPECT_EQ(xi.ndim, 1u);
  EXPECT_EQ(display_text(xi), "x[i]");
  expect_error(subscript_decision_var(binary("z"), {lit(0)}), ErrorKind::ModelingError,
               "the scalar `BinaryVar { name: z }` is not subscriptable");
  // A is scalar, yet the empty-list message wins over the scalar refusal, so the zero-count check
  // runs first.
  expect_error(subscript_placeholder(placeholder("a"), {}), ErrorKind::ModelingError,
               "the number of subscripts is zero");
}

// Converting back requires ndim zero: p has 3 dimensions and one index leaves 2.
TEST(TryFromSubscript, OnlyScalars) {
  PySubscript p0 = unwrap(subscript_placeholder(placeholder("p", 3), {lit(0)}));
  expect_error(try_from_subscript(p0), ErrorKind::ModelingError,
               "the dimensionality of the subscripted variable `p[0]` must be zero, but actually 2");
}

// ---------------------------------------------------------------- dummy indices

class DummyIndices : public ::testing::Test {
 protected:
  Expression N = Expression(placeholder("N"));
  Expression M = Expression(placeholder("M"));
  // x is a 2-D binary variable of shape (N, M), so a bare slice on axis 0 takes N as its stop and
  // one on axis 1 takes M.
  DecisionVar x = binary("x", {N, M});
  Expression j = Expression(range_element("j"));

  // Each omitted attribute stays absent rather than becoming a default value; subscript_items
  // supplies 0 for a missing start and the axis length for a missing stop.
  static KeyItem slice(std::optional<Expression> start = std::nullopt,
                       std::optional<Expression> stop = std::nullopt,
                       std::optional<Expression> step = std::nullopt) {
    return SliceItem::of(std::move(start), std::move(stop), std::move(step));
  }
  // Relies on Expression converting to KeyItem, so calls can mix plain expressions and slices as
  // in key({slice(), j}).
  std::vector<KeyItem> key(std::vector<KeyItem> items) { return items; }
};

// A bare slice becomes a fresh zero-dimensional element whose name, description and LaTeX all
// carry the variable name and the slot position, over the range [0, axis length). The dummy sits
// in the slot of the slice, and the display stays as the bare variable name.
TEST_F(DummyIndices, SliceBecomesElementOverItsRange) {
  DummyIndexedVar d = unwrap(subscript_items(x, key({slice(), j})));
  ASSERT_EQ(d.dummy_indices.size(), 1u);
  const PyElement& dummy = d.dummy_indices[0];
  EXPECT_EQ(dummy.name, "__dummy_x_0");
  EXPECT_EQ(dummy.ndim, 0u);
  EXPECT_EQ(dummy.description, "dummy index at 0 for x");
  EXPECT_EQ(dummy.custom_latex, "\\ast_{0}");
  // std::get<0> picks the range alternative of the element's set.
  EXPECT_EQ(fmt_range(std::get<0>(dummy.belong_to.v)), "[0..N)");
  ASSERT_EQ(d.subscripts.size(), 2u);
  EXPECT_EQ(d.subscripts[0], Expression(dummy));
  EXPECT_EQ(d.subscripts[1], j);
  EXPECT_EQ(d.variable, x);
  EXPECT_EQ(display_text(d), "x");

  // In slot 1 the name ends in _1 and the stop comes from the second shape entry, M.
  DummyIndexedVar second = unwrap(subscript_items(x, key({lit(0), slice()})));
  EXPECT_EQ(second.dummy_indices[0].name, "__dummy_x_1");
  EXPECT_EQ(fmt_range(std::get<0>(second.dummy_indices[0].belong_to.v)), "[0..M)");
}

// Start and stop enter the range unchanged: a negative start is not wrapped around, and only a
// missing stop falls back to the axis length.
TEST_F(DummyIndices, SliceBoundsAreTakenAsGiven) {
  struct Case {
    const char* name;
    KeyItem first;
    const char* range;
  };
  Case cases[] = {
      {"start given", slice(lit(1)), "[1..N)"},
      {"negative start", slice(lit(-1)), "[-1..N)"},
      {"both given", slice(lit(2), lit(5)), "[2..5)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // c is non-const, so the KeyItem can be moved into the key.
    DummyIndexedVar d = unwrap(subscript_items(x, key({std::move(c.first), j})));
    EXPECT_EQ(fmt_range(std::get<0>(d.dummy_indices[0].belong_to.v)), c.range);
  }
}

// Range checks fail with ValueError: equal ends, and a stop of -1 below the default start 0. Any
// step is refused, even 1, with the slot number in the message. Dimension and decision-variable
// checks fail with ModelingError.
TEST_F(DummyIndices, Failures) {
  struct Case {
    const char* name;
    DecisionVar variable;
    std::vector<KeyItem> items;
    ErrorKind kind;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty range", x, key({slice(lit(2), lit(2)), j}), ErrorKind::ValueError,
                   "`Range.start` (= 2) is equal to `Range.end` (= 2)"});
  cases.push_back({"negative stop", x, key({slice(std::nullopt, lit(-1)), j}),
                   ErrorKind::ValueError, "`Range.start` (= 0) is larger than `Range.end` (= -1)"});
  cases.push_back({"step 2", x, key({slice(std::nullopt, std::nullopt, lit(2)), j}),
                   ErrorKind::ModelingError,
                   "The 0-th subscript of the BinaryVar named 'x' uses a slice with a step `2`. "
                   "However, the slice with a step is not supported."});
  cases.push_back({"step 1", x, key({j, slice(std::nullopt, std::nullopt, lit(1))}),
                   ErrorKind::ModelingError,
                   "The 1-th subscript of the BinaryVar named 'x' uses a slice with a step `1`. "
                   "However, the slice with a step is not supported."});
  cases.push_back({"too many slices", x, key({slice(), slice(), slice()}),
                   ErrorKind::ModelingError,
                   "the number of subscripts (= 3) is greater than the dimensionality of the "
                   "variable `x` (= 2)"});
  // With no stop given and no axis 0 to supply one, the count error comes from subscript_items
  // itself; a scalar slice with an explicit stop is accepted, as
  // SumRefusesKeysThatDoNotFitTheVariable shows.
  cases.push_back({"scalar variable", binary("z"), key({slice()}), ErrorKind::ModelingError,
                   "the number of subscripts (= 1) is greater than the dimensionality of the "
                   "variable `z` (= 0)"});
  cases.push_back({"variable in subscript", x, key({slice(), Expression(binary("y"))}),
                   ErrorKind::ModelingError, "a subscript contains a decision variable"});
  cases.push_back({"variable as stop", x, key({slice(std::nullopt, Expression(binary("y")))}),
                   ErrorKind::ModelingError, "the upper bound contains a decision variable"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error(subscript_items(c.variable, std::move(c.items)), c.kind, c.error);
  }
}

TEST_F(DummyIndices, AttributesAreReadInOrderAndStopAtTheFirstError) {
  std::vector<std::string> reads;
  // Returns a callable that logs its attribute name and then yields the canned Result, so each
  // SliceItem records which of its start, stop and step were actually read.
  auto reader = [&reads](const char* name, Result<std::optional<Expression>> value) {
    return [&reads, name, value]() {
      reads.push_back(name);
      return value;
    };
  };
  auto none = Result<std::optional<Expression>>(std::optional<Expression>());
  auto bad = Result<std::optional<Expression>>(Error::type("failed to convert into expression."));

  // A bad start ends the operation before stop is read.
  SliceItem bad_start{reader("start", bad), reader("stop", none), reader("step", none)};
  expect_error(subscript_items(x, key({bad_start})), ErrorKind::TypeError,
               "failed to convert into expression.");
  EXPECT_EQ(reads, (std::vector<std::string>{"start"}));

  // A missing stop past the last dimension fails before step is read.
  reads.clear();
  SliceItem past_end{reader("start", none), reader("stop", none), reader("step", bad)};
  expect_error(subscript_items(x, key({j, j, past_end})), ErrorKind::ModelingError,
               "the number of subscripts (= 3) is greater than the dimensionality of the variable "
               "`x` (= 2)");
  // Step's bad value is never observed, because the count error is raised as soon as a missing
  // stop meets a slot past the last axis.
  EXPECT_EQ(reads, (std::vector<std::string>{"start", "stop"}));

  // A step that does not convert reports the conversion, not the step refusal.
  reads.clear();
  SliceItem bad_step{reader("start", none), reader("stop", none), reader("step", bad)};
  expect_error(subscript_items(x, key({bad_step})), ErrorKind::TypeError,
               "failed to convert into expression.");
  EXPECT_EQ(reads, (std::vector<std::string>{"start", "stop", "step"}));
}

// Reducing a dummy-indexed variable builds the reduction that would be written by hand over an
// element with the dummy's name and range, with the subscripted variable as the body.
TEST_F(DummyIndices, SumOverDummyIndices) {
  DummyIndexedVar d = unwrap(subscript_items(x, key({slice(), j})));
  ReductionOp sum = unwrap(reduce_dummy_indexed_var(ReductionOpKind::Sum, d));

  // The same as a sum over a plain element of that name over [0, N).
  PyElement plain = range_element("__dummy_x_0", N);
  ReductionOp expected = unwrap(make_reduction(
      ReductionOpKind::Sum, plain, std::nullopt, sub_of(x, {Expression(plain), j})));
  EXPECT_EQ(Expression(sum), Expression(expected));

  // Two slices nest with the first outermost.
  DummyIndexedVar both = unwrap(subscript_items(x, key({slice(), slice()})));
  ReductionOp prod = unwrap(reduce_dummy_indexed_var(ReductionOpKind::Prod, both));
  EXPECT_EQ(prod.index.name, "__dummy_x_0");
  ASSERT_TRUE(prod.operand->is<ReductionOp>());
  EXPECT_EQ(prod.operand->as<ReductionOp>().index.name, "__dummy_x_1");
  EXPECT_EQ(prod.operand->as<ReductionOp>().kind, ReductionOpKind::Prod);
}

// Reduction needs the base to be subscriptable and the body to end up scalar. The scalar z passed
// subscript_items thanks to its explicit stop but is refused here, and x with one slice leaves
// ndim 1.
TEST_F(DummyIndices, SumRefusesKeysThatDoNotFitTheVariable) {
  DummyIndexedVar scalar = unwrap(subscript_items(binary("z"), key({slice(lit(0), lit(2))})));
  expect_error(reduce_dummy_indexed_var(ReductionOpKind::Sum, scalar), ErrorKind::ModelingError,
               "the scalar `BinaryVar { name: z }` is not subscriptable");
  DummyIndexedVar partial = unwrap(subscript_items(x, key({slice()})));
  expect_error(reduce_dummy_indexed_var(ReductionOpKind::Sum, partial), ErrorKind::ModelingError,
               "the dimensionality of the subscripted variable `x[__dummy_x_0]` must be zero, "
               "but actually 1");
}

// ---------------------------------------------------------------- array lengths

TEST(ArrayLength, OperandsAndAxis) {
  PyPlaceholder p = placeholder("p", 2);
  DecisionVar x = binary("x", {lit(3), lit(4)});
  PyElement i = range_element("i");

  // Valid axes for p with ndim 2 are 0 and 1; axis 2 is refused below.
  PyArrayLength len = unwrap(array_length_of_placeholder(p, 1));
  EXPECT_EQ(len.axis, 1u);
  EXPECT_EQ(array_display_text(len.array), "p");

  PySubscript pi = unwrap(subscript_placeholder(placeholder("q", 3), {Expression(i)}));
  // The array of a subscript has the remaining dimensions: q has 3, one index leaves 2.
  PyArrayLength sub_len = unwrap(array_length_of_subscript(pi, 1));
  EXPECT_EQ(array_ndim(sub_len.array), 2u);
  EXPECT_EQ(array_display_text(sub_len.array), "q[i]");

  struct Case {
    Result<PyArrayLength> result;
    const char* error;
  };
  // Length is refused for scalar placeholders, for subscripts of decision variables, and for
  // subscripts with no dimensions left (p[i, 0] uses both axes of p).
  Case cases[] = {
      {array_length_of_placeholder(p, 2), "axis 2 is out of bounds for the axis of the array p"},
      {array_length_of_placeholder(placeholder("a"), 0), "the placeholder a is a scalar"},
      {array_length_of_subscript(unwrap(subscript_decision_var(x, {Expression(i)})), 0),
       "the subscripted variable x[i] is a decision variable"},
      {array_length_of_subscript(unwrap(subscript_placeholder(p, {Expression(i), lit(0)})), 0),
       "Can't get length of a scalar"},
  };
  for (const Case& c : cases) expect_error(c.result, ErrorKind::ModelingError, c.error);

  expect_error(array_from_element(i), ErrorKind::ModelingError, "the element i is a scalar");
  expect_error(array_from_subscript(unwrap(subscript_placeholder(p, {lit(0), lit(1)}))),
               ErrorKind::ModelingError, "the subscripted variable p[0, 1] is a scalar");
  // e is over r with ndim 2, so e has ndim 1: axis 0 is its only valid axis, and the description
  // given here is kept on the result.
  PyElement e = element_over("e", placeholder("r", 2));
  PyArrayLength element_len = unwrap(make_array_length(unwrap(array_from_element(e)), 0, "d", "L"));
  EXPECT_EQ(element_len.description, "d");
  expect_error(make_array_length(unwrap(array_from_element(e)), 1, std::nullopt, std::nullopt),
               ErrorKind::ModelingError, "axis 1 is out of bounds for the axis of the array e");
}

}  // namespace
}  // namespace tarvolin
