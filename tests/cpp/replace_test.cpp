/*
 * Tests the Replacer walk through a Recorder whose callbacks log every visit as
 * "<position>:<text>" and then answer through rules each test can override. Tests compare the
 * rebuilt tree, its Str text and the whole visit log. A refused answer at an inner node makes the
 * walk descend and rebuild that node from its children, while failures at leaves, at typed
 * positions, and errors that is_fatal accepts end the walk with that error. Rebuilding validates
 * each parent again, so answers that put a decision variable or a zero where the parent forbids
 * one come back as modeling or zero-division errors. Further tests cover condition trees, array
 * lengths, forall lists, callbacks that give no answer, and the depth limit.
 */
#include "analysis/replace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/printer.h"
#include "tree_fixtures.h"
#include "util/depth.h"

namespace tarvolin {
namespace {

using namespace fixtures;
using Log = std::vector<std::string>;

// A replacer that logs each call as "<position>:<plain text>" and answers
// through overridable rules; by default it hands every node back unchanged.
struct Recorder {
  // Callbacks append in call order, so a test can compare the whole visit sequence.
  Log calls;
  // Identity defaults; tests swap these rules after construction, and the callbacks read them
  // through this at call time.
  std::function<Result<Expression>(const Expression&)> on_expression = [](const Expression& e) {
    return Result<Expression>(e);
  };
  std::function<Result<ConditionalExpr>(const ConditionalExpr&)> on_condition =
      [](const ConditionalExpr& c) { return Result<ConditionalExpr>(c); };
  std::function<Result<PyPlaceholder>(const PyPlaceholder&)> on_placeholder =
      [](const PyPlaceholder& p) { return Result<PyPlaceholder>(p); };
  // Empty unless a test sets it; copied into the callbacks when they are built.
  std::function<bool(const Error&)> is_fatal;

  ReplacerCallbacks callbacks() {
    ReplacerCallbacks cb;
    // answer_every_expression adapts a plain answer function to the expression callback; every
    // lambda captures this, so the Recorder must outlive the callbacks it returns.
    cb.expression = answer_every_expression([this](const Expression& e) {
      // Logged before answering, so each entry shows the node as the walker saw it at that
      // position.
      calls.push_back("expr:" + render_expression(PrintMode::Str, e));
      return on_expression(e);
    });
    cb.condition = answer_every_condition([this](const ConditionalExpr& c) {
      calls.push_back("cond:" + render_condition(PrintMode::Str, c));
      return on_condition(c);
    });
    cb.placeholder = [this](const PyPlaceholder& p) {
      calls.push_back("placeholder:" + p.name);
      return on_placeholder(p);
    };
    cb.element = [this](const PyElement& e) {
      calls.push_back("element:" + e.name);
      return Result<PyElement>(e);
    };
    cb.decision_var = [this](const DecisionVar& v) {
      calls.push_back("var:" + v.name);
      return Result<DecisionVar>(v);
    };
    cb.subscript = [this](const PySubscript& s) {
      calls.push_back("subscript:" + subscript_text(s));
      return Result<PySubscript>(s);
    };
    cb.is_fatal = is_fatal;
    return cb;
  }

