/*
 * Tests the printer's three modes: Str, Repr and Latex. typed sends each node's payload to its own
 * render_* entry. render_expression and fmt are the generic entries; they also use an operator
 * node's own custom LaTeX and parenthesise a top-level power or modulo. Most tests are tables run
 * through check_cases, and the rest call the condition, comparison, decision-variable and set text
 * helpers directly. The cases cover parenthesisation, number texts, operands, minus signs in sums,
 * reductions, conditions, braced LaTeX scripts and the depth limit.
 */
#include "print/printer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tree_fixtures.h"
#include "util/depth.h"

namespace tarvolin {
namespace {

using namespace fixtures;

// What __str__, __repr__ and _repr_latex_ of the node's class print: the
// typed render entry of its payload.
std::string typed(PrintMode mode, const Expression& e) {
  // The visitor carries the mode and has one overload per node alternative. std::visit needs every
  // alternative covered, so a new node kind must get an overload here.
  struct {
    PrintMode mode;
    std::string operator()(const PyNumberLit& n) const { return render_number_lit(mode, n); }
    std::string operator()(const PyPlaceholder& p) const { return render_placeholder(mode, p); }
    std::string operator()(const PyElement& el) const { return render_element(mode, el); }
    std::string operator()(const DecisionVar& v) const { return render_decision_var(mode, v); }
    std::string operator()(const PySubscript& s) const { return render_subscript(mode, s); }
    std::string operator()(const PyArrayLength& a) const { return render_array_length(mode, a); }
    std::string operator()(const UnaryOp& op) const { return render_unary_op(mode, op); }
    std::string operator()(const BinaryOp& op) const { return render_binary_op(mode, op); }
    std::string operator()(const CommutativeOp& op) const {
      return render_commutative_op(mode, op);
    }
    std::string operator()(const ReductionOp& op) const { return render_reduction_op(mode, op); }
  } visitor{mode};
  return std::visit(visitor, e.node);
}

// One table row: a node and its expected Str, Repr and LaTeX texts.
struct Case {
  const char* label;
  Expression node;
  const char* str;
  const char* repr;  // nullptr: not checked
  const char* latex;
};

// Str and LaTeX are checked for every row, Repr only where the row gives one; SCOPED_TRACE names
// the failing row.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(typed(PrintMode::Str, c.node), c.str);
    if (c.repr != nullptr) {
      EXPECT_EQ(typed(PrintMode::Repr, c.node), c.repr);
    }
    EXPECT_EQ(typed(PrintMode::Latex, c.node), c.latex);
  }
}

// Scalar placeholders shared by all tests. This x has ndim 0, while x_at subscripts a separate
// one-dimensional placeholder that is also named x.
const Expression a = ph("a");
const Expression b = ph("b");
const Expression c = ph("c");
const Expression x = ph("x");
const Expression y = ph("y");
const Expression z = ph("z");
const Expression N = ph("N");

// x[i] with i over [0..N) and x a one-dimensional placeholder.
PyElement index_i() { return range_element("i", num(0), ph("N")); }
// x_at and a_at subscript fresh one-dimensional placeholders with a single index.
Expression x_at(const Expression& sub) { return at(placeholder("x", 1), {sub}); }
Expression a_at(const Expression& sub) { return at(placeholder("a", 1), {sub}); }

