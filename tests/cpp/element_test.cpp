/*
 * Tests the model's index constructs: range bounds checked by make_range, belong-to sets built
 * from placeholders, elements and subscripts, element dimensionality, LaTeX escaping, and
 * conversion from an element. Results are read through ok() and error(), or through the fixtures
 * unwrap and expect_error, which check the error kind and message. A scalar operand becomes a
 * half-open range starting at 0, stored as alternative 0 of the BelongTo variant. An array is kept
 * as it is, in an alternative that depends on its source.
 */
#include "model/element.h"

#include <cmath>
#include <limits>

#include "operand_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

TEST(MakeRange, ChecksBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  DecisionVar x = binary("x");
  DecisionVar xs = binary("xs", {Expression(placeholder("N"))});
  PyElement i = range_element("i");
  // A null error means the pair of bounds must be accepted. The kind field is then left
  // default-initialised and is not read.
  struct Case {
    const char* name;
    Expression start, end;
    ErrorKind kind;
    const char* error;  // nullptr: accepted
  };
  // Only literal bounds are compared with each other. A placeholder start against an end of -5
  // passes, and a placeholder or placeholder subscript at the end is accepted. A bound that
  // contains a decision variable is refused, and when both bounds contain one, the lower bound is
  // the one reported.
  std::vector<Case> cases = {
      {"ints", lit(0), lit(10), {}, nullptr},
      {"placeholder end", lit(0), Expression(placeholder("N")), {}, nullptr},
      {"non-literal start is not compared", Expression(placeholder("N")), lit(-5), {}, nullptr},
      {"placeholder subscript end", lit(0), sub_of(placeholder("p", 1), {Expression(i)}), {},
       nullptr},
      {"equal ints", lit(3), lit(3), ErrorKind::ValueError,
       "`Range.start` (= 3) is equal to `Range.end` (= 3)"},
      {"equal float and int", flt(2.0), lit(2), ErrorKind::ValueError,
       "`Range.start` (= 2) is equal to `Range.end` (= 2)"},
      {"start larger", lit(5), flt(2.5), ErrorKind::ValueError,
       "`Range.start` (= 5) is larger than `Range.end` (= 2.5)"},
      // Two integers compare exactly, even where doubles would round them together.
      {"large ints", lit((std::int64_t{1} << 53) + 1), lit(std::int64_t{1} << 53),
       ErrorKind::ValueError,
       "`Range.start` (= 9007199254740993) is larger than `Range.end` (= 9007199254740992)"},
      {"NaN start", flt(nan), lit(1), ErrorKind::ValueError, "`Range.start` must not be NaN"},
      {"NaN end", lit(0), flt(-nan), ErrorKind::ValueError, "`Range.end` must not be NaN"},
      {"variable end", lit(0), Expression(x), ErrorKind::ModelingError,
       "the upper bound contains a decision variable"},
      {"variables at both ends", Expression(x), Expression(x), ErrorKind::ModelingError,
       "the lower bound contains a decision variable"},
      {"variable subscript end", lit(0), sub_of(xs, {Expression(i)}), ErrorKind::ModelingError,
       "the upper bound contains a decision variable"},
  };
  // The loop takes the cases by non-const reference because start and end are moved into
  // make_range, so each case is used only once.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = make_range(std::move(c.start), std::move(c.end));
    if (c.error) {
      expect_error(r, c.kind, c.error);
    } else {
      // The streamed message is evaluated only when the expectation fails, that is, when r holds
      // an error.
      EXPECT_TRUE(r.ok()) << r.error().message;
    }
  }
}

TEST(MakeRange, DisplayText) {
  // The range is shown half-open as [start..end). A float bound of 1.0 prints as 1 and 2.5 prints
  // unchanged.
  EXPECT_EQ(fmt_range(unwrap(make_range(lit(0), Expression(placeholder("N"))))), "[0..N)");
  EXPECT_EQ(fmt_range(unwrap(make_range(flt(1.0), flt(2.5)))), "[1..2.5)");
}