  Result<Expression> run(const Expression& target) {
    // Built on each run because is_fatal is copied when the callbacks are built, and a test may
    // set it after construction.
    const ReplacerCallbacks cb = callbacks();
    return Replacer(cb).replace_expr(target);
  }
};

std::string typed_text(const Expression& e) { return render_typed(PrintMode::Str, e); }

const PyPlaceholder N = placeholder("N");
// Index i ranges over [0..N), shown as "i in [0..N)" in the logged text.
PyElement index_i() { return range_element("i", num(0), N); }

TEST(Replace, IdentityVisitsEveryPositionInPreOrder) {
  const PyElement i = index_i();
  const DecisionVar x = binary("x", {Expression(N)});
  PyArrayLength len;
  len.array = Array{placeholder("a", 1)};
  len.description = "length";
  len.custom_latex = "n_a";
  // Takes the subscript so the same tree can be built with or without custom LaTeX on x[i].
  auto build = [&](const PySubscript& xi) {
    return add({
        with_latex(sum(i, with_latex(mul({num(2), xi}), "M"), ne(i, num(0))), "S"),
        with_latex(pw(ph("c"), num(2)), "P"),
        with_latex(unary(UnaryOpKind::Abs, ph("d")), "A"),
        Expression(len),
    });
  };
  // at returns an Expression; the PySubscript is taken out of its variant node.
  const PySubscript xi_plain = std::get<PySubscript>(at(x, {i}).node);
  PySubscript xi = xi_plain;
  xi.custom_latex = "x_i";
  const Expression target = build(xi);

  Recorder r;
  Result<Expression> result = r.run(target);
  ASSERT_TRUE(result.ok()) << result.error().message;
  // The subscript's custom LaTeX, the one that counts for equality, is gone.
  EXPECT_FALSE(*result == target);
  EXPECT_TRUE(*result == build(xi_plain));
  // Pre-order: a node is logged before its children. A reduction logs its element, then its
  // condition and both sides, then its operand; x[i] logs its variable then its index; the array
  // length reports only its placeholder, for 18 calls in all.
  EXPECT_EQ(r.calls, (Log{
                         "expr:sum(i in [0..N) s.t. i != 0, 2 * x[i]) + c ** 2 + |d| + len(a, 0)",
                         "expr:sum(i in [0..N) s.t. i != 0, 2 * x[i])",
                         "element:i",
                         "cond:i != 0",
                         "expr:i",
                         "expr:0",
                         "expr:2 * x[i]",
                         "expr:2",
                         "expr:x[i]",
                         "var:x",
                         "expr:i",
                         "expr:(c ** 2)",
                         "expr:c",
                         "expr:2",
                         "expr:|d|",
                         "expr:d",
                         "expr:len(a, 0)",
                         "placeholder:a",
                     }));

  // Rebuilt nodes lose their custom LaTeX; the array length keeps its own.
  const auto& terms = result->as<CommutativeOp>().terms;
  // terms[0] is the sum; its "S" and the inner product's "M" are gone after the rebuild.
  const auto& reduction = terms[0].as<ReductionOp>();
  EXPECT_FALSE(reduction.custom_latex);
  EXPECT_FALSE(reduction.operand->as<CommutativeOp>().custom_latex);
  EXPECT_FALSE(reduction.operand->as<CommutativeOp>().terms[1].as<PySubscript>().custom_latex);
  EXPECT_FALSE(terms[1].as<BinaryOp>().custom_latex);
  EXPECT_FALSE(terms[2].as<UnaryOp>().custom_latex);
  EXPECT_EQ(terms[3].as<PyArrayLength>().custom_latex, "n_a");
  EXPECT_EQ(terms[3].as<PyArrayLength>().description, "length");
}

TEST(Replace, Answers) {
  const Expression x = binary("x");
  const Expression a = ph("a");
  const PyElement i = index_i();
  const Expression ai = at(placeholder("a", 1), {i});

  struct Row {
    const char* label;
    Expression target;
    std::function<Result<Expression>(const Expression&)> answer;
    const char* expected;  // Str text of the result
  };
  // Answers with to for any node equal to from and hands every other node back; from and to are
  // copied into the returned lambda.
  auto swap = [](Expression from, Expression to) {
    return [from, to](const Expression& e) -> Result<Expression> { return e == from ? to : e; };
  };
  // Each row gives a target, an answer rule and the expected Str text: replacing a in x + a with b
  // + c flattens into x + b + c, and a zero answer stays as a term.
  const std::vector<Row> rows = {
      {"placeholders become a variable", add({x, a, num(1)}),
       [x](const Expression& e) -> Result<Expression> {
         // Every placeholder becomes x, so x + a + 1 turns into x + x + 1.
         return e.is<PyPlaceholder>() ? x : e;
       },
       "x + x + 1"},
      {"zero term stays", add({x, a}), swap(a, num(0)), "x + 0"},
      {"sums nest", add({x, a}), swap(a, add({ph("b"), ph("c")})), "x + b + c"},
      {"root replaced", add({x, a}), [](const Expression&) -> Result<Expression> { return num(7); },
       "7"},
      {"sum becomes product", sum(i, ai),
       [](const Expression& e) -> Result<Expression> {
         // The root sum is answered with a copy whose kind is Prod; its index and operand are
         // kept.
         if (const auto* r = e.get_if<ReductionOp>(); r && r->kind == ReductionOpKind::Sum) {
           ReductionOp p = *r;
           p.kind = ReductionOpKind::Prod;
           return Expression(std::move(p));
         }
         return e;
       },
       "prod(i in [0..N), a[i])"},
      {"inner failures mean not replaced", add({x, unary(UnaryOpKind::Ln, a)}),
       [](const Expression& e) -> Result<Expression> {
         // Refusals at the sum and the ln are not failures: the walk descends, rebuilds them from
         // the children's identity answers, and the text equals the input.
         if (e.is<CommutativeOp>() || e.is<UnaryOp>()) return Error::runtime("refused");
         return e;
       },
       "x + ln(a)"},
      {"exponent replaced by data", pw(x, num(2)), swap(num(2), num(3)), "x ** 3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A fresh Recorder per row so logs and rules do not carry over.
    Recorder r;
    r.on_expression = row.answer;
    Result<Expression> result = r.run(row.target);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(typed_text(*result), row.expected);
  }
}

TEST(Replace, Failures) {
  const Expression x = binary("x");
  const Expression a = ph("a");
  const PyElement i = index_i();
  auto swap = [](Expression from, Expression to) {
    return [from, to](const Expression& e) -> Result<Expression> { return e == from ? to : e; };
  };
  // a is two-dimensional and subscripted once, so a_row is a[0].
  const PySubscript a_row = std::get<PySubscript>(at(placeholder("a", 2), {num(0)}).node);
  // nested is a[0][1], a subscript whose variable is itself a subscript.
  const Expression nested = subscript(SubscriptedVariable{Box<PySubscript>(a_row)}, {num(1)});

  struct Row {
    const char* label;
    Expression target;
    std::function<Result<Expression>(const Expression&)> answer;
    ErrorKind kind;
    const char* message;
  };
  // Each answer puts a decision variable or a zero where the rebuilt parent forbids it; for
  // example, answering a with x inside |a| fails because a unary operand may not hold a decision
  // variable. The last row's answer matches nothing, so it fails only because a subscript of a
  // subscript cannot be rebuilt.
  const std::vector<Row> rows = {
      {"variable under a unary operation", unary(UnaryOpKind::Abs, a), swap(a, x),
       ErrorKind::ModelingError, "the operand of the unary op contains a decision variable"},
      {"variable as an exponent", pw(a, ph("n")), swap(ph("n"), x), ErrorKind::ModelingError,
       "the exponent contains a decision variable"},
      {"variable inside a modulo", md(a, ph("b")), swap(ph("b"), x), ErrorKind::ModelingError,
       "the modulo op contains a decision variable"},
      {"variable to a negative power", pw(a, num(-1)), swap(a, x), ErrorKind::ModelingError,
       "a decision variable can be raised to only a positive power"},
      {"modulo by zero", md(a, ph("b")), swap(ph("b"), num(0)), ErrorKind::ZeroDivisionError,
       "modulo by zero"},
      {"variable in a subscript", at(placeholder("c", 1), {a}), swap(a, x),
       ErrorKind::ModelingError, "a subscript contains a decision variable"},
      {"variable in a condition", sum(i, num(1), ne(i, a)), swap(a, x), ErrorKind::ModelingError,
       "the condition expression contains a decision variable"},
      {"failure at a leaf", add({a, num(1)}),
       [](const Expression&) -> Result<Expression> {
         // Every position fails, leaves a and 1 included, so the first leaf's failure becomes the
         // result.
         return Error::type("failed to convert into expression.");
       },
       ErrorKind::TypeError, "failed to convert into expression."},
      {"subscript of a subscript", add({nested, num(1)}), swap(num(9), num(9)),
       ErrorKind::ModelingError, "Subscripted variable with subscript is not supported"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Recorder r;
    r.on_expression = row.answer;
    Result<Expression> result = r.run(row.target);
    ASSERT_FALSE(result.ok()) << typed_text(*result);
    EXPECT_EQ(result.error().kind, row.kind);
    EXPECT_EQ(result.error().message, row.message);
  }

  // Failing everything: the inner calls are discarded, the first leaf fails,
  // and nothing after it is called.
  Recorder none;
  none.on_expression = [](const Expression&) -> Result<Expression> {
    return Error::type("failed to convert into expression.");
  };
  EXPECT_FALSE(none.run(add({mul({num(2), a}), ph("b")})).ok());
  // The failures at 2 * a + b and 2 * a are discarded and the walk descends; 2 is the first leaf,
  // its failure ends the walk, and a and b are never asked.
  EXPECT_EQ(none.calls, (Log{"expr:2 * a + b", "expr:2 * a", "expr:2"}));

  // At a typed position the failure propagates.
  Recorder typed_failure;
  // The subscripted variable is a typed position that must hold a placeholder, so this error is
  // returned as the result.
  typed_failure.on_placeholder = [](const PyPlaceholder&) -> Result<PyPlaceholder> {
    return Error::type("'BinaryVar' object cannot be converted to 'Placeholder'");
  };
  Result<Expression> failed = typed_failure.run(at(placeholder("a", 2), {num(0), num(1)}));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "'BinaryVar' object cannot be converted to 'Placeholder'");

  // Replacing the whole nested subscript avoids the refusal.
  Recorder whole;
  // Answering nested as a whole means its inner subscript is never rebuilt, so the refusal never
  // arises.
  whole.on_expression = swap(nested, at(binary("y", {num(2), num(2)}), {num(0), num(1)}));
  Result<Expression> replaced = whole.run(add({nested, num(1)}));
  ASSERT_TRUE(replaced.ok()) << replaced.error().message;
  EXPECT_EQ(typed_text(*replaced), "y[0, 1] + 1");
}

TEST(Replace, NoAnswerMeansTheNodeItself) {
  // A replacer that borrows each node (moving it out and back) and answers
  // nothing: inner nodes are walked and rebuilt, leaves kept as they are.
  const PyElement i = index_i();
  const Expression target = add({sum(i, mul({num(2), ph("a")}), ne(i, num(0))), ph("b")});
  Recorder typed;
  ReplacerCallbacks cb = typed.callbacks();
  int calls = 0;
  // An empty optional means no answer; the node is moved back before returning, so the walker
  // still finds it in place.
  cb.expression = [&](Expression& node) -> Result<std::optional<Expression>> {
    Expression borrowed = std::move(node);
    node = std::move(borrowed);
    ++calls;
    return std::optional<Expression>();
  };
  cb.condition = [&](ConditionalExpr&) -> Result<std::optional<ConditionalExpr>> {
    ++calls;
    return std::optional<ConditionalExpr>();
  };
  Result<Expression> same = Replacer(cb).replace_expr(target);
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(*same == target);
  // The element i goes through the recorder's element callback and is not counted here.
  EXPECT_EQ(calls, 9);  // add, sum, condition, i, 0, mul, 2, a, b
}

TEST(Replace, FatalFailuresAreNotSwallowed) {
  Recorder r;
  r.on_expression = [](const Expression& e) -> Result<Expression> {
    // The error at the root add is fatal by is_fatal below, so the walk stops instead of
    // descending and the log holds only the root.
    if (e.is<CommutativeOp>()) return Error(ErrorKind::PythonException, "KeyboardInterrupt");
    return e;
  };
  r.is_fatal = [](const Error& e) { return e.message == "KeyboardInterrupt"; };
  Result<Expression> result = r.run(add({ph("a"), ph("b")}));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "KeyboardInterrupt");
  EXPECT_EQ(r.calls, (Log{"expr:a + b"}));

  // The sum's expression answer now succeeds, its element is visited, and the fatal condition
  // answer stops the walk before the condition's sides or the operand.
  r.on_condition = [](const ConditionalExpr&) -> Result<ConditionalExpr> {
    return Error(ErrorKind::PythonException, "KeyboardInterrupt");
  };
  r.calls.clear();
  const PyElement i = index_i();
  result = r.run(sum(i, num(1), ne(i, num(0))));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(r.calls, (Log{"expr:sum(i in [0..N) s.t. i != 0, 1)", "element:i", "cond:i != 0"}));
}

TEST(Replace, Conditions) {
  const PyElement i = index_i();
  const ConditionalExpr cond =
      logical(LogicalOpKind::Or, {ne(i, num(0)), with_latex(cmp(ComparisonOpKind::LessThan, i, ph("k")), "L")});

  // Identity: every term visited, the tree rebuilt equal and without LaTeX.
  Recorder r;
  const ReplacerCallbacks cb = r.callbacks();
  // Entry point for a condition tree: each logical term is visited, then both sides of each
  // comparison.
  Result<ConditionalExpr> same = Replacer(cb).replace_condition(cond);
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(*same == cond);
  // Equal to the input though the "L" LaTeX on the second comparison is gone, so that LaTeX does
  // not count for condition equality.
  EXPECT_FALSE(std::get<ComparisonOp>(std::get<LogicalOp>(same->v).terms[1].v).custom_latex);
  EXPECT_EQ(r.calls, (Log{"cond:i != 0 or i < k", "cond:i != 0", "expr:i", "expr:0",
                          "cond:i < k", "expr:i", "expr:k"}));

  // A comparison answered by another kind replaces the node as a whole.
  Recorder swap;
  swap.on_condition = [](const ConditionalExpr& c) -> Result<ConditionalExpr> {
    const auto* op = std::get_if<ComparisonOp>(&c.v);
    if (op && op->kind == ComparisonOpKind::NotEqual) {
      // The NotEqual becomes an Equal over the same sides; the LessThan term keeps its kind.
      return ConditionalExpr(cmp(ComparisonOpKind::Equal, *op->left, *op->right));
    }
    return c;
  };
  const ReplacerCallbacks swap_cb = swap.callbacks();
  Result<ConditionalExpr> swapped = Replacer(swap_cb).replace_condition(cond);
  ASSERT_TRUE(swapped.ok());
  EXPECT_EQ(render_condition(PrintMode::Str, *swapped), "i == 0 or i < k");
}

TEST(Replace, ArrayLengthsAndForallLists) {
  PyArrayLength len;
  len.array = Array{placeholder("a", 2)};
  len.axis = 1;
  len.description = "columns";

  Recorder rename;
  // The rename keeps ndim 2, so the array length is rebuilt over b with axis 1.
  rename.on_placeholder = [](const PyPlaceholder& p) -> Result<PyPlaceholder> {
    PyPlaceholder renamed = p;
    renamed.name = "b";
    return renamed;
  };
  Result<Expression> renamed = rename.run(Expression(len));
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(render_expression(PrintMode::Repr, *renamed),
            "ArrayLength(array=Placeholder(name='b', ndim=2), axis=1)");

  Recorder scalar;
  scalar.on_placeholder = [](const PyPlaceholder& p) -> Result<PyPlaceholder> {
    // A zero-dimensional answer leaves axis 1 nothing to index, so the rebuild is refused.
    return placeholder(p.name, 0);
  };
  Result<Expression> refused = scalar.run(Expression(len));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "the placeholder a is a scalar");