// A child is parenthesised by its kind and its place. An Add inside a Mul or a Mod gets
// parentheses; a Mul inside an Add does not. A Mod on the left of a Mod keeps them, but a power
// there does not. A power in the exponent is parenthesised in Str, while LaTeX groups it with
// braces instead.
TEST(Printer, Parenthesisation) {
  const PyElement i = index_i();
  // Ln wraps a power or a sum in \left( \right) in LaTeX, but log2 of a min does not; Abs, ceil
  // and floor use their own delimiters. A sum body is parenthesised when it is an Add or a power
  // but not when it is a Mul, and a sum used as a power base is parenthesised. A negative literal
  // factor stays bare in Str but is wrapped as (-3) in LaTeX.
  check_cases({
      {"add in mul", mul({add({a, b}), c}), "(a + b) * c", nullptr, "\\left(a + b\\right) \\cdot c"},
      {"mul in add", add({mul({a, b}), c}), "a * b + c", nullptr, "a \\cdot b + c"},
      {"mul as base", pw(mul({a, b}), num(2)), "(a * b) ** 2", nullptr,
       "\\left(a \\cdot b\\right)^{2}"},
      {"pow as exponent", pw(a, pw(b, num(2))), "a ** (b ** 2)", nullptr, "a^{b^{2}}"},
      {"add as exponent", pw(x, add({a, b})), "x ** (a + b)", nullptr, "x^{a + b}"},
      {"add in mod", md(add({a, b}), c), "(a + b) % c", nullptr, "\\left(a + b\\right) \\bmod c"},
      {"mod in mod", md(md(a, b), c), "(a % b) % c", nullptr,
       "\\left(a \\bmod b\\right) \\bmod c"},
      {"pow in mod", md(pw(a, num(2)), b), "a ** 2 % b", nullptr, "a^{2} \\bmod b"},
      {"mod in mul", mul({md(a, b), c}), "(a % b) * c", nullptr,
       "\\left(a \\bmod b\\right) \\cdot c"},
      {"add in min", commutative(CommutativeOpKind::Min, {add({a, b}), c}), "min(a + b, c)",
       nullptr, "\\min\\left(a + b, c\\right)"},
      {"add in max", commutative(CommutativeOpKind::Max, {a, mul({b, c})}), "max(a, b * c)",
       nullptr, "\\max\\left(a, b \\cdot c\\right)"},
      {"add in ln", unary(UnaryOpKind::Ln, add({a, b})), "ln(a + b)", nullptr,
       "\\ln \\left(a + b\\right)"},
      {"pow in ln", unary(UnaryOpKind::Ln, pw(x, num(2))), "ln(x ** 2)", nullptr,
       "\\ln \\left(x^{2}\\right)"},
      {"mul in log10", unary(UnaryOpKind::Log10, mul({a, b})), "log10(a * b)", nullptr,
       "\\log_{10} \\left(a \\cdot b\\right)"},
      {"min in log2", unary(UnaryOpKind::Log2, commutative(CommutativeOpKind::Min, {a, b})),
       "log2(min(a, b))", nullptr, "\\log_{2} \\min\\left(a, b\\right)"},
      {"add in abs", unary(UnaryOpKind::Abs, add({a, b})), "|a + b|",
       "abs(Placeholder(name='a', ndim=0) + Placeholder(name='b', ndim=0))",
       "\\left| a + b \\right|"},
      {"add in ceil", unary(UnaryOpKind::Ceil, add({a, b})), "ceil(a + b)", nullptr,
       "\\left\\lceil a + b \\right\\rceil"},
      {"pow in floor", unary(UnaryOpKind::Floor, pw(a, num(2))), "floor(a ** 2)", nullptr,
       "\\left\\lfloor a^{2} \\right\\rfloor"},
      {"sum as base", pw(sum(i, a_at(i)), num(2)), "(sum(i in [0..N), a[i])) ** 2", nullptr,
       "\\left(\\sum_{i = 0}^{N - 1} a_{i}\\right)^{2}"},
      {"sum as factor", mul({c, sum(i, a_at(i))}), "c * sum(i in [0..N), a[i])", nullptr,
       "c \\cdot \\sum_{i = 0}^{N - 1} a_{i}"},
      {"sum in ln", unary(UnaryOpKind::Ln, sum(i, a_at(i))), "ln(sum(i in [0..N), a[i]))",
       nullptr, "\\ln \\left(\\sum_{i = 0}^{N - 1} a_{i}\\right)"},
      {"add in sum", sum(i, add({x_at(i), num(1)})), "sum(i in [0..N), (x[i] + 1))", nullptr,
       "\\sum_{i = 0}^{N - 1} \\left(x_{i} + 1\\right)"},
      {"pow in sum", sum(i, pw(x_at(i), num(2))), "sum(i in [0..N), (x[i] ** 2))", nullptr,
       "\\sum_{i = 0}^{N - 1} \\left(x_{i}^{2}\\right)"},
      {"mul in sum", sum(i, mul({c, x_at(i)})), "sum(i in [0..N), c * x[i])", nullptr,
       "\\sum_{i = 0}^{N - 1} c \\cdot x_{i}"},
      {"negative literal factor", mul({num(2), num(-3)}), "2 * -3", nullptr, "2 \\cdot (-3)"},
  });
}

