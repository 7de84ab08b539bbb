/*
 * Checks the expression walker and the visitors built on it: the order in which ExprVisitor
 * descends into children, its depth guard on very deep trees, and what the name-set,
 * name-conflict, placeholder, element-scope and decision-variable visitors collect. Trees are
 * built node by node with tree_fixtures.h, so the walker sees them exactly as written.
 * LoggingVisitor records one tag per callback while forwarding to the base descents, so each
 * expected log spells out both what is reached and in what order. Visitors that keep pointers into
 * walked trees are used only while those trees are alive.
 */
#include "analysis/walker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/element_scope.h"
#include "analysis/visitors.h"
#include "tree_fixtures.h"
#include "util/depth.h"

namespace tarvolin {
namespace {

using namespace fixtures;

// Logs every callback with the default descents kept.
class LoggingVisitor : public ExprVisitor {
 public:
  // Unlike the other overrides, this one does not forward to the base callback.
  void visit_placeholder(const PyPlaceholder& p) override { log.push_back("P:" + p.name); }
  void visit_element(const PyElement& e) override {
    log.push_back("E:" + e.name);
    ExprVisitor::visit_element(e);
  }
  void visit_decision_var(const DecisionVar& v) override {
    log.push_back("V:" + v.name);
    ExprVisitor::visit_decision_var(v);
  }
  void visit_index(const PyElement& e) override {
    log.push_back("I:" + e.name);
    ExprVisitor::visit_index(e);
  }
  void visit_array_length(const PyArrayLength& a) override {
    log.push_back("L");
    ExprVisitor::visit_array_length(a);
  }
  std::vector<std::string> log;
};

std::vector<std::string> walk_log(const Expression& e) {
  LoggingVisitor v;
  v.walk_expr(e);
  return v.log;
}

using Log = std::vector<std::string>;

// A variable logs itself, then its shape, then its upper bound before its lower one. Literals
// produce no entry.
TEST(Walker, ChildOrder) {
  const DecisionVar x = var(DecisionVarKind::Continuous, "x", {ph("n")}, bound(placeholder("L")),
                            bound(placeholder("U")));
  EXPECT_EQ(walk_log(x), (Log{"V:x", "P:n", "P:U", "P:L"}));

  const PyElement i = range_element("i", num(0), ph("N"));
  const DecisionVar xs = binary("xs", {ph("N")});
  const Expression body = at(xs, {i});
  // A reduction visits its index first, then the condition, then the body; each element reference
  // logs the element and then the end of its range.
  EXPECT_EQ(walk_log(sum(i, body, ne(i, ph("k")))),
            (Log{"I:i", "E:i", "P:N", "E:i", "P:N", "P:k", "V:xs", "P:N", "E:i", "P:N"}));

  PyArrayLength len;
  len.array = Array{subscript(SubscriptedVariable{placeholder("a", 2)}, {i})};
  // An array length logs L before its array, and commutative terms are walked left to right.
  EXPECT_EQ(walk_log(add({Expression(len), md(ph("b"), ph("c")), unary(UnaryOpKind::Abs, ph("d"))})),
            (Log{"L", "P:a", "E:i", "P:N", "P:b", "P:c", "P:d"}));

  // A subscript of a subscript: the inner variable first, then the inner
  // subscripts, then the outer ones.
  const PySubscript inner = subscript(SubscriptedVariable{placeholder("a", 2)}, {ph("p")});
  EXPECT_EQ(walk_log(subscript(SubscriptedVariable{Box<PySubscript>(inner)}, {ph("q")})),
            (Log{"P:a", "P:p", "P:q"}));

  // An element set walks to the end of the chain.
  const PyElement j = element_element("j", placeholder_element("m", placeholder("M", 3)));
  EXPECT_EQ(walk_log(j), (Log{"E:j", "E:m", "P:M"}));

  LoggingVisitor cond;
  // A logical condition walks each comparison left operand first; the literal 1 logs nothing.
  cond.walk_condition(logical(LogicalOpKind::Or, {eq(ph("a"), num(1)), ne(ph("b"), ph("c"))}));
  EXPECT_EQ(cond.log, (Log{"P:a", "P:b", "P:c"}));
}

// 100000 nested products exceed the depth limit, so the walk throws, and afterwards DepthGuard's
// counter is back at 0. 5000 levels walk fully and log 5000 c placeholders plus the innermost x,
// 5001 entries.
TEST(Walker, DeepTreesStopAtTheDepthLimit) {
  Expression deep = ph("x");
  for (int i = 0; i < 100000; ++i) deep = pair(CommutativeOpKind::Mul, num(2), std::move(deep));
  LoggingVisitor v;
  EXPECT_THROW(v.walk_expr(deep), DepthLimitError);
  EXPECT_EQ(DepthGuard::current(), 0u);

  Expression below = ph("x");
  for (int i = 0; i < 5000; ++i) below = pair(CommutativeOpKind::Mul, ph("c"), std::move(below));
  LoggingVisitor w;
  w.walk_expr(below);
  EXPECT_EQ(w.log.size(), 5001u);
}

// ---------------------------------------------------------------- name checks

TEST(NameConflictVisitor, Rules) {
  // The visitors point into the walked trees, so every tree outlives them.
  const Expression known = at(placeholder("a", 1), {num(0)});
  NameSetVisitor names;
  names.walk_expr(known);
  ASSERT_EQ(names.names().size(), 1u);

  PyPlaceholder same_ndim = placeholder("a", 1);
  same_ndim.description = "other";
  same_ndim.shape = std::vector<std::optional<Box<Expression>>>{Box<Expression>(num(3))};
  DecisionVar x_desc = binary("x");
  x_desc.description = "described";
  const PyElement i = range_element("i", num(0), num(3));
  const PyElement i_other = range_element("i", num(0), num(4));

  struct Row {
    const char* label;
    Expression walked;
    std::vector<std::string> conflicts;
  };
  // Same name and ndim never conflict, whatever the description or shape; a different ndim or node
  // kind does. An element named like a placeholder does not conflict. Conflicts inside the walked
  // tree count too, and names come out sorted.
  const std::vector<Row> rows = {
      {"same placeholder ndim", at(same_ndim, {num(0)}), {}},
      {"other placeholder ndim", at(placeholder("a", 2), {num(0), num(1)}), {"a"}},
      {"decision variable named like a placeholder", Expression(binary("a")), {"a"}},
      {"element named like a placeholder", Expression(range_element("a", num(0), num(2))), {}},
      {"variables differing in description", add({binary("x"), x_desc}), {}},
      {"binary against integer", add({binary("x"), var(DecisionVarKind::Integer, "x")}), {"x"}},
      {"elements over different sets", add({i, i_other}), {"i"}},
      {"one element twice", add({i, i}), {}},
      {"element inside a set",
       Expression(element_element("j", element("i", BelongTo{placeholder("S", 2)}, 1))), {}},
      {"several names sorted",
       add({binary("z"), var(DecisionVarKind::Integer, "z"), placeholder("a", 3), binary("b"),
            ph("b")}),
       {"a", "b", "z"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    // A fresh checker is built for each row, seeded with the same known names, so conflicts found
    // in one row do not carry over to the next.
    NameConflictVisitor check(names.names());
    check.walk_expr(r.walked);
    EXPECT_EQ(std::vector<std::string>(check.conflicts().begin(), check.conflicts().end()),
              r.conflicts);
  }

  // The error lists every conflicting name, sorted and comma-separated, in one ModelingError; a
  // checker that has walked nothing reports none.
  const Expression conflicting = add({binary("a"), var(DecisionVarKind::Integer, "x"), binary("x")});
  NameConflictVisitor check(names.names());
  check.walk_expr(conflicting);
  ASSERT_TRUE(check.conflict_error().has_value());
  EXPECT_EQ(check.conflict_error()->kind, ErrorKind::ModelingError);
  EXPECT_EQ(check.conflict_error()->message,
            "Duplicated name -- different variables share the same name(s): a, x");
  EXPECT_FALSE(NameConflictVisitor(names.names()).conflict_error().has_value());
}

// The first node met under a name is the one kept, and variable bounds are walked, so U is
// collected from x's upper bound. take returns pointers tagged by node kind.
TEST(NameSetVisitor, FirstMetStaysAndBoundsAreWalked) {
  PyPlaceholder first = placeholder("a");
  first.description = "first";
  PyPlaceholder second = placeholder("a");
  second.description = "second";
  const DecisionVar x = var(DecisionVarKind::Integer, "x", {}, bound(num(0)), bound(placeholder("U")));
  const Expression walked = add({first, second, x});
  NameSetVisitor names;
  names.walk_expr(walked);
  const NamedVars taken = names.take();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(std::get<const PyPlaceholder*>(taken.at("a"))->description, "first");
  EXPECT_TRUE(std::holds_alternative<const DecisionVar*>(taken.at("x")));
  EXPECT_TRUE(std::holds_alternative<const PyPlaceholder*>(taken.at("U")));
}

// ---------------------------------------------------------------- placeholders

std::vector<std::string> keys(const PlaceholderMap& m) {
  std::vector<std::string> out;
  for (const auto& [name, p] : m) out.push_back(name);
  return out;
}

TEST(PlaceholderVisitors, ShapesAndOrder) {
  PyPlaceholder a = placeholder("a", 2);
  a.shape = std::vector<std::optional<Box<Expression>>>{Box<Expression>(ph("n")), std::nullopt};
  const Expression a0 = at(a, {num(0), num(1)});

  // Placeholders inside a shape are collected here: n comes from the shape of a, and the missing
  // shape entry adds nothing.
  UsedPlaceholderVisitor used;
  used.walk_expr(a0);
  EXPECT_EQ(keys(used.placeholders()), (std::vector<std::string>{"a", "n"}));

  // Only the subscripted placeholder itself is collected here, not n from its shape.
  PlaceholderDepVisitor deps;
  deps.walk_expr(a0);
  EXPECT_EQ(keys(deps.placeholders()), (std::vector<std::string>{"a"}));

  // Names sort by bytes, a name before its extensions; the last one met stays.
  UsedPlaceholderVisitor sorted;
  sorted.walk_expr(add({ph("b"), ph("ab"), ph("a"), ph("B"), at(placeholder("a", 1), {num(0)})}));
  // B sorts before a because uppercase bytes are lower. The later a[0] replaces the earlier scalar
  // a, so ndim is 1.
  EXPECT_EQ(keys(sorted.placeholders()), (std::vector<std::string>{"B", "a", "ab", "b"}));
  EXPECT_EQ(sorted.placeholders().at("a").ndim, 1u);
}

// ---------------------------------------------------------------- element scope

std::vector<std::string> names_of(const ElementSet& s) {
  std::vector<std::string> out;
  for (const PyElement& e : s) out.push_back(e.name);
  // Sorted so the comparison does not depend on the set's iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ElementScopeVisitor, BoundFromTheReductionOn) {
  using Names = std::vector<std::string>;
  const PyElement i = range_element("i", num(0), ph("N"));
  const DecisionVar x = binary("x", {ph("N")});
  const PyPlaceholder y = placeholder("y", 1);
  const PyElement j_in_i = element_element("j", element("i", BelongTo{placeholder("S", 2)}, 1));

  struct Row {
    const char* label;
    Expression walked;
    Names bound;
    Names free;
  };
  // An element is bound only from its reduction onward: used before the sum it is also free.
  // Elements reached through an element's set or range bounds are free, and summing over j binds
  // only j.
  const std::vector<Row> rows = {
      {"sum first", add({sum(i, at(x, {i})), at(y, {i})}), {"i"}, {}},
      {"use first", add({at(y, {i}), sum(i, at(x, {i}))}), {"i"}, {"i"}},
      {"element of element", at(x, {j_in_i}), {}, {"i", "j"}},
      {"sum over element of element", sum(j_in_i, at(x, {j_in_i})), {"j"}, {"i"}},
      {"range bounds", Expression(range_element("k", ph("a"), Expression(range_element("m", num(0), num(2))))),
       {}, {"k", "m"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const ElementScope scope = element_names(r.walked);
    EXPECT_EQ(names_of(scope.bound), r.bound);
    EXPECT_EQ(names_of(scope.free), r.free);
  }

  ElementScopeVisitor visitor;
  // Walking a bare condition binds nothing, so both elements end up free.
  visitor.walk_condition(ne(i, Expression(range_element("k", num(0), num(2)))));
  EXPECT_EQ(names_of(visitor.scope().free), (Names{"i", "k"}));
  EXPECT_TRUE(visitor.scope().bound.empty());
}

// ---------------------------------------------------------------- decision variables

std::vector<std::string> names_of(const std::vector<DecisionVar>& vars) {
  std::vector<std::string> out;
  for (const DecisionVar& v : vars) out.push_back(v.name + "/" + std::to_string(v.shape.size()));
  return out;
}

// take returns one list per variable kind; the kinds seen are binary in list 0, integer in 1 and
// semi-continuous in 4. Duplicates keep the first variable met.
TEST(DecisionVarCollector, KindsOrderAndSkippedPlaces) {
  using Names = std::vector<std::string>;
  const DecisionVar x = binary("x", {ph("n")});
  DecisionVar y_first = binary("y");
  y_first.description = "first";
  const DecisionVar hidden_in_bound =
      var(DecisionVarKind::Integer, "w", {}, bound(num(0)), bound(Expression(binary("hidden"))));
  const PyElement i = range_element("i", num(0), Expression(binary("in_set")));

  DecisionVarCollector collector;
  collector.walk_expr(add({at(x, {num(0)}), y_first, binary("y"), binary("b"), binary("a"),
                           var(DecisionVarKind::Integer, "x"), hidden_in_bound,
                           var(DecisionVarKind::SemiContinuous, "s"), sum(i, num(1))}));
  const auto sets = collector.take();
  // The expected order matches sorting by number of dimensions and then by name, so x/1 comes
  // after y/0.
  EXPECT_EQ(names_of(sets[0]), (Names{"a/0", "b/0", "y/0", "x/1"}));
  EXPECT_EQ(sets[0][2].description, "first");
  // Variables inside bounds (hidden) and inside element ranges (in_set) are not collected, though
  // w itself is.
  EXPECT_EQ(names_of(sets[1]), (Names{"w/0", "x/0"}));
  EXPECT_TRUE(sets[2].empty());
  EXPECT_TRUE(sets[3].empty());
  EXPECT_EQ(names_of(sets[4]), (Names{"s/0"}));

  // A subscript of a subscript of a variable is found.
  const PySubscript row =
      subscript(SubscriptedVariable{binary("z", {ph("n"), ph("n")})}, {num(0)});
  DecisionVarCollector nested;
  nested.walk_expr(subscript(SubscriptedVariable{Box<PySubscript>(row)}, {num(1)}));
  EXPECT_EQ(names_of(nested.take()[0]), (Names{"z/2"}));
}

}  // namespace
}  // namespace tarvolin