  const PyElement i = index_i();
  const PyElement j = range_element("j", num(0), N);
  // i has no condition; j carries j != i.
  Result<ForallList> forall = make_forall_list({IndexItem{i, std::nullopt}, IndexItem{j, ne(j, i)}});
  ASSERT_TRUE(forall.ok());

  Recorder identity;
  const ReplacerCallbacks cb = identity.callbacks();
  Result<ForallList> same = Replacer(cb).replace_forall(*forall);
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(*same == *forall);
  // Elements are visited first in list order, then j's condition and its two sides.
  EXPECT_EQ(identity.calls, (Log{"element:i", "element:j", "cond:j != i", "expr:j", "expr:i"}));

  // The new list is validated again.
  ReplacerCallbacks merge = identity.callbacks();
  // Both elements are answered with i and the declined condition is rebuilt as before, so the new
  // list holds i twice and is refused.
  merge.element = [&](const PyElement&) { return Result<PyElement>(i); };
  merge.condition = answer_every_condition(
      [](const ConditionalExpr&) -> Result<ConditionalExpr> { return Error::runtime("declined"); });
  Result<ForallList> duplicated = Replacer(merge).replace_forall(*forall);
  ASSERT_FALSE(duplicated.ok());
  EXPECT_EQ(duplicated.error().message, "forall has duplicated indices");
}

TEST(Replace, DeepTreesStopAtTheDepthLimit) {
  Expression deep = ph("x");
  for (int i = 0; i < 100000; ++i) deep = unary(UnaryOpKind::Ceil, std::move(deep));
  ReplacerCallbacks cb;
  cb.expression = answer_every_expression(
      [](const Expression&) -> Result<Expression> { return Error::runtime("no"); });
  // The depth limit is thrown as DepthLimitError, not returned as an Error.
  EXPECT_THROW((void)Replacer(cb).replace_expr(std::move(deep)), DepthLimitError);
  // The guard's counter is back at zero, so unwinding released every level's guard.
  EXPECT_EQ(DepthGuard::current(), 0u);

  // Just below the limit the walk completes.
  Expression below = ph("x");
  for (int i = 0; i < 5000; ++i) below = unary(UnaryOpKind::Ceil, std::move(below));
  cb.expression = answer_every_expression([](const Expression& e) -> Result<Expression> {
    // Only the placeholder at the bottom is answered; each Ceil level is rebuilt around it.
    if (e.is<PyPlaceholder>()) return ph("y");
    return Error::runtime("no");
  });
  Result<Expression> replaced = Replacer(cb).replace_expr(std::move(below));
  ASSERT_TRUE(replaced.ok());
  const Expression* inner = &*replaced;
  while (const auto* op = inner->get_if<UnaryOp>()) inner = op->operand.get();
  EXPECT_EQ(inner->as<PyPlaceholder>().name, "y");
}

}  // namespace
}  // namespace tarvolin