TEST(Printer, CustomLatexOfChildren) {
  // An Add child with custom LaTeX under a power: its text, no parentheses.
  const Expression custom_add = with_latex(add({a, b}), "S");
  // A child's custom LaTeX stands in for its whole LaTeX text, while Str ignores it. The -1
  // product with text T prints x - y in Str but x + T in LaTeX, with no minus turning. An empty
  // custom text prints nothing after the plus.
  check_cases({
      {"custom base", pw(custom_add, num(2)), "(a + b) ** 2", nullptr, "S^{2}"},
      {"custom term not turned", add({x, with_latex(mul({num(-1), y}), "T")}), "x - y", nullptr,
       "x + T"},
      {"empty custom text", add({x, with_latex(y, "")}), "x + y", nullptr, "x + "},
  });
  // The typed entry never uses the node's own custom LaTeX for an operator.
  EXPECT_EQ(typed(PrintMode::Latex, with_latex(pw(x, num(2)), "P")), "x^{2}");
  // The generic render does, without parentheses.
  EXPECT_EQ(render_expression(PrintMode::Latex, with_latex(pw(x, num(2)), "P")), "P");
}

// The generic entries wrap a top-level power or modulo in parentheses in both Str and LaTeX. Sums,
// products, reductions and literals stay bare, except that a negative literal is wrapped in LaTeX,
// as negative numbers are there.
TEST(Printer, GenericRenderParenthesisesTopLevelPowerAndModulo) {
  struct Row {
    Expression node;
    const char* str;
    const char* latex;
  };
  const std::vector<Row> rows = {
      {pw(x, num(2)), "(x ** 2)", "\\left(x^{2}\\right)"},
      {md(a, b), "(a % b)", "\\left(a \\bmod b\\right)"},
      {add({a, b}), "a + b", "a + b"},
      {mul({a, b}), "a * b", "a \\cdot b"},
      {sum(index_i(), a_at(index_i())), "sum(i in [0..N), a[i])", "\\sum_{i = 0}^{N - 1} a_{i}"},
      {num(2), "2", "2"},
      {num(-2), "-2", "(-2)"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(render_expression(PrintMode::Str, r.node), r.str);
    // fmt gives the same text as render_expression in Str mode for every row.
    EXPECT_EQ(fmt(r.node), r.str);
    EXPECT_EQ(render_expression(PrintMode::Latex, r.node), r.latex);
  }
  // The typed entry adds no such outer parentheses.
  EXPECT_EQ(typed(PrintMode::Str, pw(x, num(2))), "x ** 2");
  EXPECT_EQ(typed(PrintMode::Latex, pw(x, num(2))), "x^{2}");
  EXPECT_EQ(typed(PrintMode::Str, md(a, b)), "a % b");

  // The expression of a custom penalty term over the square of x[i, j] - 2.
  const PyElement i = range_element("i", num(0), N);
  const PyElement j = range_element("j", num(0), N);
  // The -2 term turns into a minus, and the power at the top gets the outer parentheses.
  const Expression x2 = at(binary("x", {N, N}), {i, j});
  EXPECT_EQ(fmt(pw(add({x2, num(-2)}), num(2))), "((x[i, j] - 2) ** 2)");
}

// An integral float prints like an integer in every mode, and 1e16 and 1e-7 are written out in
// full without an exponent. In LaTeX every negative value, -0 and -inf included, is wrapped in
// parentheses; NaN and inf are not.
TEST(Printer, NumberTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  check_cases({
      {"integer", num(2), "2", "NumberLit(value=2)", "2"},
      {"integral float", flt(2.0), "2", "NumberLit(value=2)", "2"},
      {"fraction", flt(2.5), "2.5", "NumberLit(value=2.5)", "2.5"},
      {"tenth", flt(0.1), "0.1", "NumberLit(value=0.1)", "0.1"},
      {"large float", flt(1e16), "10000000000000000", "NumberLit(value=10000000000000000)",
       "10000000000000000"},
      {"small float", flt(1e-7), "0.0000001", "NumberLit(value=0.0000001)", "0.0000001"},
      {"negative integer", num(-3), "-3", "NumberLit(value=-3)", "(-3)"},
      {"negative zero", flt(-0.0), "-0", "NumberLit(value=-0)", "(-0)"},
      {"positive zero", flt(0.0), "0", "NumberLit(value=0)", "0"},
      {"nan", flt(nan), "NaN", "NumberLit(value=NaN)", "NaN"},
      {"inf", flt(inf), "inf", "NumberLit(value=inf)", "inf"},
      {"minus inf", flt(-inf), "-inf", "NumberLit(value=-inf)", "(-inf)"},
      {"int64 min", num(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808",
       "NumberLit(value=-9223372036854775808)", "(-9223372036854775808)"},
  });
}

// Repr appends latex and description only when they are set. In LaTeX a custom text replaces a
// name, and a subscript prints as base_{indices} using the base's custom text. A subscript of a
// subscript braces the inner one, and a subscript with its own custom text prints that text alone.
TEST(Printer, Operands) {
  PyPlaceholder data = placeholder("a", 1);
  data.custom_latex = "A";
  data.description = "data";

  const PyElement i = index_i();
  const PyElement e = placeholder_element("e", placeholder("a", 2));
  PyElement described = range_element("k", num(0), num(3));
  described.description = "d";

  // An integer variable with shape {124} and literal bounds 0 and 2.
  DecisionVar integer = var(DecisionVarKind::Integer, "x", {num(124)}, bound(num(0)), bound(num(2)));
  DecisionVar continuous =
      var(DecisionVarKind::Continuous, "y", {}, bound(placeholder("L")), bound(placeholder("U")));
  continuous.custom_latex = "\\gamma";

  PyArrayLength len;
  len.array = Array{placeholder("a", 1)};
  len.axis = 0;
  PyArrayLength described_len = len;
  described_len.description = "n";

  // inner is x[i]; nested subscripts it again by j over [0, N), giving x[i][j].
  const PySubscript inner = subscript(SubscriptedVariable{placeholder("x", 2)}, {i});
  const Expression nested = subscript(SubscriptedVariable{Box<PySubscript>(inner)},
                                      {Expression(range_element("j", num(0), N))});
  PySubscript custom_sub = subscript(SubscriptedVariable{placeholder("w", 1)}, {num(1)});
  custom_sub.custom_latex = "W_1";

  check_cases({
      {"placeholder tail", Expression(data), "a",
       "Placeholder(name='a', ndim=1, latex='A', description='data')", "A"},
      {"element over range", Expression(i), "i",
       "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0)))", "i"},
      {"element over placeholder", Expression(e), "e",
       "Element(name='e', belong_to=Placeholder(name='a', ndim=2))", "e"},
      {"element description", Expression(described), "k",
       "Element(name='k', belong_to=(NumberLit(value=0), NumberLit(value=3)), description='d')",
       "k"},
      {"binary var", Expression(binary("x", {num(124)})), "x",
       "BinaryVar(name='x', shape=[NumberLit(value=124)])", "x"},
      {"integer var", Expression(integer), "x",
       "IntegerVar(name='x', shape=[NumberLit(value=124)], lower_bound=NumberLit(value=0), "
       "upper_bound=NumberLit(value=2))",
       "x"},
      {"continuous var", Expression(continuous), "y",
       "ContinuousVar(name='y', shape=[], lower_bound=Placeholder(name='L', ndim=0), "
       "upper_bound=Placeholder(name='U', ndim=0), latex='\\gamma')",
       "\\gamma"},
      {"subscript", at(placeholder("a", 2), {num(123)}), "a[123]",
       "Placeholder(name='a', ndim=2)[NumberLit(value=123)]", "a_{123}"},
      {"subscript two", at(binary("x", {N, N}), {Expression(i), num(0)}), "x[i, 0]",
       nullptr, "x_{i, 0}"},
      {"subscript of subscript", nested, "x[i][j]", nullptr, "{x_{i}}_{j}"},
      {"subscript custom", Expression(custom_sub), "w[1]",
       "Placeholder(name='w', ndim=1)[NumberLit(value=1)]", "W_1"},
      {"subscript base latex", at(data, {num(0)}), "a[0]", nullptr, "A_{0}"},
      {"array length", Expression(len), "len(a, 0)",
       "ArrayLength(array=Placeholder(name='a', ndim=1), axis=0)",
       "\\mathrm{len}\\left(a, 0\\right)"},
      {"array length tail", Expression(described_len), "len(a, 0)",
       "ArrayLength(array=Placeholder(name='a', ndim=1), axis=0, description='n')",
       "\\mathrm{len}\\left(a, 0\\right)"},
  });

  // The array length's own custom LaTeX applies where it is a child.
  PyArrayLength custom_len = len;
  custom_len.custom_latex = "n_a";
  // Printed on its own through typed, the array length's custom text is ignored.
  EXPECT_EQ(typed(PrintMode::Latex, Expression(custom_len)), "\\mathrm{len}\\left(a, 0\\right)");
  EXPECT_EQ(typed(PrintMode::Latex, add({Expression(custom_len), num(1)})), "n_a + 1");
}

// Inside an Add, a term that is a negative literal, or a product led by one, prints with a minus
// in Str and LaTeX, and a -1 or -1.0 coefficient is dropped; -0.0 turns too. Repr turns only the
// -1 products and keeps other negative terms as + NumberLit. A turned first term of an inner Add
// turns the outer plus. A product printed alone turns only a -1 coefficient, so -2 * x stays, with
// (-2) in LaTeX.
TEST(Printer, TurnedTermsOfSums) {
  check_cases({
      {"negative literal", add({x, num(-1)}), "x - 1",
       "Placeholder(name='x', ndim=0) + NumberLit(value=-1)", "x - 1"},
      {"minus one product", add({x, mul({num(-1), y})}), "x - y",
       "Placeholder(name='x', ndim=0) - Placeholder(name='y', ndim=0)", "x - y"},
      {"negative coefficient", add({x, mul({num(-2), y})}), "x - 2 * y",
       "Placeholder(name='x', ndim=0) + NumberLit(value=-2) * Placeholder(name='y', ndim=0)",
       "x - 2 \\cdot y"},
      {"turned first term", add({mul({num(-1), x}), y}), "- x + y",
       "- Placeholder(name='x', ndim=0) + Placeholder(name='y', ndim=0)", "- x + y"},
      {"negative float", add({x, flt(-2.5)}), "x - 2.5",
       "Placeholder(name='x', ndim=0) + NumberLit(value=-2.5)", "x - 2.5"},
      {"float minus one", add({x, mul({flt(-1.0), y, z})}), "x - y * z", nullptr,
       "x - y \\cdot z"},
      {"negative zero term", add({x, flt(-0.0)}), "x - 0", nullptr, "x - 0"},
      {"turned product keeps factor parentheses", add({x, mul({num(-3), add({y, z})})}),
       "x - 3 * (y + z)", nullptr, "x - 3 \\cdot \\left(y + z\\right)"},
      {"inner sum turns outer plus", add({x, add({mul({num(-1), y}), z})}), "x - y + z", nullptr,
       "x - y + z"},
      {"minus one product alone", mul({num(-1), x}), "- x",
       "- Placeholder(name='x', ndim=0)", "- x"},
      {"minus one product of two", mul({num(-1), x, y}), "- x * y", nullptr, "- x \\cdot y"},
      {"positive coefficient", mul({num(2), x}), "2 * x", nullptr, "2 \\cdot x"},
      {"negative coefficient alone", mul({num(-2), x}), "-2 * x",
       "NumberLit(value=-2) * Placeholder(name='x', ndim=0)", "(-2) \\cdot x"},
  });
}

// A range index prints in LaTeX as i = start, with end - 1 on top. A literal end folds, so 10
// gives 9 and 2.5 gives 1.5; other ends get " - 1" appended. A condition goes under the index in
// \substack. A start that is an Add is parenthesised only in LaTeX, and an end that is a power
// only in the Str set text. Placeholder, subscript and element sets print with \in.
TEST(Printer, Reductions) {
  // This i has end N. The last row reuses it in its condition, so the repr of that condition shows
  // the [0, N) element, while the reduction's own index has end 2.
  const PyElement i = index_i();
  const Expression xi = x_at(i);
  const PyPlaceholder E = placeholder("E", 1);
  const PyElement e = placeholder_element("e", E);
  const Expression xe = x_at(e);

  // j ranges over row r of the two-dimensional S, and k ranges over the element m, which itself
  // ranges over M.
  const PyPlaceholder S = placeholder("S", 2);
  const PyElement row = range_element("r", num(0), num(3));
  const PyElement j = element("j", BelongTo{subscript(SubscriptedVariable{S}, {row})});
  const PyElement k = element_element("k", placeholder_element("m", placeholder("M", 2)));

  check_cases({
      {"sum over range", sum(i, xi), "sum(i in [0..N), x[i])",
       "sum(Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0))), "
       "Placeholder(name='x', ndim=1)[Element(name='i', belong_to=(NumberLit(value=0), "
       "Placeholder(name='N', ndim=0)))])",
       "\\sum_{i = 0}^{N - 1} x_{i}"},
      {"sum with condition", sum(i, xi, ne(i, num(2))), "sum(i in [0..N) s.t. i != 2, x[i])",
       nullptr, "\\sum_{\\substack{i = 0\\\\i \\neq 2}}^{N - 1} x_{i}"},
      {"literal end folds", sum(range_element("i", num(0), num(10)), xi),
       "sum(i in [0..10), x[i])", nullptr, "\\sum_{i = 0}^{9} x_{i}"},
      {"float end folds", sum(range_element("i", num(1), flt(2.5)), xi),
       "sum(i in [1..2.5), x[i])", nullptr, "\\sum_{i = 1}^{1.5} x_{i}"},
      {"add start parenthesised", sum(range_element("i", add({a, num(1)}), N), xi),
       "sum(i in [a + 1..N), x[i])", nullptr, "\\sum_{i = \\left(a + 1\\right)}^{N - 1} x_{i}"},
      {"pow end in set text", sum(range_element("i", num(0), pw(N, num(2))), xi),
       "sum(i in [0..(N ** 2)), x[i])", nullptr, "\\sum_{i = 0}^{N^{2} - 1} x_{i}"},
      {"over placeholder set", sum(e, xe), "sum(e in E, x[e])", nullptr, "\\sum_{e \\in E} x_{e}"},
      {"over placeholder set with condition", sum(e, xe, ne(e, num(2))),
       "sum(e in E s.t. e != 2, x[e])", nullptr, "\\sum_{\\substack{e \\in E\\\\e \\neq 2}} x_{e}"},
      {"over subscripted set", prod(j, x_at(j)), "prod(j in S[r], x[j])", nullptr,
       "\\prod_{j \\in S_{r}} x_{j}"},
      {"over element set", prod(k, x_at(k)), "prod(k in m, x[k])", nullptr,
       "\\prod_{k \\in m} x_{k}"},
      {"condition power parenthesised", sum(i, xi, ne(i, pw(a, num(2)))),
       "sum(i in [0..N) s.t. i != (a ** 2), x[i])", nullptr,
       "\\sum_{\\substack{i = 0\\\\i \\neq \\left(a^{2}\\right)}}^{N - 1} x_{i}"},
      {"condition in repr", sum(range_element("i", num(0), num(2)), num(1), ne(i, num(1))),
       "sum(i in [0..2) s.t. i != 1, 1)",
       "sum(Element(name='i', belong_to=(NumberLit(value=0), NumberLit(value=2))), "
       "Element(name='i', belong_to=(NumberLit(value=0), Placeholder(name='N', ndim=0))) != "
       "NumberLit(value=1), NumberLit(value=1))",
       "\\sum_{\\substack{i = 0\\\\i \\neq 1}}^{1} 1"},
  });

  // The index's custom LaTeX is used; the placeholder set shows its name.
  PyPlaceholder custom_set = E;
  custom_set.custom_latex = "\\mathcal{E}";
  PyElement custom_e = placeholder_element("e", custom_set);
  custom_e.custom_latex = "\\epsilon";
  // The index prints its custom text \epsilon, while the set prints as its name E rather than
  // \mathcal{E}.
  EXPECT_EQ(typed(PrintMode::Latex, sum(custom_e, num(1))), "\\sum_{\\epsilon \\in E} 1");
}

// Nested And and Or print flat in every mode, with no parentheses around the inner Or. Repr uses
// &, | and ^ for And, Or and Xor, and LaTeX uses \land, \lor and \oplus.
TEST(Printer, Conditions) {
  const ConditionalExpr nested = logical(
      LogicalOpKind::And,
      {eq(a, num(1)), logical(LogicalOpKind::Or, {eq(b, num(2)), eq(c, num(3))})});
  EXPECT_EQ(render_condition(PrintMode::Str, nested), "a == 1 and b == 2 or c == 3");
  EXPECT_EQ(render_condition(PrintMode::Latex, nested), "a = 1 \\land b = 2 \\lor c = 3");
  EXPECT_EQ(render_condition(PrintMode::Repr, nested),
            "Placeholder(name='a', ndim=0) == NumberLit(value=1) & "
            "Placeholder(name='b', ndim=0) == NumberLit(value=2) | "
            "Placeholder(name='c', ndim=0) == NumberLit(value=3)");

  const ConditionalExpr xor_cond = logical(LogicalOpKind::Xor, {eq(a, num(1)), eq(b, num(2))});
  EXPECT_EQ(render_condition(PrintMode::Str, xor_cond), "a == 1 xor b == 2");
  EXPECT_EQ(render_condition(PrintMode::Repr, xor_cond),
            "Placeholder(name='a', ndim=0) == NumberLit(value=1) ^ "
            "Placeholder(name='b', ndim=0) == NumberLit(value=2)");
  EXPECT_EQ(render_condition(PrintMode::Latex, xor_cond), "a = 1 \\oplus b = 2");
  // A logical node with no operands prints as an empty string.
  EXPECT_EQ(render_condition(PrintMode::Str, logical(LogicalOpKind::And, {})), "");

  struct Row {
    ComparisonOpKind kind;
    const char* str;
    const char* latex;
  };
  const Row rows[] = {
      {ComparisonOpKind::Equal, "x ** 2 == a + b", "x^{2} = a + b"},
      {ComparisonOpKind::NotEqual, "x ** 2 != a + b", "x^{2} \\neq a + b"},
      {ComparisonOpKind::LessThan, "x ** 2 < a + b", "x^{2} < a + b"},
      {ComparisonOpKind::LessThanEqual, "x ** 2 <= a + b", "x^{2} \\leq a + b"},
      {ComparisonOpKind::GreaterThan, "x ** 2 > a + b", "x^{2} > a + b"},
      {ComparisonOpKind::GreaterThanEqual, "x ** 2 >= a + b", "x^{2} \\geq a + b"},
  };
  for (const Row& r : rows) {
    // A comparison on its own never parenthesises its operands.
    const ComparisonOp op = cmp(r.kind, pw(x, num(2)), add({a, b}));
    EXPECT_EQ(render_comparison(PrintMode::Str, op), r.str);
    EXPECT_EQ(render_condition(PrintMode::Latex, op), r.latex);
  }
  // A negative literal operand keeps the parentheses that negative numbers get in LaTeX.
  EXPECT_EQ(render_comparison(PrintMode::Latex, cmp(ComparisonOpKind::Equal, num(-1), x)),
            "(-1) = x");
}

// A base that already carries a script at its top level is braced before
// another script is attached; every other base prints as it stands.
TEST(Printer, ScriptedBasesAreBraced) {
  const Expression i = Expression(index_i());
  auto named = [](const char* name) { return placeholder(name, 1); };
  auto with_custom = [](const char* latex) {
    PyPlaceholder p = placeholder("x", 1);
    p.custom_latex = latex;
    return p;
  };
  struct Row {
    const char* label;
    PyPlaceholder base;
    const char* subscripted;
    const char* squared;  // the power of the scalar of the same name or text
  };
  // A top-level _ or ^ in a name braces it before a subscript, but only a top-level ^ braces it
  // before a power, so d_1 and x_{ij} square bare. Scripts inside braces or \left( \right) do not
  // count, and neither does an escaped underscore. An escaped brace opens no group, so the _ after
  // it sits at the top level. A custom text is treated like a name.
  const Row rows[] = {
      {"plain", named("x"), "x_{i}", "x^{2}"},
      {"underscore", named("d_1"), "{d_1}_{i}", "d_1^{2}"},
      {"caret", named("x^2"), "{x^2}_{i}", "{x^2}^{2}"},
      {"braced script", named("x_{ij}"), "{x_{ij}}_{i}", "x_{ij}^{2}"},
      {"escaped underscore", named("x\\_1"), "x\\_1_{i}", "x\\_1^{2}"},
      {"escaped brace", named("x\\{_1"), "{x\\{_1}_{i}", "x\\{_1^{2}"},
      {"script inside braces", named("{x_1}"), "{x_1}_{i}", "{x_1}^{2}"},
      {"script inside delimiters", named("\\left(x^2\\right)"), "\\left(x^2\\right)_{i}",
       "\\left(x^2\\right)^{2}"},
      {"custom latex", with_custom("x^{*}"), "{x^{*}}_{i}", "{x^{*}}^{2}"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(typed(PrintMode::Latex, at(r.base, {i})), r.subscripted);
    // A scalar copy with the same name and custom text, so the power is tried on the same base
    // text.
    PyPlaceholder scalar = r.base;
    scalar.ndim = 0;
    EXPECT_EQ(typed(PrintMode::Latex, pw(Expression(scalar), num(2))), r.squared);
  }

  // A subscript base, a power of a subscript and other power bases.
  const Expression d_at = at(placeholder("d_1", 1), {i});
  // A subscript used as a power base is not braced again; the power follows the subscript
  // directly. A power used as a power base is parenthesised instead, and a script-bearing name is
  // braced in the exponent too. A subscript with custom text prints only that text.
  EXPECT_EQ(typed(PrintMode::Latex, pw(d_at, num(2))), "{d_1}_{i}^{2}");
  EXPECT_EQ(typed(PrintMode::Latex, pw(at(placeholder("x^2", 1), {i}), num(3))),
            "{x^2}_{i}^{3}");
  EXPECT_EQ(typed(PrintMode::Latex, pw(pw(a, num(2)), num(3))), "\\left(a^{2}\\right)^{3}");
  EXPECT_EQ(typed(PrintMode::Latex, pw(ph("x^*"), pw(ph("y^*"), num(2)))), "{x^*}^{{y^*}^{2}}");
  PySubscript custom = subscript(SubscriptedVariable{placeholder("x_1", 1)}, {i});
  custom.custom_latex = "X_{i}";
  EXPECT_EQ(typed(PrintMode::Latex, Expression(custom)), "X_{i}");
  // Plain and repr texts never change.
  EXPECT_EQ(typed(PrintMode::Str, pw(d_at, num(2))), "d_1[i] ** 2");
}

// Each row gives the LaTeX name, the axis count taken from the shape length and the kind. Integer
// variables add lower and upper bound lines, and a description, when set, adds a \text cell.
TEST(Printer, DecisionVariableLatexRows) {
  DecisionVar x_int = var(DecisionVarKind::Integer, "x", {N}, bound(num(0)), bound(N));
  EXPECT_EQ(decision_var_latex_row(x_int),
            "& x & 1\\text{-dim integer variable}\\\\ & & \\text{lower bound: }0 & \\\\ & & "
            "\\text{upper bound: }N & \\\\");

  DecisionVar x_bin = binary("x", {N});
  x_bin.description = "d";
  EXPECT_EQ(decision_var_latex_row(x_bin), "& x & 1\\text{-dim binary variable}& \\text{d}\\\\");
  // The description is text, escaped; the name is LaTeX and stands as written.
  DecisionVar described = binary("x_1", {N});
  described.description = "50% of {a,b}_c";
  EXPECT_EQ(decision_var_latex_row(described),
            "& x_1 & 1\\text{-dim binary variable}& \\text{50\\% of \\{a,b\\}\\_c}\\\\");

  // The semi-continuous row uses the variable's custom text for its name. The power lower bound is
  // parenthesised as a top-level power, and the upper bound uses the placeholder's custom text
  // \bar{U}.
  PyPlaceholder upper = placeholder("U", 1);
  upper.custom_latex = "\\bar{U}";
  DecisionVar semi = var(DecisionVarKind::SemiContinuous, "s", {}, bound(pw(N, num(2))),
                         bound(upper));
  semi.custom_latex = "\\sigma";
  EXPECT_EQ(decision_var_latex_row(semi),
            "& \\sigma & 0\\text{-dim semi-continuous variable}\\\\ & & \\text{lower bound: }"
            "\\left(N^{2}\\right) & \\\\ & & \\text{upper bound: }\\bar{U} & \\\\");

  // A bound's own custom text is used with no parentheses, and a subscript bound prints as L_{0}
  // until it gets custom text.
  EXPECT_EQ(decision_var_bound_latex(bound(with_latex(pw(N, num(2)), "M"))), "M");
  PySubscript sub = subscript(SubscriptedVariable{placeholder("L", 1)}, {num(0)});
  EXPECT_EQ(decision_var_bound_latex(DecisionVarBound{Box<PySubscript>(sub)}), "L_{0}");
  sub.custom_latex = "\\ell";
  EXPECT_EQ(decision_var_bound_latex(DecisionVarBound{Box<PySubscript>(sub)}), "\\ell");
}

// Set texts are the Str forms. Chained subscripts print one bracket pair per level with the -1
// term turned, a range end that is a modulo is parenthesised, and a placeholder set prints its
// name.
TEST(Printer, SetTexts) {
  const PySubscript inner = subscript(SubscriptedVariable{placeholder("S", 3)}, {num(0)});
  const PySubscript outer =
      subscript(SubscriptedVariable{Box<PySubscript>(inner)}, {add({a, num(-1)})});
  EXPECT_EQ(subscript_text(outer), "S[0][a - 1]");
  EXPECT_EQ(range_text(range(num(0), md(a, b))), "[0..(a % b))");
  EXPECT_EQ(belong_to_text(BelongTo{placeholder("E", 1)}), "E");
}

// 100000 nested Abs nodes pass the depth limit, so fmt throws DepthLimitError. The guard's counter
// is back at 0 afterwards, so the next render starts from no depth.
TEST(Printer, DeepTreesStopAtTheDepthLimit) {
  Expression deep = x;
  for (int i = 0; i < 100000; ++i) deep = unary(UnaryOpKind::Abs, std::move(deep));
  EXPECT_THROW(fmt(deep), DepthLimitError);
  EXPECT_EQ(DepthGuard::current(), 0u);

  // Just below the limit the printer still works.
  Expression below = x;
  for (int i = 0; i < 5000; ++i) below = unary(UnaryOpKind::Abs, std::move(below));
  // Each Abs adds two bars in Str, so 5000 * 2 + 1 for x gives 10001 characters.
  EXPECT_EQ(fmt(below).size(), 10001u);
  // In LaTeX each level adds \left| plus a space (7 characters) and a space plus \right| (8),
  // which is 15 per level plus 1 for x.
  EXPECT_EQ(render_expression(PrintMode::Latex, below).size(), 5000u * 15 + 1);
}

}  // namespace
}  // namespace tarvolin
