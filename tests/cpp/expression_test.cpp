/*
 * Checks the expression model's value semantics and its text output. A parameterized suite runs
 * each EqCase through == in both directions and, for equal pairs, requires equal hashes. Other
 * tests cover deep copies, assigning a child over its parent, and the DepthLimitError guard on
 * copy, compare, hash and debug text for deep trees, on both a normal and a small thread stack.
 * They also cover releasing deep trees and the exact strings from debug_text, debug_quote and the
 * two float formatters.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <functional>
#include <limits>

#include "model/debug_text.h"
#include "model_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

// One equality case: `what` names it in output, and `equal` is the expected result of both a == b
// and b == a.
struct EqCase {
  const char* what;
  Expression a;
  Expression b;
  bool equal;
};

// Lets gtest print a case by its description instead of dumping its bytes in failure messages.
void PrintTo(const EqCase& c, std::ostream* os) { *os << c.what; }

// Sets every optional placeholder field; the case below expects this to equal a bare P("p", 1), so
// shape, dtype, description and custom_latex play no part in ==.
Expression placeholder_with_extras() {
  PyPlaceholder p;
  p.name = "p";
  p.ndim = 1;
  p.shape.emplace();
  p.shape->emplace_back(Box<Expression>(I(3)));
  p.dtype = DataType::Integer;
  p.description = "demand";
  p.custom_latex = "P";
  return p;
}

// An empty `latex` leaves custom_latex unset, so subscript("x_i") and subscript("") differ only in
// that field.
Expression subscript(const std::string& latex) {
  PySubscript s;
  PyPlaceholder x;
  x.name = "x";
  x.ndim = 1;
  s.variable.v = x;
  s.subscripts.items.push_back(E("i"));
  if (!latex.empty()) s.custom_latex = latex;
  return s;
}

Expression element_with(const std::string& description, const std::string& latex) {
  PyElement e = element("i", P("N"));
  e.description = description;
  e.custom_latex = latex;
  return e;
}

Expression reduction(ReductionOpKind kind) {
  ReductionOp r;
  r.kind = kind;
  r.index = element("i", P("N"));
  r.operand = Box<Expression>(subscript(""));
  return r;
}

// i over j over the placeholder `name`.
Expression chained_element(const std::string& name) {
  PyElement j;
  j.name = "j";
  j.ndim = 1;
  PyPlaceholder set;
  set.name = name;
  set.ndim = 2;
  j.belong_to.v = set;
  PyElement i;
  i.name = "i";
  i.ndim = 0;
  // The chain is i, then j, then the placeholder, so two chains built with different names differ
  // only at the innermost level and == must reach it.
  i.belong_to.v = Box<PyElement>(std::move(j));
  return i;
}

// Same as binary_var(name) except for the kind, so the case using it varies the kind alone.
Expression integer_var(const std::string& name) {
  DecisionVar v = binary_var(name);
  v.kind = DecisionVarKind::Integer;
  return v;
}

std::vector<EqCase> eq_cases() {
  std::vector<EqCase> cases;
  auto add_case = [&](const char* what, Expression a, Expression b, bool eq) {
    cases.push_back({what, std::move(a), std::move(b), eq});
  };
  add_case("Integer 2 equals Float 2.0", I(2), F(2.0), true);
  add_case("0.0 equals -0.0", F(0.0), F(-0.0), true);
  // Because `equal` is false, AgreesWithHash skips the hash check here, so NaN hashes are left
  // unconstrained.
  add_case("NaN is not equal to itself", F(std::nan("")), F(std::nan("")), false);
  // Worked number: 2^53 + 1 = 9007199254740993 has no double and rounds to 9007199254740992.0, and
  // the case requires the Integer to equal that Float. Together with the next case, the Float
  // equals both Integers while they differ from each other, and the hashes of the Integer and the
  // Float must match.
  add_case("Integer above 2^53 equals the nearest Float", I((std::int64_t{1} << 53) + 1),
           F(9007199254740992.0), true);
  add_case("two Integers compare exactly", I((std::int64_t{1} << 53) + 1), I(std::int64_t{1} << 53),
           false);
  add_case("Integer 1 in a sum equals Float 1.0 in a sum", add(P("x"), I(1)), add(P("x"), F(1.0)),
           true);
  add_case("literal never equals another kind", I(1), P("x"), false);
  add_case("placeholder ignores shape, dtype, description, latex", placeholder_with_extras(),
           P("p", 1), true);
  add_case("placeholder ndim differs", P("p", 1), P("p", 2), false);
  add_case("subscript latex takes part", subscript("x_i"), subscript(""), false);
  add_case("element ignores description and latex", element_with("d", "\\iota"), E("i"), true);
  add_case("term order matters", add(P("a"), P("b")), add(P("b"), P("a")), false);
  add_case("sum latex ignored", with_latex(add(P("a"), P("b")), "s"), add(P("a"), P("b")), true);
  add_case("kinds of decision variables differ", V("x"), integer_var("x"), false);
  add_case("sum and prod reductions differ", reduction(ReductionOpKind::Sum),
           reduction(ReductionOpKind::Prod), false);
  add_case("element chains equal", chained_element("A"), chained_element("A"), true);
  add_case("element chains differ deep down", chained_element("A"), chained_element("B"), false);
  return cases;
}

class Equality : public ::testing::TestWithParam<EqCase> {};

// Compares both ways to catch asymmetric ==; hashes are compared only for equal pairs, since
// unequal values may collide.
TEST_P(Equality, AgreesWithHash) {
  const EqCase& c = GetParam();
  EXPECT_EQ(c.a == c.b, c.equal);
  EXPECT_EQ(c.b == c.a, c.equal);
  if (c.equal) {
    EXPECT_EQ(hash_value(c.a), hash_value(c.b));
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, Equality, ::testing::ValuesIn(eq_cases()));

TEST(Expression, CopyIsDeepAndIndependent) {
  Expression original = add(mul(I(2), P("x")), reduction(ReductionOpKind::Sum));
  Expression copy = original;
  EXPECT_TRUE(copy == original);
  // Clearing the original's terms leaves the copy's two terms intact, so the copy owns its own
  // children.
  original.as<CommutativeOp>().terms.clear();
  EXPECT_EQ(copy.as<CommutativeOp>().terms.size(), 2u);
  Expression moved_into = P("y");
  moved_into = std::move(copy.as<CommutativeOp>().terms[0]);  // a child of another tree
  EXPECT_EQ(show(moved_into), "*[2, x]");
}

TEST(Expression, AssigningAChildToItsParent) {
  Expression e = add(mul(I(2), P("x")), P("y"));
  // The right side lives inside `e` itself, so assignment has to take the child's value before the
  // old tree goes; the expected text shows the product survived.
  e = std::move(e.as<CommutativeOp>().terms[0]);
  EXPECT_EQ(show(e), "*[2, x]");
}

// Wraps `depth` Abs nodes around x in a loop, giving a tree `depth` levels deep without recursion
// while building it.
Expression unary_chain(std::size_t depth) {
  Expression e = P("x");
  for (std::size_t i = 0; i < depth; ++i) {
    UnaryOp op;
    op.kind = UnaryOpKind::Abs;
    op.operand = Box<Expression>(std::move(e));
    e = Expression(std::move(op));
  }
  return e;
}

TEST(Expression, DeepTreesAreReleasedAndGuarded) {
  {
    // 100000 levels is past the limit that copy, ==, hash_value and debug_text enforce; each must
    // throw DepthLimitError instead of running out of stack.
    Expression deep = unary_chain(100000);
    EXPECT_THROW({ Expression copy = deep; }, DepthLimitError);
    EXPECT_THROW((void)(deep == deep), DepthLimitError);
    EXPECT_THROW((void)hash_value(deep), DepthLimitError);
    EXPECT_THROW((void)debug_text(deep), DepthLimitError);
  }  // destroyed here without recursion
  // After the throws and the destruction, the guard's depth count must be back at zero, so every
  // exit from a guarded walk unwinds it.
  EXPECT_EQ(DepthGuard::current(), 0u);

  Expression sum = P("x");
  // The size check shows add appends to an existing sum instead of nesting, so 100000 additions
  // give one wide node with 100001 terms and no depth problem.
  for (int i = 0; i < 100000; ++i) sum = add(std::move(sum), P("y"));
  EXPECT_EQ(sum.as<CommutativeOp>().terms.size(), 100001u);

  // A chain of logical nodes, inside a reduction's condition as well.
  {
    ConditionalExpr chain = cmp(ComparisonOpKind::Equal, P("x"), I(1));
    for (int i = 0; i < 500000; ++i) {
      LogicalOp op;
      op.kind = LogicalOpKind::And;
      op.terms.push_back(std::move(chain));
      chain = ConditionalExpr(std::move(op));
    }
    EXPECT_THROW({ ConditionalExpr copy = chain; }, DepthLimitError);
    EXPECT_THROW((void)(chain == chain), DepthLimitError);
    EXPECT_THROW((void)hash_value(chain), DepthLimitError);
    ReductionOp r;
    r.index = element("i", P("N"));
    // Moving the 500000-deep condition and a 1000-deep operand into one ReductionOp checks that
    // release also handles deep trees reached through a reduction's condition.
    r.condition = std::move(chain);
    r.operand = Box<Expression>(unary_chain(1000));
    Expression reduction = std::move(r);
  }  // destroyed here without recursion
  EXPECT_EQ(DepthGuard::current(), 0u);

  // 1000 levels stays within the limit, so copy, == and hash succeed and agree.
  Expression moderate = unary_chain(1000);
  Expression copy = moderate;
  EXPECT_TRUE(copy == moderate);
  EXPECT_EQ(hash_value(copy), hash_value(moderate));
}

// Runs `body` on a thread whose stack is `stack_bytes` large.
void run_on_small_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
  pthread_t thread;
  // A captureless lambda converts to the plain function pointer pthread_create needs; it calls the
  // std::function passed through the void* argument.
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<std::function<void()>*>(arg))();
    return nullptr;
  };
  // Passing &body works because the join below waits for the thread before `body` goes out of
  // scope; a failed ASSERT returns early from this void function.
  ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(Expression, WalksStopBeforeASmallThreadStackRunsOut) {
  // Well inside the unit limit, but far too deep for 512 KiB of stack.
  Expression deep = unary_chain(2500);
  bool copy_refused = false, debug_refused = false;
  // 2500 levels passes the depth count, so refusal here must come from the small stack itself.
  // Exceptions are caught inside the thread body because one escaping the thread would end the
  // process.
  run_on_small_stack(512 * 1024, [&] {
    try {
      Expression copy = deep;
    } catch (const DepthLimitError&) {
      copy_refused = true;
    }
    try {
      (void)debug_text(deep);
    } catch (const DepthLimitError&) {
      debug_refused = true;
    }
  });
  EXPECT_TRUE(copy_refused);
  EXPECT_TRUE(debug_refused);
  // On this thread's full-size stack the same walks succeed.
  Expression copy = deep;
  EXPECT_TRUE(copy == deep);
}

TEST(DebugText, Records) {
  // Debug text is a nested record form: the variant name, then the record with its fields in
  // order, optional fields as None or Some(...), and whole floats with ".0", as in "Float(2.0)".
  EXPECT_EQ(debug_text(I(3)), "NumberLit(PyNumberLit { value: Integer(3) })");
  EXPECT_EQ(debug_text(F(2.0)), "NumberLit(PyNumberLit { value: Float(2.0) })");
  EXPECT_EQ(debug_text(P("x", 2)),
            "Placeholder(PyPlaceholder { name: \"x\", ndim: 2, shape: None, dtype: None, "
            "jagged: false, description: None, custom_latex: None })");
  PyPlaceholder partial;
  partial.name = "a";
  partial.ndim = 2;
  partial.shape.emplace();
  // A nullopt shape entry prints as None inside Some([...]), next to Some(...) for a known length.
  partial.shape->emplace_back(std::nullopt);
  partial.shape->emplace_back(Box<Expression>(I(3)));
  partial.dtype = DataType::Float;
  EXPECT_EQ(debug_text(partial),
            "PyPlaceholder { name: \"a\", ndim: 2, shape: Some([None, Some(NumberLit(PyNumberLit "
            "{ value: Integer(3) }))]), dtype: Some(Float), jagged: false, description: None, "
            "custom_latex: None }");
  EXPECT_EQ(debug_text(binary_var("x")),
            "DecisionVar { name: \"x\", shape: [], kind: Binary, lower_bound: "
            "Expression(NumberLit(PyNumberLit { value: Integer(0) })), upper_bound: "
            "Expression(NumberLit(PyNumberLit { value: Integer(1) })), description: None, "
            "custom_latex: None }");
  ConditionalExpr c = cmp(ComparisonOpKind::LessThanEqual, P("x", 0), I(3));
  // The quote, backslash, newline and tab in custom_latex must come out escaped inside the quoted
  // string.
  std::get<ComparisonOp>(c.v).custom_latex = "a\"b\\c\n\t";
  EXPECT_EQ(debug_text(c),
            "ComparisonOp(ComparisonOp { kind: LessThanEqual, left: Placeholder(PyPlaceholder { "
            "name: \"x\", ndim: 0, shape: Some([]), dtype: None, jagged: false, description: None, "
            "custom_latex: None }), right: NumberLit(PyNumberLit { value: Integer(3) }), "
            "custom_latex: Some(\"a\\\"b\\\\c\\n\\t\") })");
}

TEST(DebugText, QuotedTextsEscapeWhatCannotBePrinted) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"caf\xc3\xa9 \xe6\x97\xa5", "\"caf\xc3\xa9 \xe6\x97\xa5\""},   // letters pass
      {"a\xc2\x85" "b", "\"a\\u{85}b\""},                           // C1 control
      {"a\xc2\xa0" "b", "\"a\\u{a0}b\""},                           // no-break space
      {"a\xe2\x80\x8b" "b", "\"a\\u{200b}b\""},                     // zero-width space
      {"a\xe2\x80\xa8" "b", "\"a\\u{2028}b\""},                     // line separator
      {"a\xef\xbb\xbf" "b", "\"a\\u{feff}b\""},                     // byte order mark
      {"a\xee\x80\x80" "b", "\"a\\u{e000}b\""},                     // private use
      {"a\xef\xbf\xbf" "b", "\"a\\u{ffff}b\""},                     // noncharacter
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},                 // emoji passes
      {"a\xff" "b", "\"a\xff" "b\""},                               // not UTF-8: as it is
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(debug_quote(std::string(text)), expected) << text;
  }
  // Built with an explicit length of 3 so the embedded NUL is kept; it prints as \0.
  EXPECT_EQ(debug_quote(std::string("a\0b", 3)), "\"a\\0b\"");
}

struct NumberCase {
  double value;
  const char* display;
  const char* debug;
};

TEST(NumberText, DisplayAndDebug) {
  const double inf = std::numeric_limits<double>::infinity();
  // Display text never uses an exponent and drops ".0". Debug text keeps ".0" on whole values and,
  // in these cases, switches to exponent form from 1e16 up and below 1e-4. For example, 1e15 gives
  // "1000000000000000.0" but 1e16 gives "1e16", and 1e-4 gives "0.0001" but 1.5e-5 gives "1.5e-5".
  // Both forms keep the sign of -0.0 and write NaN and the infinities the same way.
  const NumberCase cases[] = {
      {2.0, "2", "2.0"},
      {0.5, "0.5", "0.5"},
      {-0.0, "-0", "-0.0"},
      {0.0, "0", "0.0"},
      {1e20, "100000000000000000000", "1e20"},
      {1e16, "10000000000000000", "1e16"},
      {1e15, "1000000000000000", "1000000000000000.0"},
      {1e-7, "0.0000001", "1e-7"},
      {1e-4, "0.0001", "0.0001"},
      {1.5e-5, "0.000015", "1.5e-5"},
      {123.456, "123.456", "123.456"},
      {-2.5, "-2.5", "-2.5"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
  };
  for (const NumberCase& c : cases) {
    // Each failure message shows the other form, so a failing line identifies its case.
    EXPECT_EQ(float_display_text(c.value), c.display) << c.debug;
    EXPECT_EQ(float_debug_text(c.value), c.debug) << c.display;
  }
  // 1e300 shows that display text writes out all 301 digits rather than switching to an exponent.
  EXPECT_EQ(float_display_text(1e300), "1" + std::string(300, '0'));
}

}  // namespace
}  // namespace tarvolin
