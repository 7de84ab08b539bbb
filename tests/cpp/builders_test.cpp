/*
 * Table-driven tests of the expression builders: each case builds an expression through add, sub,
 * mul, div, pow, modulo or the term-list helpers and compares its show() text, or its error kind
 * and message, with the expected one. The Add and Mul tables pin the folding rules: literal
 * operands fold, an overflowing integer result becomes a Float, unnamed sums and products flatten
 * while named ones stay nested, a sum's literal goes last and a product's first. Further tests
 * cover the term-list helpers, the decision-variable search and custom LaTeX lookup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// Used by the overflow cases: max + 1, min - 1 and -1 * min give ±9.223372036854776e18, which is
// 2^63 as a Float, since an int64 cannot hold it.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// One table row: a label for failure output, a builder run inside the test, and the expected
// show() text.
struct Case {
  const char* what;
  std::function<Expression()> build;
  const char* expected;
};

// A flattened sum whose literal sits last, used to mix with a named sum from either side.
Expression sum_xy1() { return add(add(P("x"), P("y")), I(1)); }
// with_latex gives these a custom name, which keeps them from being merged into an enclosing sum
// or product, as the named cases show.
Expression named_sum() { return with_latex(add(P("a"), P("b")), "s"); }
Expression named_product() { return with_latex(mul(P("a"), P("b")), "p"); }

// GoogleTest prints a parameter through PrintTo when a case fails, so the label identifies the
// row.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Runs the same test body once for each row the INSTANTIATE_TEST_SUITE_P lines supply.
class BuilderTable : public ::testing::TestWithParam<Case> {};

TEST_P(BuilderTable, Builds) {
  const Case& c = GetParam();
  EXPECT_EQ(show(c.build()), c.expected) << c.what;
}

const Case kAddCases[] = {
    {"1 + 2", [] { return add(I(1), I(2)); }, "3"},
    {"1 + 2.5", [] { return add(I(1), F(2.5)); }, "3.5"},
    {"0 + 2.5 folds before zero rules", [] { return add(I(0), F(2.5)); }, "2.5"},
    {"0 + 0.0", [] { return add(I(0), F(0.0)); }, "0.0"},
    {"0 + x", [] { return add(I(0), P("x")); }, "x"},
    {"x + 0.0", [] { return add(P("x"), F(0.0)); }, "x"},
    {"-0.0 + x", [] { return add(F(-0.0), P("x")); }, "x"},
    {"x + 1", [] { return add(P("x"), I(1)); }, "+[x, 1]"},
    {"1 + x", [] { return add(I(1), P("x")); }, "+[x, 1]"},
    {"(x + 1) + 2", [] { return add(add(P("x"), I(1)), I(2)); }, "+[x, 3]"},
    {"2 + (x + 1)", [] { return add(I(2), add(P("x"), I(1))); }, "+[x, 3]"},
    {"(x + 1) + -1", [] { return add(add(P("x"), I(1)), I(-1)); }, "x"},
    {"(x + 1.5) + -1.5", [] { return add(add(P("x"), F(1.5)), F(-1.5)); }, "x"},
    {"(x + 1) + y", [] { return add(add(P("x"), I(1)), P("y")); }, "+[x, y, 1]"},
    {"y + (x + 1)", [] { return add(P("y"), add(P("x"), I(1))); }, "+[x, y, 1]"},
    {"(x + 1) + (y + 2)", [] { return add(add(P("x"), I(1)), add(P("y"), I(2))); }, "+[x, y, 3]"},
    {"(x + 2) + (y - 2)", [] { return add(add(P("x"), I(2)), sub(P("y"), I(2))); }, "+[x, y]"},
    {"(x + y) + (z + w)", [] { return add(add(P("x"), P("y")), add(P("z"), P("w"))); },
     "+[x, y, z, w]"},
    {"x + x", [] { return add(P("x"), P("x")); }, "+[x, x]"},
    {"named sum + z", [] { return add(named_sum(), P("z")); }, "+[+[a, b], z]"},
    {"z + named sum", [] { return add(P("z"), named_sum()); }, "+[z, +[a, b]]"},
    {"named sum + 1", [] { return add(named_sum(), I(1)); }, "+[+[a, b], 1]"},
    {"1 + named sum", [] { return add(I(1), named_sum()); }, "+[+[a, b], 1]"},
    {"(x + y + 1) + named sum", [] { return add(sum_xy1(), named_sum()); }, "+[x, y, +[a, b], 1]"},
    {"named sum + (x + y + 1)", [] { return add(named_sum(), sum_xy1()); }, "+[x, y, +[a, b], 1]"},
    {"x - 0", [] { return sub(P("x"), I(0)); }, "x"},
    {"x - 0.0", [] { return sub(P("x"), F(0.0)); }, "x"},
    {"-0.0 - x", [] { return sub(F(-0.0), P("x")); }, "*[-1, x]"},
    {"0 - x", [] { return sub(I(0), P("x")); }, "*[-1, x]"},
    {"0 - 0.0", [] { return sub(I(0), F(0.0)); }, "0"},
    {"5 - 0.0", [] { return sub(I(5), F(0.0)); }, "5"},
    {"0.0 - 5", [] { return sub(F(0.0), I(5)); }, "-5"},
    {"3 - 1.5", [] { return sub(I(3), F(1.5)); }, "1.5"},
    {"1.5 - 3", [] { return sub(F(1.5), I(3)); }, "-1.5"},
    {"x - y", [] { return sub(P("x"), P("y")); }, "+[x, *[-1, y]]"},
    {"x - (y + 1)", [] { return sub(P("x"), add(P("y"), I(1))); }, "+[x, *[-1, +[y, 1]]]"},
    {"add_from_terms [1, x, 2]",
     [] {
       // add_from_terms folds both literals into 3 and moves it behind x.
       std::vector<Expression> t;
       t.push_back(I(1)); t.push_back(P("x")); t.push_back(I(2));
       return Expression(add_from_terms(std::move(t)));
     },
     "+[x, 3]"},
    {"add_from_terms [1, -1]",
     [] {
       // The literals cancel; the result stays an empty +[] rather than becoming the literal 0.
       std::vector<Expression> t;
       t.push_back(I(1)); t.push_back(I(-1));
       return Expression(add_from_terms(std::move(t)));
     },
     "+[]"},
    {"add_from_terms [x]",
     [] {
       // A single term still yields a sum, +[x], not x itself.
       std::vector<Expression> t;
       t.push_back(P("x"));
       return Expression(add_from_terms(std::move(t)));
     },
     "+[x]"},
    {"add_from_terms [1.5, x, -1.5]",
     [] {
       // 1.5 and -1.5 cancel and the zero literal is dropped, leaving +[x].
       std::vector<Expression> t;
       t.push_back(F(1.5)); t.push_back(P("x")); t.push_back(F(-1.5));
       return Expression(add_from_terms(std::move(t)));
     },
     "+[x]"},
    {"add_from_terms [max, x, 1] overflows into a Float",
     [] {
       // kMax + 1 has no int64 value, so the folded literal becomes the Float 2^63.
       std::vector<Expression> t;
       t.push_back(I(kMax)); t.push_back(P("x")); t.push_back(I(1));
       return Expression(add_from_terms(std::move(t)));
     },
     "+[x, 9.223372036854776e18]"},
    // Integer overflow gives the exact result as a Float instead of wrapping.
    {"max + 1", [] { return add(I(kMax), I(1)); }, "9.223372036854776e18"},
    {"min - 1", [] { return sub(I(kMin), I(1)); }, "-9.223372036854776e18"},
};
INSTANTIATE_TEST_SUITE_P(Add, BuilderTable, ::testing::ValuesIn(kAddCases));

// Products show their literal first, so x * 2 is *[2, x]. A zero beside a non-literal absorbs it
// as the Integer 0 even for x * 0.0, while 0 * 2.5 folds arithmetically to 0.0. Unnamed powers of
// the same base merge by adding exponents, even when the sum is 0.
const Case kMulCases[] = {
    {"2 * 3", [] { return mul(I(2), I(3)); }, "6"},
    {"2 * 1.5", [] { return mul(I(2), F(1.5)); }, "3.0"},
    {"2^62 * 4 does not wrap", [] { return mul(I(std::int64_t{1} << 62), I(4)); },
     "1.8446744073709552e19"},
    {"-1 * min", [] { return mul(I(-1), I(kMin)); }, "9.223372036854776e18"},
    {"0 * x", [] { return mul(I(0), P("x")); }, "0"},
    {"x * 0", [] { return mul(P("x"), I(0)); }, "0"},
    {"x * 0.0", [] { return mul(P("x"), F(0.0)); }, "0"},
    {"0 * 2.5", [] { return mul(I(0), F(2.5)); }, "0.0"},
    {"1 * x", [] { return mul(I(1), P("x")); }, "x"},
    {"x * 1.0", [] { return mul(P("x"), F(1.0)); }, "x"},
    {"2 * x", [] { return mul(I(2), P("x")); }, "*[2, x]"},
    {"x * 2", [] { return mul(P("x"), I(2)); }, "*[2, x]"},
    {"2 * (3 * x)", [] { return mul(I(2), mul(I(3), P("x"))); }, "*[6, x]"},
    {"(3 * x) * 2", [] { return mul(mul(I(3), P("x")), I(2)); }, "*[6, x]"},
    {"-x", [] { return neg(P("x")); }, "*[-1, x]"},
    {"(2x) * (3y)", [] { return mul(mul(I(2), P("x")), mul(I(3), P("y"))); }, "*[6, x, y]"},
    {"(xy) * (2zw)", [] { return mul(mul(P("x"), P("y")), mul(mul(I(2), P("z")), P("w"))); },
     "*[2, x, y, w, z]"},
    {"(xy) * z", [] { return mul(mul(P("x"), P("y")), P("z")); }, "*[x, y, z]"},
    {"z * (xy)", [] { return mul(P("z"), mul(P("x"), P("y"))); }, "*[x, y, z]"},
    {"(2x) * (0.5y)", [] { return mul(mul(I(2), P("x")), mul(F(0.5), P("y"))); },
     "*[1.0, x, y]"},
    {"named product * 2", [] { return mul(named_product(), I(2)); }, "*[2, *[a, b]]"},
    {"2 * named product", [] { return mul(I(2), named_product()); }, "*[2, *[a, b]]"},
    {"(xy) * named product", [] { return mul(mul(P("x"), P("y")), named_product()); },
     "*[x, y, *[a, b]]"},
    {"x^2 * x^3", [] { return mul(Pow(P("x"), I(2)), Pow(P("x"), I(3))); }, "(x^5)"},
    {"x^a * x^b", [] { return mul(Pow(P("x"), P("a")), Pow(P("x"), P("b"))); }, "(x^+[a, b])"},
    {"x^2 * x^-2 keeps the power", [] { return mul(Pow(P("x"), I(2)), Pow(P("x"), I(-2))); },
     "(x^0)"},
    {"v^2 * v^3", [] { return mul(*pow(V("v"), I(2)), *pow(V("v"), I(3))); }, "(v^5)"},
    {"(xy) * 1", [] { return mul(mul(P("x"), P("y")), I(1)); }, "*[x, y]"},
    {"mul_from_terms [2, x, 0.5] drops the one",
     [] {
       // 2 * 0.5 folds to 1.0, which mul_from_terms drops, whereas the table's (2x) * (0.5y) case
       // keeps 1.0 in front.
       std::vector<Expression> f;
       f.push_back(I(2)); f.push_back(P("x")); f.push_back(F(0.5));
       return Expression(mul_from_terms(std::move(f)));
     },
     "*[x]"},
    {"mul_from_terms [x, 0, 2] keeps a leading zero",
     [] {
       // 0 * 2 folds to 0, which moves to the front without absorbing x.
       std::vector<Expression> f;
       f.push_back(P("x")); f.push_back(I(0)); f.push_back(I(2));
       return Expression(mul_from_terms(std::move(f)));
     },
     "*[0, x]"},
    {"x^2 * y^2", [] { return mul(Pow(P("x"), I(2)), Pow(P("y"), I(2))); }, "*[(x^2), (y^2)]"},
    {"x * x", [] { return mul(P("x"), P("x")); }, "*[x, x]"},
    {"named power is not merged",
     [] { return mul(with_latex(Pow(P("x"), I(2)), "q"), Pow(P("x"), I(3))); },
     "*[(x^2), (x^3)]"},
    {"x / 2", [] { return *div(P("x"), I(2)); }, "*[x, (2^-1)]"},
    {"6 / 3 does not fold", [] { return *div(I(6), I(3)); }, "*[6, (3^-1)]"},
    {"1 / x", [] { return *div(I(1), P("x")); }, "(x^-1)"},
    {"2 ** 3 does not fold", [] { return *pow(I(2), I(3)); }, "(2^3)"},
    {"7 % 2 does not fold", [] { return *modulo(I(7), I(2)); }, "(7%2)"},
    {"0 ** p", [] { return *pow(I(0), P("p")); }, "(0^p)"},
    {"0 ** 0", [] { return *pow(I(0), I(0)); }, "(0^0)"},
    {"v ** 2", [] { return *pow(V("v"), I(2)); }, "(v^2)"},
    {"v ** 2.5", [] { return *pow(V("v"), F(2.5)); }, "(v^2.5)"},
    {"v ** inf", [] { return *pow(V("v"), F(HUGE_VAL)); }, "(v^inf)"},
};
INSTANTIATE_TEST_SUITE_P(Mul, BuilderTable, ::testing::ValuesIn(kMulCases));

TEST(Builders, TakeMulConstantMovesLastFactorToFront) {
  std::vector<Expression> f;
  f.push_back(I(2));
  f.push_back(P("y"));
  f.push_back(P("z"));
  // The front constant is taken out and the last factor z fills its slot, so z now precedes y; the
  // same move gives *[2, x, y, w, z] for (xy) * (2zw) in the table.
  auto c = take_mul_constant(f);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->as_integer(), 2);
  EXPECT_EQ(show(Expression(CommutativeOp{CommutativeOpKind::Mul, std::move(f), {}})), "*[z, y]");
}

TEST(Builders, TermListOperations) {
  // A literal that is not last is replaced by the last term.
  std::vector<Expression> t;
  t.push_back(I(1));
  t.push_back(P("x"));
  t.push_back(P("y"));
  // On [1, x, y] the front literal 1 is returned and y takes its slot, giving [y, x]; the second
  // call finds no literal and returns nothing.
  auto c = take_add_constant(t);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->as_integer(), 1);
  EXPECT_EQ(show(Expression(CommutativeOp{CommutativeOpKind::Add, t, {}})), "+[y, x]");
  EXPECT_FALSE(take_add_constant(t).has_value());

  // Adding into the trailing literal keeps it even when it becomes zero.
  t.push_back(I(1));
  add_constant(t, NumericValue::integer(-1));
  EXPECT_EQ(show(Expression(CommutativeOp{CommutativeOpKind::Add, t, {}})), "+[y, x, 0]");
  // The new term goes in before the trailing literal, so the literal stays last.
  push_add_term(t, P("z"));
  EXPECT_EQ(show(Expression(CommutativeOp{CommutativeOpKind::Add, t, {}})), "+[y, x, z, 0]");
  // Only the zero literal goes; the other terms keep their order.
  remove_zero_literal_terms(t);
  EXPECT_EQ(show(Expression(CommutativeOp{CommutativeOpKind::Add, t, {}})), "+[y, x, z]");

  std::vector<Expression> f;
  // On an empty list the constant is added as a new factor; a later constant multiplies into it, 3
  // * 0.5 giving 1.5 in front of x.
  mul_constant(f, NumericValue::integer(3));
  f.push_back(P("x"));
  mul_constant(f, NumericValue::floating(0.5));
  EXPECT_EQ(show(Expression(CommutativeOp{CommutativeOpKind::Mul, f, {}})), "*[1.5, x]");
}

// A refusal row: the expected error kind and its exact message.
struct ErrorCase {
  const char* what;
  std::function<Result<Expression>()> build;
  ErrorKind kind;
  const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

class BuilderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BuilderErrors, Refuses) {
  const ErrorCase& c = GetParam();
  Result<Expression> r = c.build();
  ASSERT_FALSE(r.ok()) << c.what;
  EXPECT_EQ(r.error().kind, c.kind) << c.what;
  EXPECT_EQ(r.error().message, c.message) << c.what;
}

// Runs the check behind abs() and wraps the accepted UnaryOp as an Expression, so unary cases fit
// the Result<Expression> table.
Result<Expression> unary(Expression e) {
  Result<UnaryOp> r = check_unary_operand(UnaryOpKind::Abs, std::move(e));
  if (!r.ok()) return std::move(r).error();
  return Expression(std::move(r).value());
}

// Where two rules apply, the order of checks is pinned: v / 0 reports the zero division, but v % 0
// reports the decision variable. 0 ** -0.0 counts as a negative power, whereas 0 ** 0 in the Mul
// table builds (0^0).
const ErrorCase kErrorCases[] = {
    {"x / 0", [] { return div(P("x"), I(0)); }, ErrorKind::ZeroDivisionError, "division by zero"},
    {"x / 0.0", [] { return div(P("x"), F(0.0)); }, ErrorKind::ZeroDivisionError,
     "division by zero"},
    {"v / 0 reports the zero first", [] { return div(V("v"), I(0)); },
     ErrorKind::ZeroDivisionError, "division by zero"},
    {"x / v", [] { return div(P("x"), V("v")); }, ErrorKind::ModelingError,
     "a decision variable can be raised to only a positive power"},
    {"v ** 0", [] { return pow(V("v"), I(0)); }, ErrorKind::ModelingError,
     "a decision variable can be raised to only a positive power"},
    {"v ** -1", [] { return pow(V("v"), I(-1)); }, ErrorKind::ModelingError,
     "a decision variable can be raised to only a positive power"},
    {"v ** 0.0", [] { return pow(V("v"), F(0.0)); }, ErrorKind::ModelingError,
     "a decision variable can be raised to only a positive power"},
    {"v ** p", [] { return pow(V("v"), P("p")); }, ErrorKind::ModelingError,
     "a decision variable can be raised to only a positive power"},
    {"2 ** v", [] { return pow(I(2), V("v")); }, ErrorKind::ModelingError,
     "the exponent contains a decision variable"},
    {"0 ** -1", [] { return pow(I(0), I(-1)); }, ErrorKind::ZeroDivisionError,
     "zero cannot be raised to a negative power"},
    {"0 ** -0.0", [] { return pow(I(0), F(-0.0)); }, ErrorKind::ZeroDivisionError,
     "zero cannot be raised to a negative power"},
    {"x ** NaN", [] { return pow(P("x"), F(std::nan(""))); }, ErrorKind::ValueError,
     "the exponent of a power must not be NaN"},
    {"x % 0", [] { return modulo(P("x"), I(0)); }, ErrorKind::ZeroDivisionError, "modulo by zero"},
    {"v % 2", [] { return modulo(V("v"), I(2)); }, ErrorKind::ModelingError,
     "the modulo op contains a decision variable"},
    {"2 % v", [] { return modulo(I(2), V("v")); }, ErrorKind::ModelingError,
     "the modulo op contains a decision variable"},
    {"v % 0 reports the variable first", [] { return modulo(V("v"), I(0)); },
     ErrorKind::ModelingError, "the modulo op contains a decision variable"},
    {"abs(v)", [] { return unary(V("v")); }, ErrorKind::ModelingError,
     "the operand of the unary op contains a decision variable"},
    {"abs(x + v)", [] { return unary(add(P("x"), V("v"))); }, ErrorKind::ModelingError,
     "the operand of the unary op contains a decision variable"},
};
INSTANTIATE_TEST_SUITE_P(All, BuilderErrors, ::testing::ValuesIn(kErrorCases));

TEST(Builders, ContainsDecisionVar) {
  PySubscript dv_sub;
  DecisionVar x = binary_var("x");
  x.shape.push_back(P("N"));
  dv_sub.variable.v = x;
  dv_sub.subscripts.items.push_back(E("i"));

  PySubscript p_sub;
  PyPlaceholder p;
  p.name = "p";
  p.ndim = 1;
  p_sub.variable.v = p;
  p_sub.subscripts.items.push_back(V("v"));  // subscripts are not examined

  ReductionOp red;
  red.index = element("i", P("N"));
  red.operand = Box<Expression>(Expression(dv_sub));
  red.condition = cmp(ComparisonOpKind::Equal, V("v"), I(1));  // never examined

  // A subscript of a decision variable holds one, but a placeholder subscript does not, even with
  // v among its subscripts.
  EXPECT_TRUE(contains_decision_var(Expression(dv_sub)));
  EXPECT_FALSE(contains_decision_var(Expression(p_sub)));
  EXPECT_TRUE(contains_decision_var(Expression(red)));
  // abs(x) passes the unary check and holds none, while v nested in a product inside a sum is
  // found.
  EXPECT_FALSE(contains_decision_var(Expression(*check_unary_operand(UnaryOpKind::Abs, P("x")))));
  EXPECT_TRUE(contains_decision_var(add(P("x"), mul(I(2), V("v")))));

  // A subscript of a subscript counts as holding none, whatever is inside.
  PySubscript nested;
  nested.variable.v = Box<PySubscript>(dv_sub);
  nested.subscripts.items.push_back(E("j"));
  EXPECT_FALSE(contains_decision_var(Expression(nested)));
}

TEST(Builders, CustomLatexIsAbsentForSubscripts) {
  PySubscript s;
  PyPlaceholder p;
  p.name = "p";
  p.ndim = 1;
  s.variable.v = p;
  s.subscripts.items.push_back(I(0));
  s.custom_latex = "p_0";
  // custom_latex reports nothing for a subscript even with its custom_latex field set, while a sum
  // made with with_latex yields its name and a literal has none.
  EXPECT_FALSE(custom_latex(Expression(s)).has_value());
  EXPECT_EQ(*custom_latex(named_sum()), "s");
  EXPECT_FALSE(custom_latex(I(1)).has_value());
}

}  // namespace
}  // namespace tarvolin