TEST(BelongTo, ScalarOperandsBecomeRangesFromZero) {
  BelongTo from_placeholder = unwrap(belong_to_from_placeholder(placeholder("N")));
  // The ASSERT stops the test before std::get reads an alternative the variant does not hold.
  ASSERT_EQ(from_placeholder.v.index(), 0u);
  EXPECT_EQ(fmt_range(std::get<0>(from_placeholder.v)), "[0..N)");

  BelongTo from_element = unwrap(belong_to_from_element(range_element("k")));
  ASSERT_EQ(from_element.v.index(), 0u);
  EXPECT_EQ(fmt_range(std::get<0>(from_element.v)), "[0..k)");

  PySubscript pi = unwrap(subscript_placeholder(placeholder("p", 1), {lit(0)}));
  BelongTo from_subscript = unwrap(belong_to_from_subscript(pi));
  ASSERT_EQ(from_subscript.v.index(), 0u);
  // A scalar subscript of a placeholder also becomes a range from 0, with the subscript written as
  // the end.
  EXPECT_EQ(fmt_range(std::get<0>(from_subscript.v)), "[0..p[0])");
}

TEST(BelongTo, ArraysAreHeldAsTheyAre) {
  // Array sources are held as they are. The variant index records where the set came from: 1 for a
  // placeholder, 2 for an element, 3 for a subscript.
  EXPECT_EQ(unwrap(belong_to_from_placeholder(placeholder("p", 2))).v.index(), 1u);
  EXPECT_EQ(unwrap(belong_to_from_element(element_over("e", placeholder("p", 3)))).v.index(), 2u);
  PySubscript p0 = unwrap(subscript_placeholder(placeholder("p", 2), {lit(0)}));
  EXPECT_EQ(unwrap(belong_to_from_subscript(p0)).v.index(), 3u);
}

TEST(BelongTo, ScalarVariableSubscriptFailsAsRangeBound) {
  DecisionVar x = binary("x", {Expression(placeholder("N"))});
  PySubscript xi = unwrap(subscript_decision_var(x, {Expression(range_element("i"))}));
  // A subscripted decision variable used as a set is refused with the same message as a decision
  // variable at a range's upper bound.
  expect_error(belong_to_from_subscript(xi), ErrorKind::ModelingError,
               "the upper bound contains a decision variable");
}

TEST(MakeElement, NdimIsOneBelowItsSet) {
  // A range element has ndim 0. An element over a placeholder with 3 dimensions has 2, an element
  // over that element has 1, and an element over a one-dimensional placeholder has 0.
  EXPECT_EQ(range_element("i").ndim, 0u);
  PyElement e2 = element_over("e", placeholder("p", 3));
  EXPECT_EQ(e2.ndim, 2u);
  // make_element keeps the given description and custom LaTeX string on the element.
  PyElement e1 = make_element("f", unwrap(belong_to_from_element(e2)), "d", "F");
  EXPECT_EQ(e1.ndim, 1u);
  EXPECT_EQ(e1.description, "d");
  EXPECT_EQ(e1.custom_latex, "F");
  EXPECT_EQ(element_over("g", placeholder("q", 1)).ndim, 0u);
}

TEST(EscapeLatex, ReplacesSpecialCharacters) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each special character maps to its escaped form. The caret, tilde and backslash become text
  // commands. Plain text, non-ASCII bytes and the empty string pass through unchanged.
  const Case cases[] = {
      {"a_b^c", "a\\_b\\textasciicircum{}c"},
      {"100%", "100\\%"},
      {"x~y", "x\\textasciitilde{}y"},
      {"#$&", "\\#\\$\\&"},
      {"{a\\b}", "\\{a\\textbackslash{}b\\}"},
      {"plain name", "plain name"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"", ""},
  };
  // The input is streamed after the expectation so that a failure shows which string was escaped.
  for (const Case& c : cases) EXPECT_EQ(escape_latex(c.in), c.out) << c.in;
}

TEST(TryFromElement, OnlyScalars) {
  EXPECT_TRUE(try_from_element(range_element("i")).ok());
  // The refusal names the element and the dimensionality it actually has.
  expect_error(try_from_element(element_over("e", placeholder("p", 3))), ErrorKind::ModelingError,
               "the dimensionality of the Element { name: e } must be zero, but is actually 2");
}

}  // namespace
}  // namespace tarvolin
