/*
 * Tests two tree walks. extract_variables lists the placeholders, elements, array lengths and
 * decision variables an expression, condition or forall list uses, once each in order of first
 * meeting. extract_nodes returns every node whose NodeClass passes a predicate, in pre-order and
 * with repeats. Table rows fix the walk order and which differences keep two entries apart, and
 * VariableExtractor is also fed the parts of a problem one call at a time.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "analysis/extract_nodes.h"
#include "analysis/extract_variables.h"
#include "model/forall.h"
#include "tree_fixtures.h"

namespace tarvolin {
namespace {

using namespace fixtures;
using Names = std::vector<std::string>;

// "P:a", "E:i", "L:a/0", "V:Binary x" for each extracted variable.
Names labels(const std::vector<ExtractedVariable>& vars) {
  Names out;
  for (const ExtractedVariable& v : vars) {
    // Alternatives are read by index: 0 placeholder, 1 element, 2 array length, and anything else
    // a decision variable, labelled P, E, L and V.
    switch (v.index()) {
      case 0: out.push_back("P:" + std::get<0>(v).name); break;
      case 1: out.push_back("E:" + std::get<1>(v).name); break;
      case 2: {
        const PyArrayLength& a = std::get<2>(v);
        // Only an array held as a placeholder (alternative 0) has a name to show; any other array
        // form prints "?".
        const std::string name = a.array.v.index() == 0 ? std::get<0>(a.array.v).name : "?";
        out.push_back("L:" + name + "/" + std::to_string(a.axis));
        break;
      }
      default:
        // The kind is part of the label, so two variables with one name but different kinds stay
        // distinguishable.
        out.push_back(std::string("V:") + kind_name(std::get<3>(v).kind) + " " +
                      std::get<3>(v).name);
        break;
    }
  }
  return out;
}

TEST(ExtractVariables, FirstMeetingOrderWithoutRepetition) {
  const PyPlaceholder n = placeholder("n");
  const PyElement i_over_n = range_element("i", num(0), n);
  const PyElement j = element_element("j", element("i", BelongTo{placeholder("n", 2)}, 1));
  PyArrayLength len;
  len.array = Array{placeholder("a", 1)};
  PyPlaceholder a_shaped = placeholder("a", 1);
  a_shaped.shape = std::vector<std::optional<Box<Expression>>>{Box<Expression>(ph("m"))};
  PyPlaceholder a_first = placeholder("a");
  a_first.description = "first";
  PyPlaceholder a_second = placeholder("a");
  a_second.description = "second";

  struct Row {
    const char* label;
    Expression walked;
    Names expected;
  };
  // A decision variable comes before its bounds, upper before lower, and number literals give no
  // entries. The placeholder's shape ("m" in a_shaped) is never visited, and an array length comes
  // before its array. Entries differing only in description merge, while a different ndim or kind
  // keeps two entries. An element used as both sum index and subscript appears once, followed by
  // its range bound n.
  const std::vector<Row> rows = {
      {"number", num(3), {}},
      {"bounds upper first",
       Expression(var(DecisionVarKind::Continuous, "x", {}, bound(placeholder("L")),
                      bound(placeholder("U")))),
       {"V:Continuous x", "P:U", "P:L"}},
      {"element chain", Expression(j), {"E:j", "E:i", "P:n"}},
      {"array length first", Expression(len), {"L:a/0", "P:a"}},
      {"shape not walked", at(a_shaped, {i_over_n}), {"P:a", "E:i", "P:n"}},
      {"same placeholder once", add({a_first, a_second}), {"P:a"}},
      {"different ndim twice", add({ph("a"), at(placeholder("a", 1), {num(0)})}), {"P:a", "P:a"}},
      {"different kinds twice", add({binary("x"), var(DecisionVarKind::Integer, "x")}),
       {"V:Binary x", "V:Integer x"}},
      {"index and occurrence once", sum(i_over_n, at(binary("x", {num(10)}), {i_over_n})),
       {"E:i", "P:n", "V:Binary x"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(labels(extract_variables(r.walked)), r.expected);
  }

  // The first entry met keeps its own description.
  const auto once = extract_variables(add({a_first, a_second}));
  // Descriptions are ignored when merging, so which copy is kept matters: it is the first one met.
  EXPECT_EQ(std::get<PyPlaceholder>(once[0]).description, "first");

  // Two array lengths of one array along different axes are two entries.
  PyArrayLength len1 = len;
  len1.axis = 1;
  len1.array = Array{placeholder("a", 2)};
  PyArrayLength len0 = len1;
  len0.axis = 0;
  PyArrayLength len0_described = len0;
  len0_described.description = "rows";
  // len0 and len0_described differ only in description and merge, while len1 differs in axis and
  // is kept; the array placeholder a (ndim 2) appears once, right after the first length.
  EXPECT_EQ(labels(extract_variables(add({len0, len1, len0_described}))),
            (Names{"L:a/0", "P:a", "L:a/1"}));

  // A condition can be walked too, its left side before its right.
  EXPECT_EQ(labels(extract_variables(ne(ph("b"), ph("c")))), (Names{"P:b", "P:c"}));
}

TEST(ExtractVariables, ProblemPartsInWalkOrder) {
  // Objective sum over i of x[i]; constraint y[i] == 1 over forall i; penalty
  // term z[i] over forall i, walked as a problem walks them.
  const PyElement i = element("i", BelongTo{placeholder("n", 1)});
  const DecisionVar x = binary("x", {num(10)});
  const DecisionVar y = var(DecisionVarKind::Integer, "y", {num(10)}, bound(num(0)), bound(num(1)));
  const DecisionVar z = var(DecisionVarKind::Continuous, "z", {num(10)}, bound(num(0)), bound(num(1)));

  // One extractor keeps what it found across calls, so i from the objective is not added again by
  // the first forall item; the second item adds only k from its condition, and take() returns the
  // combined list.
  VariableExtractor extractor;
  extractor.walk_expr(sum(i, at(x, {i})));
  extractor.walk_expr(at(y, {i}));
  // A number adds nothing, and neither do the numeric bounds of y and z.
  extractor.walk_expr(num(1));
  extractor.visit_forall_item(IndexItem{i, std::nullopt});
  extractor.walk_expr(at(z, {i}));
  extractor.visit_forall_item(IndexItem{i, eq(i, ph("k"))});
  EXPECT_EQ(labels(extractor.take()),
            (Names{"E:i", "P:n", "V:Binary x", "V:Integer y", "V:Continuous z", "P:k"}));
}

// ---------------------------------------------------------------- nodes

std::function<bool(NodeClass)> wanting(std::set<NodeClass> classes) {
  // The set is copied into the closure, so the predicate stays usable after the argument is gone.
  return [classes](NodeClass c) { return classes.count(c) > 0; };
}

// The class name and, for named nodes, the name.
Names found_labels(const std::vector<FoundNode>& found) {
  Names out;
  for (const FoundNode& f : found) {
    std::string label = node_class_name(f.node_class);
    std::visit(
        [&](const auto& payload) {
          // The requires-expression selects, at compile time, only payload types with a `name`
          // member; the others are labelled by class alone.
          if constexpr (requires { payload.name; }) label += ":" + payload.name;
        },
        f.payload);
    out.push_back(label);
  }
  return out;
}

TEST(ExtractNodes, VisitOrderAndDuplicates) {
  const Expression x = binary("x");
  const PyElement i = range_element("i", num(0), ph("n"));
  const PyPlaceholder x1 = placeholder("x", 1);
  const Expression xi = at(x1, {i});
  const DecisionVar y =
      var(DecisionVarKind::Continuous, "y", {}, bound(placeholder("L")), bound(placeholder("U")));
  const PyElement j = element("j", BelongTo{placeholder("P", 2)}, 1);
  const PyElement k = element_element("k", j);

  struct Row {
    const char* label;
    Expression walked;
    std::set<NodeClass> wanted;
    Names expected;
  };
  // Unlike extract_variables, extract_nodes keeps repeats: in sum(i, xi) the set n is reported for
  // the index and again for the subscript's i. Operators come before their children, and a sum's
  // condition follows the sum node.
  const std::vector<Row> rows = {
      {"root tested", x, {NodeClass::BinaryVar}, {"BinaryVar:x"}},
      {"terms in order", add({ph("a"), ph("b")}), {NodeClass::Placeholder},
       {"Placeholder:a", "Placeholder:b"}},
      {"nothing wanted", add({ph("a"), ph("b")}), {}, {}},
      {"number", num(3), {NodeClass::NumberLit}, {"NumberLit"}},
      {"bounds upper first", Expression(y), {NodeClass::Placeholder},
       {"Placeholder:U", "Placeholder:L"}},
      {"subscript variable then set", xi, {NodeClass::Placeholder},
       {"Placeholder:x", "Placeholder:n"}},
      {"domain per occurrence", sum(i, xi), {NodeClass::Placeholder},
       {"Placeholder:n", "Placeholder:x", "Placeholder:n"}},
      {"index and occurrence", sum(i, xi), {NodeClass::Element}, {"Element:i", "Element:i"}},
      {"element chain inner first", Expression(k), {NodeClass::Element, NodeClass::Placeholder},
       {"Element:k", "Element:j", "Placeholder:P"}},
      {"operators before children",
       add({mul({num(2), x}), pw(ph("a"), num(2)), unary(UnaryOpKind::Abs, ph("b"))}),
       {NodeClass::AddOp, NodeClass::MulOp, NodeClass::PowOp, NodeClass::AbsOp,
        NodeClass::NumberLit},
       // x's bounds are the literals 1 (upper) and 0 (lower).
       {"AddOp", "MulOp", "NumberLit", "NumberLit", "NumberLit", "PowOp", "NumberLit", "AbsOp"}},
      {"conditions inside sums", sum(i, xi, logical(LogicalOpKind::And, {ne(i, num(1)), eq(i, ph("c"))})),
       {NodeClass::AndOp, NodeClass::NotEqualOp, NodeClass::EqualOp, NodeClass::SumOp},
       {"SumOp", "AndOp", "NotEqualOp", "EqualOp"}},
      {"kinds of variables",
       add({x, var(DecisionVarKind::Integer, "x"), var(DecisionVarKind::SemiInteger, "s")}),
       {NodeClass::IntegerVar, NodeClass::SemiIntegerVar}, {"IntegerVar:x", "SemiIntegerVar:s"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(found_labels(extract_nodes(r.walked, wanting(r.wanted))), r.expected);
  }

  // Comparisons at the root of a condition are tested too.
  EXPECT_EQ(found_labels(extract_nodes(ne(ph("a"), num(1)), wanting({NodeClass::NotEqualOp}))),
            (Names{"NotEqualOp"}));

  // Forall items: the element with its set, then the condition.
  const PyElement m = range_element("m", num(0), num(2));
  // make_forall_list returns a Result, and the assert prints its error message if building fails.
  Result<ForallList> forall = make_forall_list({IndexItem{m, std::nullopt}, IndexItem{j, eq(j, m)}});
  ASSERT_TRUE(forall.ok()) << forall.error().message;
  // Each occurrence of an element brings its set again, so j and P appear both for the item and
  // inside the condition eq(j, m); m's bounds are numbers, which are not wanted.
  EXPECT_EQ(found_labels(extract_nodes(*forall, wanting({NodeClass::Element, NodeClass::Placeholder,
                                                         NodeClass::EqualOp}))),
            (Names{"Element:m", "Element:j", "Placeholder:P", "EqualOp", "Element:j",
                   "Placeholder:P", "Element:m"}));
  // The same forall list through extract_variables merges the repeats into three entries.
  EXPECT_EQ(labels(extract_variables(*forall)), (Names{"E:m", "E:j", "P:P"}));
}

TEST(ExtractNodes, PayloadsAreWholeSubtrees) {
  const Expression inner = add({ph("a"), num(1)});
  const Expression tree = sum(range_element("i", num(0), num(3)), mul({num(2), inner}));
  const auto found = extract_nodes(tree, wanting({NodeClass::AddOp}));
  ASSERT_EQ(found.size(), 1u);
  // The payload is the whole matched subtree, equal to `inner` with both of its terms.
  EXPECT_TRUE(Expression(std::get<CommutativeOp>(found[0].payload)) == inner);

  // node_class gives each variable kind, unary kind, commutative kind, comparison and logical kind
  // its own class, and node_class_name returns that class's name as text.
  EXPECT_EQ(node_class(Expression(var(DecisionVarKind::SemiContinuous, "s"))),
            NodeClass::SemiContinuousVar);
  EXPECT_EQ(node_class(unary(UnaryOpKind::Log2, ph("a"))), NodeClass::Log2Op);
  EXPECT_EQ(node_class(md(ph("a"), ph("b"))), NodeClass::ModOp);
  EXPECT_EQ(node_class(commutative(CommutativeOpKind::Max, {})), NodeClass::MaxOp);
  EXPECT_EQ(node_class(ConditionalExpr(cmp(ComparisonOpKind::GreaterThanEqual, num(1), num(2)))),
            NodeClass::GreaterThanEqualOp);
  EXPECT_EQ(node_class(logical(LogicalOpKind::Xor, {})), NodeClass::XorOp);
  EXPECT_STREQ(node_class_name(NodeClass::XorOp), "XorOp");
  EXPECT_STREQ(node_class_name(NodeClass::SemiContinuousVar), "SemiContinuousVar");
}

}  // namespace
}  // namespace tarvolin
