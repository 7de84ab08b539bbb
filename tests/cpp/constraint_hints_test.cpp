// The rewrite language, the hint analysis with its folding, the conversions
// between model values and terms, the rule kinds, and detection on the term
// level.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "constraint_hints/detect.h"
#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/convert.h"
#include "constraint_hints/rewrite/ast/lang.h"
#include "constraint_hints/rewrite/ast/pattern.h"
#include "constraint_hints/rewrite/one_hot/one_hot.h"
#include "constraint_hints/rewrite/sos1/sos1.h"
#include "constraint_hints/rules.h"
#include "constraint_hints/saturate.h"
#include "interpreter/evaluate.h"
#include "model/builders.h"
#include "model/problem.h"
#include "model/reduction.h"
#include "model_fixtures.h"
#include "util/depth.h"
#include "util/interrupt.h"
#include "util/sanitizer.h"

namespace tarvolin::hints {
namespace {

using testing::F;
using testing::I;
// A quiet NaN and positive infinity (HUGE_VAL for double), used as edge values in ordering,
// folding and conversion.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = HUGE_VAL;

TermPtr Fl(double v) { return float_term(v); }
TermPtr node(Kind k, std::vector<TermPtr> c) { return make_node(k, std::move(c)); }
TermPtr list(std::vector<TermPtr> c = {}) { return make_node(Kind::List, std::move(c)); }
// A leaf holding a comparison-kind code; in these tests code 2 orders and renders as "<" and code
// 3 as "<=".
TermPtr cmp_kind(std::uint32_t k) { return code_term(Kind::ComparisonOpKind, k); }

// ---------------------------------------------------------------- order of terms

struct OrderCase {
  const char* what;
  std::function<TermPtr()> a, b;
  // The expected sign of compare_terms(a, b).
  int expected;  // -1, 0, 1
};
// Lets GoogleTest name a failing parameter by its description.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.what; }

class TermOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TermOrder, ComparesKindFirstThenPayload) {
  const auto order = compare_terms(*GetParam().a(), *GetParam().b());
  // Only the sign of compare_terms is checked, so any negative or positive magnitude is accepted.
  const int got = order < 0 ? -1 : order > 0 ? 1 : 0;
  EXPECT_EQ(got, GetParam().expected);
  // The flat nodes of leaves order and compare alike.
  const auto ra = term_record(*GetParam().a()), rb = term_record(*GetParam().b());
  // Only leaves give a one-entry record; for them flat-node equality must agree with the order,
  // and equal leaves must hash alike, so 0.0 and -0.0, or two NaNs, must share a hash.
  if (ra.size() == 1 && rb.size() == 1) {
    EXPECT_EQ(ra[0] == rb[0], GetParam().expected == 0);
    if (GetParam().expected == 0) {
      EXPECT_EQ(ra[0].hash(), rb[0].hash());
    }
  }
}

// The cases show the order: kind first (List before Range, Bool before Float, Sum before Prod),
// then for lists the length, then the payload. Among floats -0.0 equals 0.0, all NaNs are equal,
// and NaN comes after +inf.
INSTANTIATE_TEST_SUITE_P(
    Cases, TermOrder,
    ::testing::Values(
        OrderCase{"empty lists are equal", [] { return list(); }, [] { return list(); }, 0},
        OrderCase{"a shorter list first", [] { return list({Fl(1)}); }, [] { return list({Fl(1), Fl(0)}); }, -1},
        OrderCase{"a list before a range", [] { return list({Fl(9)}); }, [] { return node(Kind::Range, {Fl(0), Fl(1)}); }, -1},
        OrderCase{"-0.0 equals 0.0", [] { return Fl(-0.0); }, [] { return Fl(0.0); }, 0},
        OrderCase{"NaN equals NaN", [] { return Fl(kNaN); }, [] { return Fl(-kNaN); }, 0},
        OrderCase{"NaN after +inf", [] { return Fl(kNaN); }, [] { return Fl(kInf); }, 1},
        OrderCase{"false before true", [] { return bool_term(false); }, [] { return bool_term(true); }, -1},
        OrderCase{"true before any float", [] { return bool_term(true); }, [] { return Fl(-kInf); }, -1},
        OrderCase{"nothing equals nothing", [] { return nothing_term(); }, [] { return nothing_term(); }, 0},
        OrderCase{"sum before prod", [] { return node(Kind::Sum, {list(), nothing_term(), Fl(1)}); },
                  [] { return node(Kind::Prod, {list(), nothing_term(), Fl(1)}); }, -1},
        OrderCase{"< before <=", [] { return node(Kind::ComparisonExpr, {cmp_kind(2), Fl(1), Fl(2)}); },
                  [] { return node(Kind::ComparisonExpr, {cmp_kind(3), Fl(1), Fl(2)}); }, -1},
        OrderCase{"equal names", [] { return string_term("x"); }, [] { return string_term("x"); }, 0},
        OrderCase{"names by text", [] { return string_term("b"); }, [] { return string_term("a"); }, 1}));

TEST(RewriteLang, ZeroAndMinusZeroAreOneNodeInTheGraph) {
  HintGraph graph;
  const auto a = graph.add_term(term_record(*Fl(0.0)));
  const auto b = graph.add_term(term_record(*Fl(-0.0)));
  EXPECT_EQ(a, b);
  // Only one class exists, so the graph treats the two zero leaves as one node.
  EXPECT_EQ(graph.total_size(), 1u);
}

TEST(RewriteLang, TermRecordsComeChildrenFirst) {
  // Children come before the parent, and the parent's ids index earlier entries: the two 1.0
  // leaves are entries 0 and 1, and the Add is entry 2 with ids {0, 1}.
  const auto add = term_record(*node(Kind::Add, {Fl(1), Fl(1)}));
  ASSERT_EQ(add.size(), 3u);
  EXPECT_EQ(add[2].ids, (std::vector<egraph::Id>{0, 1}));
  // A Constraint term has four children (comparison kind, left, right, the forall list), so its
  // record has five entries.
  const auto c = term_record(*node(Kind::Constraint, {cmp_kind(0), Fl(2), Fl(1), list()}));
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].op, Kind::ComparisonOpKind);
  EXPECT_EQ(c[3].op, Kind::List);
  EXPECT_EQ(c[4].ids, (std::vector<egraph::Id>{0, 1, 2, 3}));
  HintGraph graph;
  const auto root = graph.add_term(add);
  graph.rebuild();
  // Both 1.0 leaves land in one class, so after rebuild the Add points at that class twice.
  EXPECT_EQ(graph[root].nodes[0].ids[0], graph[root].nodes[0].ids[1]);
}

// Child lists held in the node and on the heap, and the moves between them,
// behave as a vector of the same ids: contents, order, copies, growth.
TEST(RewriteLang, ChildListsBehaveAsVectors) {
  const auto ids_of = [](std::size_t count, egraph::Id base) {
    std::vector<egraph::Id> ids;
    // The values repeat the pattern 0, 2, 4, 1, 3 above the base; for count 3 and base 3 that
    // gives 3, 5, 7.
    for (std::size_t i = 0; i < count; ++i) ids.push_back(base + static_cast<egraph::Id>(i * 7 % 5));
    return ids;
  };
  const auto same = [](const IdList& list, const std::vector<egraph::Id>& ids) {
    return std::vector<egraph::Id>(list.begin(), list.end()) == ids;
  };
  // The sizes run from empty through small counts to 40, so lists held in the node, lists on the
  // heap, and moves between the two are all exercised.
  const std::vector<std::size_t> sizes{0, 1, 4, 5, 6, 11, 40};
  for (const std::size_t n : sizes) {
    SCOPED_TRACE(n);
    const std::vector<egraph::Id> ids = ids_of(n, 3);
    IdList pushed;
    for (egraph::Id id : ids) pushed.push_back(id);
    const IdList converted(ids);
    EXPECT_TRUE(same(pushed, ids));
    EXPECT_TRUE(same(converted, ids));
    EXPECT_EQ(pushed, converted);
    // Reading one past the end throws out_of_range, as vector::at does.
    EXPECT_THROW((void)converted.at(n), std::out_of_range);
    // Every size is assigned over every other size, so copies and moves change storage in both
    // directions.
    for (const std::size_t m : sizes) {
      const std::vector<egraph::Id> other = ids_of(m, 2);
      IdList assigned(other);
      assigned = converted;
      EXPECT_TRUE(same(assigned, ids));
      IdList move_assigned(other);
      IdList temporary(ids);
      move_assigned = std::move(temporary);
      EXPECT_TRUE(same(move_assigned, ids));
      // The order is the vectors' order.
      EXPECT_EQ(IdList(other) <=> converted, other <=> ids);
      EXPECT_EQ(IdList(other) == converted, other == ids);
    }
    IdList moved_from(ids);
    const IdList moved(std::move(moved_from));
    EXPECT_TRUE(same(moved, ids));
  }
}

// Equality and matching of leaves agree with the order, which reads names by
// their text.
TEST(RewriteLang, LeafEqualityAgreesWithTheOrder) {
  // The record of a leaf term holds just the leaf, so entry 0 is the leaf itself.
  const auto leaf = [](const TermPtr& term) { return term_record(*term)[0]; };
  const std::vector<RewriteLang> leaves{
      leaf(string_term("x")), leaf(string_term("y")), leaf(string_term("x")), leaf(Fl(0.0)),
      leaf(Fl(-0.0)),         leaf(Fl(kNaN)),         leaf(Fl(-kNaN)),       leaf(Fl(1)),
      leaf(cmp_kind(2)),      leaf(cmp_kind(3)),      leaf(nothing_term()),  leaf(bool_term(true))};
  // Every pair is checked, including each leaf with itself, so a NaN leaf must equal itself here,
  // unlike a double compared with ==.
  for (const RewriteLang& a : leaves) {
    for (const RewriteLang& b : leaves) {
      SCOPED_TRACE(a.op_text() + " vs " + b.op_text());
      EXPECT_EQ(a == b, (a <=> b) == 0);
      EXPECT_EQ(a.matches(b), (a <=> b) == 0);
    }
  }
}

TEST(RewriteLang, PatternNodesMatchByKindLeafAndLength) {
  RewriteLang two = *RewriteLang::from_op("List", {0, 1});
  RewriteLang three = *RewriteLang::from_op("List", {0, 1, 2});
  EXPECT_FALSE(two.matches(three));
  // Matching looks at the kind and the number of children only, not at the child ids: Add{0, 1}
  // matches Add{5, 7}.
  EXPECT_TRUE(RewriteLang::from_op("Add", {0, 1})->matches(*RewriteLang::from_op("Add", {5, 7})));
  // The pattern leaf "0" matches -0.0, but "1" does not match NaN.
  EXPECT_TRUE(RewriteLang::from_op("0", {})->matches(term_record(*Fl(-0.0))[0]));
  EXPECT_FALSE(RewriteLang::from_op("1", {})->matches(term_record(*Fl(kNaN))[0]));
  // An Add with one child is rejected when it is parsed, giving no value.
  EXPECT_FALSE(RewriteLang::from_op("Add", {0}).has_value());
  EXPECT_EQ(RewriteLang::from_op("<=", {})->leaf.code, 3u);
  // The op text "<=" parses to comparison code 3, and "+inf" parses to infinity.
  EXPECT_EQ(RewriteLang::from_op("+inf", {})->leaf.number, kInf);
}

TEST(Patterns, FlattenChildrenFirstWithOneEntryPerOccurrence) {
  const auto a = PatternTerm::variable("a");
  std::vector<PatternTerm> kids{a, a};
  // The variable a appears once for each use, so Add(?a, ?a) flattens to three entries, and entry
  // 0 is a variable.
  const auto entries = build_pattern(PatternTerm::node(Kind::Add, kids));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<egraph::Var>(entries[0]));
  const auto le = build_pattern(constraint_pattern(3, a, PatternTerm::variable("b"), PatternTerm::variable("foralls")));
  ASSERT_EQ(le.size(), 5u);
  // The first entry of the constraint pattern is the comparison-kind leaf with code 3.
  EXPECT_EQ(std::get<RewriteLang>(le[0]).leaf.code, 3u);
  // A fixed pattern flattens like the term's record.
  const auto term = node(Kind::Add, {Fl(1), Fl(2)});
  const auto fixed = build_pattern(PatternTerm::from_term(*term));
  const auto record = term_record(*term);
  ASSERT_EQ(fixed.size(), record.size());
  // A pattern made from a fixed term must equal the term's record entry by entry.
  for (std::size_t k = 0; k < fixed.size(); ++k) EXPECT_EQ(std::get<RewriteLang>(fixed[k]), record[k]);
}

TEST(Patterns, SearchInOneClassBindsNonLinearVariablesAlike) {
  HintGraph graph;
  const auto same = graph.add_term(term_record(*node(Kind::Add, {Fl(1), string_term("x")})));
  const auto x = graph.add_term(term_record(*node(Kind::Add, {string_term("x"), string_term("x")})));
  graph.rebuild();
  std::vector<PatternTerm> kids{PatternTerm::variable("a"), PatternTerm::variable("a")};
  const auto pattern = PatternTerm::node(Kind::Add, kids);
  // A repeated variable needs both children in one class: Add(1, x) fails and Add(x, x) matches.
  EXPECT_FALSE(search_pattern(pattern, graph, same).has_value());
  ASSERT_TRUE(search_pattern(pattern, graph, x).has_value());
  // A bare variable matches any class and gives one substitution.
  EXPECT_EQ(search_pattern(PatternTerm::variable("a"), graph, same)->substs.size(), 1u);
}

// ---------------------------------------------------------------- folding

struct FoldCase {
  const char* what;
  std::function<TermPtr()> term;
  // Unset means the root class must stay non-constant.
  std::optional<double> folded;  // the Float constant, or nothing when not folded
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.what; }

class Folding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Folding, FoldsFloatConstantsOrKeepsTheTerm) {
  HintGraph graph;
  // The root class's analysis data is read after rebuild, once folding has run.
  const auto id = graph.add_term(term_record(*GetParam().term()));
  graph.rebuild();
  const AnalysisData& data = graph[id].data;
  if (!GetParam().folded) {
    EXPECT_FALSE(data.is_const) << debug_text(data);
    return;
  }
  const double* x = float_constant(data);
  ASSERT_NE(x, nullptr) << debug_text(data);
  EXPECT_EQ(data.cost, 0u);
  // compare_floats treats NaN as equal to NaN, so the NaN cases can pass.
  EXPECT_TRUE(compare_floats(*x, *GetParam().folded) == 0) << *x;
  // The literal of the constant is in the class.
  bool has_literal = false;
  // Folding must also put a Float literal into the class, not just record the value in the
  // analysis data.
  for (const RewriteLang& n : graph[id].nodes) has_literal |= n.op == Kind::Float;
  EXPECT_TRUE(has_literal);
}

// -2^63, the least 64-bit integer, which a double holds exactly.
const double kMin64 = -9223372036854775808.0;
// Mod keeps the sign of the dividend (-7 mod 3 = -1 and 7 mod -3 = 1). Non-integral, infinite or
// zero operands, and -2^63 mod -1, are not folded. Min and max skip one NaN operand, and abs does
// not fold a bool.
INSTANTIATE_TEST_SUITE_P(
    Cases, Folding,
    ::testing::Values(
        FoldCase{"add", [] { return node(Kind::Add, {Fl(2), Fl(3)}); }, 5.0},
        FoldCase{"add of a name", [] { return node(Kind::Add, {Fl(2), string_term("x")}); }, std::nullopt},
        FoldCase{"recip of zero", [] { return node(Kind::Recip, {Fl(0)}); }, kInf},
        FoldCase{"recip of -0", [] { return node(Kind::Recip, {Fl(-0.0)}); }, -kInf},
        FoldCase{"ln of -1", [] { return node(Kind::Ln, {Fl(-1)}); }, kNaN},
        FoldCase{"log2 of 0", [] { return node(Kind::Log2, {Fl(0)}); }, -kInf},
        FoldCase{"pow 0 -1", [] { return node(Kind::Pow, {Fl(0), Fl(-1)}); }, kInf},
        FoldCase{"abs of -0", [] { return node(Kind::Abs, {Fl(-0.0)}); }, 0.0},
        FoldCase{"neg", [] { return node(Kind::Neg, {Fl(2)}); }, -2.0},
        FoldCase{"mod 7 3", [] { return node(Kind::Mod, {Fl(7), Fl(3)}); }, 1.0},
        FoldCase{"mod -7 3", [] { return node(Kind::Mod, {Fl(-7), Fl(3)}); }, -1.0},
        FoldCase{"mod 7 -3", [] { return node(Kind::Mod, {Fl(7), Fl(-3)}); }, 1.0},
        FoldCase{"mod 7.5 2", [] { return node(Kind::Mod, {Fl(7.5), Fl(2)}); }, std::nullopt},
        FoldCase{"mod inf 2", [] { return node(Kind::Mod, {Fl(kInf), Fl(2)}); }, std::nullopt},
        FoldCase{"mod by zero", [] { return node(Kind::Mod, {Fl(7), Fl(0)}); }, std::nullopt},
        FoldCase{"mod of the least integer by -1", [] { return node(Kind::Mod, {Fl(kMin64), Fl(-1)}); }, std::nullopt},
        FoldCase{"min NaN 2", [] { return node(Kind::Min, {Fl(kNaN), Fl(2)}); }, 2.0},
        FoldCase{"min 2 NaN", [] { return node(Kind::Min, {Fl(2), Fl(kNaN)}); }, 2.0},
        FoldCase{"max NaN NaN", [] { return node(Kind::Max, {Fl(kNaN), Fl(kNaN)}); }, kNaN},
        FoldCase{"abs of a bool", [] { return node(Kind::Abs, {bool_term(true)}); }, std::nullopt}));

TEST(Analysis, LogicListRangeAndTypeHints) {
  HintGraph graph;
  const auto add = [&](TermPtr t) { return graph.add_term(term_record(*t)); };
  const auto not_true = add(node(Kind::Not, {bool_term(true)}));
  const auto not_float = add(node(Kind::Not, {Fl(1)}));
  const auto xor_tt = add(node(Kind::Xor, {bool_term(true), bool_term(true)}));
  const auto or_open = add(node(Kind::Or, {bool_term(false), node(Kind::ComparisonExpr, {cmp_kind(0), string_term("a"), Fl(1)})}));
  const auto empty = add(list());
  const auto names = add(list({Fl(1), string_term("x")}));
  const auto open = add(list({Fl(1), node(Kind::ArrayLength, {string_term("a"), Fl(0)})}));
  const auto range = add(node(Kind::Range, {Fl(1), Fl(10)}));
  const auto scalar_var = add(node(Kind::DecisionVar, {string_term("x"), list(), code_term(Kind::DVarKind, 0), Fl(0), Fl(1)}));
  graph.rebuild();
  // Not of true folds to the bool code 0, typed Bool; Not of a float is not folded, stays typed
  // Any and costs 1.
  EXPECT_EQ(graph[not_true].data.value->leaf.code, 0u);
  EXPECT_EQ(graph[not_true].data.type_hint, TypeHint::Bool);
  EXPECT_FALSE(graph[not_float].data.is_const);
  EXPECT_EQ(graph[not_float].data.type_hint, TypeHint::Any);
  EXPECT_EQ(graph[not_float].data.cost, 1u);
  EXPECT_EQ(graph[xor_tt].data.value->leaf.code, 0u);
  // An Or with a false term and an open comparison stays open.
  EXPECT_FALSE(graph[or_open].data.is_const);
  EXPECT_TRUE(graph[empty].data.is_const);
  // A list of a float and a name is constant: both leaves are constant.
  EXPECT_TRUE(graph[names].data.is_const);  // constants of mixed variants
  EXPECT_FALSE(graph[open].data.is_const);
  // The list costs 1, plus 1 for each of its two children, plus their costs: 0 for the literal and
  // 1 for the open ArrayLength.
  EXPECT_EQ(graph[open].data.cost, 1u + 2u + 1u);  // 1 + n + the children's costs
  EXPECT_TRUE(graph[range].data.is_const);
  EXPECT_EQ(graph[range].data.type_hint, TypeHint::Any);
  // A decision variable with an empty shape list is typed Scalar.
  EXPECT_EQ(graph[scalar_var].data.type_hint, TypeHint::Scalar);
}

TEST(Analysis, MergeKeepsTheSmallerRecord) {
  const HintAnalysis analysis;
  // The fields are cost, whether the value is constant, the value and the type hint.
  AnalysisData term{0, false, string_term("x"), TypeHint::String};
  AnalysisData constant{0, true, Fl(1), TypeHint::Scalar};
  AnalysisData kept = term;
  // At equal cost 0 the non-constant record stays, and merge reports that `kept` is unchanged.
  EXPECT_EQ(analysis.merge(kept, constant).a_changed, false);
  EXPECT_FALSE(kept.is_const);
  AnalysisData one{0, true, Fl(1), TypeHint::Scalar}, two{0, true, Fl(2), TypeHint::Scalar};
  // Two different constants: the first stays, so values cannot fall forever.
  const auto r = analysis.merge(two, one);
  EXPECT_FALSE(r.a_changed);
  EXPECT_TRUE(r.b_changed);
  EXPECT_EQ(*float_constant(two), 2.0);
  AnalysisData nan{0, true, Fl(kNaN), TypeHint::Scalar}, five{0, true, Fl(5), TypeHint::Scalar};
  // A NaN constant also holds its place against 5.
  analysis.merge(nan, five);
  EXPECT_TRUE(std::isnan(*float_constant(nan)));
  AnalysisData open{3, false, string_term("x"), TypeHint::Scalar};
  // A non-constant record of cost 3 takes the constant and is reported changed.
  EXPECT_TRUE(analysis.merge(open, one).a_changed);
  EXPECT_EQ(*float_constant(open), 1.0);
  AnalysisData same = one;
  const auto eq = analysis.merge(same, one);
  EXPECT_FALSE(eq.a_changed || eq.b_changed);
  EXPECT_TRUE(compare_consts(*bool_term(true), *Fl(-kInf)) < 0);
  EXPECT_TRUE(compare_consts(*list({Fl(1)}), *list({Fl(1), Fl(0)})) < 0);
  // Lists compare element by element, with length only breaking ties: [2] comes after [1, 5], and
  // [1] before [1, 0].
  EXPECT_TRUE(compare_consts(*list({Fl(2)}), *list({Fl(1), Fl(5)})) > 0);
}

// ---------------------------------------------------------------- conversions

TEST(Conversion, FloatsBecomeModelNumbers) {
  // Finite integral values that fit in int64 become integers and -0.0 becomes 0. Fractions,
  // infinities, NaN and 2^63, one past the int64 range, stay floats.
  EXPECT_TRUE(number_from_float(3.0).is_integer());
  EXPECT_EQ(number_from_float(-0.0).as_integer(), 0);
  EXPECT_TRUE(number_from_float(2.5).is_float());
  EXPECT_TRUE(number_from_float(kInf).is_float());
  EXPECT_TRUE(number_from_float(kNaN).is_float());
  EXPECT_TRUE(number_from_float(9223372036854775808.0).is_float());
}

TEST(Conversion, NegAndRecip) {
  const auto lit = [](const std::optional<Expression>& e) { return e->as<PyNumberLit>().value; };
  // A negation of a float constant converts back to a literal, as an integer when it is integral.
  EXPECT_EQ(lit(expression_from_term(*node(Kind::Neg, {Fl(2)}))).as_integer(), -2);
  EXPECT_EQ(lit(expression_from_term(*node(Kind::Neg, {Fl(0.5)}))).as_float(), -0.5);
  // The negation of the least 64-bit integer is the float 2^63.
  const auto big = lit(expression_from_term(*node(Kind::Neg, {Fl(kMin64)})));
  ASSERT_TRUE(big.is_float());
  EXPECT_EQ(big.as_float(), 9223372036854775808.0);
  // A reciprocal of zero, lists, bools and constraints give no expression.
  EXPECT_FALSE(expression_from_term(*node(Kind::Recip, {Fl(0)})).has_value());
  for (const TermPtr& t : {list(), bool_term(true), node(Kind::Constraint, {cmp_kind(0), Fl(1), Fl(1), list()})}) {
    EXPECT_FALSE(expression_from_term(*t).has_value());
  }
}

// sum over i in range(N) of x[i], x binary of shape (N,).
// sum(i, x[i]) over a variable of the given kind.
Expression sum_of_x(DecisionVarKind kind = DecisionVarKind::Binary) {
  DecisionVar x = testing::binary_var("x");
  x.kind = kind;
  x.shape = {testing::P("N")};
  PySubscript s;
  s.variable.v = x;
  s.subscripts.items = {Expression(testing::element("i", testing::P("N")))};
  // make_reduction returns a wrapped result, which is dereferenced here; the index element i
  // matches the one in the subscript.
  return *make_reduction(ReductionOpKind::Sum, testing::element("i", testing::P("N")), std::nullopt, Expression(s));
}

TEST(Conversion, ConstraintRoundTrip) {
  const PyElement i = testing::element("i", testing::P("N"));
  const Expression sum = sum_of_x();
  const TermPtr term = expression_to_term(sum);
  // Child 0 of the Sum term is the list of its index elements, and child 1 is Nothing because
  // there is no condition.
  EXPECT_EQ(debug_text(*term->children[0]), debug_text(*list({expression_to_term(Expression(i))})));
  EXPECT_EQ(term->children[1]->kind, Kind::Nothing);
  const auto back = expression_from_term(*term);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(*back == sum);
  // A three-term addition nests from the left; none gives the identity.
  CommutativeOp add;
  add.kind = CommutativeOpKind::Add;
  add.terms = {I(1), F(2.5), testing::P("a")};
  // 1 + 2.5 + a becomes Add(Add(1, 2.5), a), so child 0 is again an Add.
  EXPECT_EQ(expression_to_term(Expression(add))->children[0]->kind, Kind::Add);
  add.terms.clear();
  add.kind = CommutativeOpKind::Min;
  // An empty Min gives its identity, +inf.
  EXPECT_EQ(expression_to_term(Expression(add))->leaf.number, kInf);
  // 2^53 + 1 has no exact double, so it rounds to 2^53.
  EXPECT_EQ(expression_to_term(I(9007199254740993))->leaf.number, 9007199254740992.0);
}

// ---------------------------------------------------------------- rules

struct ConditionCase {
  const char* what;
  double value;
  // The expected result of each constant predicate for `value`.
  bool nonzero, nonnegative, positive, equals_one;
};
void PrintTo(const ConditionCase& c, std::ostream* os) { *os << c.what; }

class Conditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Conditions, TestTheFloatConstantOfTheClass) {
  HintGraph graph;
  const auto id = graph.add_term(term_record(*Fl(GetParam().value)));
  graph.rebuild();
  egraph::Subst subst;
  // The substitution binds ?a to the class, and each cond_const_* predicate reads that class's
  // float constant.
  subst.insert(*egraph::Var::parse("?a"), id);
  EXPECT_EQ(cond_const_nonzero("?a")(graph, subst), GetParam().nonzero);
  EXPECT_EQ(cond_const_nonnegative("?a")(graph, subst), GetParam().nonnegative);
  EXPECT_EQ(cond_const_positive("?a")(graph, subst), GetParam().positive);
  EXPECT_EQ(cond_const_equals("?a", 1.0)(graph, subst), GetParam().equals_one);
}

// NaN counts as nonzero but not nonnegative; -0.0 is zero, nonnegative and not positive.
INSTANTIATE_TEST_SUITE_P(Cases, Conditions,
                         ::testing::Values(ConditionCase{"NaN", kNaN, true, false, false, false},
                                           ConditionCase{"-0.0", -0.0, false, true, false, false},
                                           ConditionCase{"one", 1.0, true, true, true, true},
                                           ConditionCase{"-2", -2.0, true, false, false, false}));

TEST(Rules, NonFloatClassesFailEveryConstantTest) {
  HintGraph graph;
  const auto b = graph.add_term(term_record(*bool_term(true)));
  const auto s = graph.add_term(term_record(*string_term("x")));
  graph.rebuild();
  // Bool and string classes hold no float constant, so each predicate, and their conjunction, is
  // false.
  for (egraph::Id id : {b, s}) {
    egraph::Subst subst;
    subst.insert(*egraph::Var::parse("?a"), id);
    EXPECT_FALSE(cond_const_nonzero("?a")(graph, subst));
    EXPECT_FALSE(cond_both(cond_const_nonnegative("?a"), cond_const_nonzero("?a"))(graph, subst));
  }
}

TEST(Rules, UniqueNamesAndTheUnboundVariableCheck) {
  const auto rules = build_hint_rules();
  std::vector<std::string> names;
  for (const auto& r : rules) names.emplace_back(r.name());
  // Saturation runs the whole table, in its order.
  std::vector<std::string> table_names;
  for (const HintRuleRow& row : hint_rule_table()) table_names.emplace_back(row.name);
  // Saturation must run all 119 rules in the table's order.
  EXPECT_EQ(names.size(), 119u);
  EXPECT_EQ(names, table_names);
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, adjacent_find finds no equal neighbours, so no name is repeated.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  // ?c on the right side is not bound on the left, so building the rule throws InternalFault.
  EXPECT_THROW(make_rewrite("bad", "Add(?a, ?b)", "Add(?a, ?c)"), InternalFault);
}

TEST(Rules, TypeGuardOnlyPassesItsHint) {
  HintGraph graph;
  const auto name = graph.add_term(term_record(*string_term("x")));
  const auto number = graph.add_term(term_record(*node(Kind::Add, {Fl(1), node(Kind::ArrayLength, {string_term("a"), Fl(0)})})));
  // The runner takes the graph by move; the graph is read back through runner.egraph().
  egraph::Runner<RewriteLang, HintAnalysis> runner(std::move(graph), saturation_limits());
  const std::vector<HintRewrite> rules{make_type_guarded_rewrite("mul-one-rev", "?a", "Mul(1, ?a)", "?a", TypeHint::Scalar)};
  runner.run(rules);
  const HintGraph& g = runner.egraph();
  // The rule fires only on classes with the Scalar hint: the string class gains no Mul, and the
  // Add of a float and an array length gains one.
  EXPECT_TRUE(g[name].nodes_of_kind(static_cast<std::uint32_t>(Kind::Mul)).empty());
  EXPECT_FALSE(g[number].nodes_of_kind(static_cast<std::uint32_t>(Kind::Mul)).empty());
}

// ---------------------------------------------------------------- detection

Constraint one_hot_constraint(bool swapped, ConstraintSense sense = ConstraintSense::Equal) {
  const Expression sum = sum_of_x();
  Constraint c;
  c.name = "c";
  c.sense = sense;
  // `swapped` puts the sum on the right, as 1 == sum.
  c.left = swapped ? I(1) : sum;
  c.right = swapped ? sum : I(1);
  return c;
}

TEST(Detection, OneHotInEitherOrientation) {
  for (bool swapped : {false, true}) {
    const std::vector<Constraint> constraints{one_hot_constraint(swapped)};
    auto hints = detect_constraint_hints(HintDetectionConfig::default_config(), constraints);
    ASSERT_TRUE(hints.ok());
    ASSERT_EQ(hints->one_hot.size(), 1u);
    // The hint's one variable must be x, binary, over the element i with one subscript and no
    // condition; an equality gives no SOS1 hint.
    const HintVar& v = hints->one_hot[0].variables.at(0);
    EXPECT_EQ(v.decision_var.name, "x");
    EXPECT_EQ(v.decision_var.kind, DecisionVarKind::Binary);
    ASSERT_EQ(v.elements.size(), 1u);
    EXPECT_EQ(v.elements[0].name, "i");
    ASSERT_EQ(v.subscripts.size(), 1u);
    EXPECT_FALSE(v.condition.has_value());
    EXPECT_TRUE(hints->sos1.empty());
  }
}

TEST(Detection, DriverRunsTheAskedKindsOnly) {
  const std::vector<Constraint> constraints{one_hot_constraint(false, ConstraintSense::LessThanEqual)};
  const HintName sos1[] = {HintName::SOS1};
  // with_hints keeps only SOS1, so the <= sum gives no one-hot hint.
  auto hints = detect_constraint_hints(HintDetectionConfig::default_config().with_hints(sos1), constraints);
  ASSERT_TRUE(hints.ok());
  EXPECT_TRUE(hints->one_hot.empty());
  ASSERT_EQ(hints->sos1.size(), 1u);  // the stage-1 hint; no big-M constraint exists
  EXPECT_FALSE(hints->sos1[0].items[0].big_m_constraint.has_value());
  // An empty hint list and an empty constraint list both succeed with nothing found.
  auto none = detect_constraint_hints(HintDetectionConfig::default_config().with_hints({}), constraints);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->one_hot.empty() && none->sos1.empty());
  auto empty = detect_constraint_hints(HintDetectionConfig::default_config(), {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->one_hot.empty() && empty->sos1.empty());
}

Constraint constraint_of(const char* name, ConstraintSense sense, Expression left) {
  Constraint c;
  c.name = name;
  c.sense = sense;
  c.left = std::move(left);
  // Every constraint built here has 1 as its right side.
  c.right = I(1);
  return c;
}

// No rule builds a sum or a decision variable, or changes the kind of sense:
// a constraint whose term lacks what the one-hot pattern needs finds nothing
// even saturated, so detection never saturates it.
TEST(Detection, ConstraintsThatCannotMatchAreNeverSaturated) {
  const std::vector<Constraint> constraints{
      constraint_of("one-hot", ConstraintSense::Equal, sum_of_x()),
      constraint_of("at most one", ConstraintSense::LessThanEqual, sum_of_x()),
      constraint_of("no sum", ConstraintSense::Equal, testing::V("z")),
      constraint_of("continuous", ConstraintSense::Equal, sum_of_x(DecisionVarKind::Continuous)),
  };
  // ConstraintGraphs saturates lazily; is_saturated reports which constraints a detector made it
  // saturate.
  ConstraintGraphs graphs(constraints);
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    auto saturated = saturate_constraint(constraints[k]);
    ASSERT_TRUE(saturated.ok());
    EXPECT_EQ(one_hot_search(*saturated).has_value(), k == 0) << constraints[k].name;
    // may_be_one_hot reads only the constraint's features and must agree with a real saturated
    // search.
    EXPECT_EQ(may_be_one_hot(graphs.features(k)), k == 0) << constraints[k].name;
  }
  DetectedHints hints;
  StepInput input;
  input.constraints = constraints;
  // The input holds a pointer to `graphs`, so graphs must outlive the run.
  input.graphs = &graphs;
  auto outcome = make_one_hot_detector()->start()->run(hints, input);
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->hints.one_hot.size(), 1u);
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    EXPECT_EQ(graphs.is_saturated(k), k == 0) << constraints[k].name;
  }
  // The first SOS1 stage saturates the inequality over a binary sum only.
  auto sos1 = make_sos1_detector()->start()->run(hints, input);
  ASSERT_TRUE(sos1.ok());
  EXPECT_EQ(sos1->hints.sos1.size(), 1u);
  // The SOS1 stage saturates the <= binary sum and leaves the variable z and the continuous sum
  // unsaturated.
  EXPECT_TRUE(graphs.is_saturated(1));
  EXPECT_FALSE(graphs.is_saturated(2) || graphs.is_saturated(3));
}

// What saturation may add is read from the rule table; the nodes the binary
// sum pattern fixes are none of it, apart from its numbers.
TEST(Detection, PatternAtomsThatNoRuleOrFoldingAdds) {
  const std::vector<Atom> required = required_atoms(binary_sum_pattern(0));
  const auto needs = [&](Kind kind, std::uint64_t value) {
    // binary_search needs required_atoms to return its atoms sorted.
    return std::ranges::binary_search(required, Atom{kind, value});
  };
  for (Kind kind : {Kind::Constraint, Kind::Sum, Kind::Subscript, Kind::DecisionVar}) {
    EXPECT_TRUE(needs(kind, 0)) << kind_name(kind);
  }
  EXPECT_TRUE(needs(Kind::DVarKind, static_cast<std::uint32_t>(DecisionVarKind::Binary)));
  // Float atoms are keyed by the bit pattern of the double; folding can produce numbers, so none
  // is required.
  EXPECT_FALSE(needs(Kind::Float, 0) || needs(Kind::Float, std::bit_cast<std::uint64_t>(1.0)));
  // Rules turn >= into <=, so an at-most-one pattern needs no <= node.
  const std::vector<Atom> at_most = required_atoms(binary_sum_pattern(3));
  EXPECT_FALSE(std::ranges::binary_search(at_most, Atom{Kind::ComparisonOpKind, 3}));
}

// y[i] <= 10 * b[i] for every i, y continuous with bounds [0, 10].
Constraint big_m_of(const char* name, const std::string& binary, ConstraintSense sense) {
  DecisionVar y = testing::binary_var("y");
  y.kind = DecisionVarKind::Continuous;
  y.shape = {testing::P("N")};
  y.upper_bound.v = Box<Expression>(Expression::integer(10));
  DecisionVar b = testing::binary_var(binary);
  b.shape = {testing::P("N")};
  // The variable is taken by value and moved into the subscript, so y and b stay usable.
  const auto at_i = [](DecisionVar v) {
    PySubscript s;
    s.variable.v = std::move(v);
    s.subscripts.items = {Expression(testing::element("i", testing::P("N")))};
    return Expression(s);
  };
  Constraint c;
  c.name = name;
  c.sense = sense;
  c.left = at_i(y);
  c.right = mul(at_i(b), I(10));
  // The forall list ranges i over N with no condition.
  c.forall = *make_forall_list({IndexItem{testing::element("i", testing::P("N")), std::nullopt}});
  return c;
}

// Near misses that the filter keeps from saturation find nothing when they
// are saturated anyway; what it keeps finds what it found before.
TEST(Detection, FilteredConstraintsFindNothingWhenSaturatedAnyway) {
  const std::vector<Constraint> constraints{
      constraint_of("a at most one", ConstraintSense::LessThanEqual, sum_of_x()),
      big_m_of("b big-M on another variable", "z", ConstraintSense::LessThanEqual),
      big_m_of("c big-M as an equality", "x", ConstraintSense::Equal),
      big_m_of("d big-M", "x", ConstraintSense::LessThanEqual),
      big_m_of("e big-M again", "x", ConstraintSense::LessThanEqual),
  };
  ConstraintGraphs graphs(constraints);
  auto hints = detect_constraint_hints(HintDetectionConfig::default_config(), graphs);
  ASSERT_TRUE(hints.ok());
  // The at-most-one sum gives the first hint; the second closes one item with "d big-M".
  ASSERT_EQ(hints->sos1.size(), 2u);
  ASSERT_EQ(hints->sos1[1].items.size(), 1u);
  EXPECT_EQ(hints->sos1[1].items[0].big_m_constraint, "d big-M");
  // The big-M constraints on z and as an equality are not saturated; the
  // search stops at the first match.
  const std::vector<bool> saturated{true, false, false, true, false};
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    EXPECT_EQ(graphs.is_saturated(k), saturated[k]) << constraints[k].name;
  }
  // Saturated anyway, neither closes the candidate.
  set_match_filter(false);
  for (std::size_t k : {1, 2}) {
    // Each near miss is checked alone in a one-constraint ConstraintGraphs.
    ConstraintGraphs alone(std::span<const Constraint>(&constraints[k], 1));
    auto found = sos1_check_candidate(alone, hints->sos1[0]);
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->has_value()) << constraints[k].name;
    EXPECT_TRUE(alone.is_saturated(0));
  }
  set_match_filter(true);
}

// sum(index, var[index]) == 1 over range(bound), under the given names.
Constraint one_hot_named(const std::string& var, const std::string& index, const std::string& bound) {
  DecisionVar x = testing::binary_var(var);
  x.shape = {testing::P(bound)};
  PySubscript s;
  s.variable.v = x;
  s.subscripts.items = {Expression(testing::element(index, testing::P(bound)))};
  Constraint c;
  c.name = var;
  c.sense = ConstraintSense::Equal;
  c.left = *make_reduction(ReductionOpKind::Sum, testing::element(index, testing::P(bound)), std::nullopt,
                           Expression(s));
  c.right = I(1);
  return c;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // Each search resumes after the inserted text, so a replacement that contains `from` cannot
  // loop: replacing "a" with "aa" in "a" gives "aa".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Name sets in the text order of the first, the reverse order, and mixed.
const std::vector<std::vector<std::string>> kNameSets{
    {"x", "i", "N"}, {"y", "j", "M"}, {"a", "z", "B"}, {"x_long_name", "i", "N"}};

// The run over canonical names is the run over the constraint's own names,
// node for node and class for class, with the names swapped.
TEST(SharedSaturation, CanonicalNamesGiveTheSameGraph) {
  for (const auto& names : kNameSets) {
    const Constraint c = one_hot_named(names[0], names[1], names[2]);
    auto direct = saturate_constraint(c);
    ASSERT_TRUE(direct.ok());
    const TermPtr term = constraint_to_term(c);
    // canonical_term renames the names in the term and keeps the mapping back to the constraint's
    // own names in `names`.
    const CanonicalTerm canonical = canonical_term(*term);

    egraph::Runner<RewriteLang, HintAnalysis> runner(HintGraph(), saturation_limits());
    runner.egraph().add_term(term_record(*canonical.term));
    runner.run(hint_rules());
    std::string dump = runner.egraph().dump();
    // Only the first eight name codes are tried, enough for the few names in these constraints.
    for (std::size_t n = 0; n < 8; ++n) {
      std::string digits = std::to_string(n);
      // The text is \x01 followed by n padded with zeros to 20 digits; for n = 3 that is \x01,
      // nineteen zeros, then 3.
      const std::string text = "\x01" + std::string(20 - digits.size(), '0') + digits;
      const std::uint32_t code = intern_name(text);
      // Codes that map to themselves are not renamed, and their text is left in the dump.
      if (canonical.names.to_constraint(code) != code) {
        dump = replace_all(dump, text, std::string(name_text(canonical.names.to_constraint(code))));
      }
    }
    EXPECT_EQ(dump, direct->egraph().dump()) << names[0];
  }
}

TEST(SharedSaturation, ConstraintsOfOneShapeSaturateOnceAndReadTheirOwnNames) {
  std::vector<Constraint> constraints;
  for (const auto& names : kNameSets) constraints.push_back(one_hot_named(names[0], names[1], names[2]));
  constraints.push_back(one_hot_named("x", "i", "N"));
  // A right side of 2 gives a term of another shape, and no one-hot hint.
  constraints.back().right = I(2);  // another shape
  ConstraintGraphs graphs(constraints);
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    auto entry = graphs.graph(k);
    ASSERT_TRUE(entry.ok());
    auto hint = one_hot_search(**entry);
    // Only the last constraint, with right side 2, finds no hint.
    ASSERT_EQ(hint.has_value(), k + 1 < constraints.size());
    if (!hint) continue;
    EXPECT_EQ(hint->constraint_name, kNameSets[k][0]);
    ASSERT_EQ(hint->variables.size(), 1u);
    EXPECT_EQ(hint->variables[0].decision_var.name, kNameSets[k][0]);
    ASSERT_EQ(hint->variables[0].elements.size(), 1u);
    EXPECT_EQ(hint->variables[0].elements[0].name, kNameSets[k][1]);
    // Read directly from the constraint's own saturation, the hint is the same.
    auto direct = saturate_constraint(constraints[k]);
    ASSERT_TRUE(direct.ok());
    auto own = one_hot_search(*direct);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(testing::show(Expression(own->variables[0].subscripts.at(0))),
              testing::show(Expression(hint->variables[0].subscripts.at(0))));
    EXPECT_EQ(testing::show(own->variables[0].decision_var.shape.at(0)), testing::show(hint->variables[0].decision_var.shape.at(0)));
  }
  // The first, second and fourth name their bound, index and variable in one
  // text order; the third in another, which is a shape of its own.
  EXPECT_EQ(graphs.runs(), 3u);
}

// Later detections reuse stored runs; the store keeps the most recent ones
// within its budget of nodes.
TEST(SharedSaturation, StoreKeepsRecentRunsWithinItsBudget) {
  // The store of runs is global, so it is emptied first to make the counts below hold.
  clear_stored_saturations();
  std::vector<Constraint> constraints;
  for (int k = 1; k <= 14; ++k) {
    constraints.push_back(one_hot_named("x", "i", "N"));
    // Right sides 1 to 14 give 14 shapes, so 14 runs.
    constraints.back().right = I(k);
  }
  ConstraintGraphs first(constraints);
  for (std::size_t k = 0; k < constraints.size(); ++k) ASSERT_TRUE(first.graph(k).ok());
  const std::size_t stored = stored_saturations();
  EXPECT_GE(stored, 1u);
  EXPECT_LT(stored, constraints.size());
  // The store's node budget divided by each run's node limit bounds how many runs fit.
  EXPECT_LE(stored, kStoredSaturationNodes / saturation_limits().nodes);
  ConstraintGraphs again(constraints);
  auto latest = again.graph(constraints.size() - 1);
  ASSERT_TRUE(latest.ok());
  // The latest run is taken from the store: the same saturated object.
  EXPECT_EQ((*latest)->saturated.get(), (*first.graph(constraints.size() - 1))->saturated.get());
  // The earliest run was dropped: it runs again, to the same graph.
  auto earliest = again.graph(0);
  ASSERT_TRUE(earliest.ok());
  EXPECT_NE((*earliest)->saturated.get(), (*first.graph(0))->saturated.get());
  EXPECT_EQ((*earliest)->egraph().dump(), (*first.graph(0))->egraph().dump());
  clear_stored_saturations();
  EXPECT_EQ(stored_saturations(), 0u);
}

// sum(index, coefficient * var[index]) `sense` rhs, with the variable of the
// given kind, under the given names.
Constraint one_hot_shaped(const std::string& var, const std::string& index, const std::string& bound,
                          DecisionVarKind kind, ConstraintSense sense, std::int64_t rhs, std::int64_t coefficient) {
  Constraint c = one_hot_named(var, index, bound);
  DecisionVar x = testing::binary_var(var);
  x.kind = kind;
  x.shape = {testing::P(bound)};
  PySubscript s;
  s.variable.v = x;
  s.subscripts.items = {Expression(testing::element(index, testing::P(bound)))};
  Expression body(s);
  // The coefficient multiplies the subscript from the left only when it is not 1.
  if (coefficient != 1) body = mul(I(coefficient), body);
  c.left = *make_reduction(ReductionOpKind::Sum, testing::element(index, testing::P(bound)), std::nullopt, body);
  c.sense = sense;
  c.right = I(rhs);
  return c;
}

// What both detectors' first stages read from a constraint's graph.
std::string hint_text(const ConstraintEGraph& entry) {
  std::string out;
  const auto var_text = [](const HintVar& v) {
    std::string text = v.decision_var.name + "[";
    for (const Expression& e : v.subscripts) text += testing::show(e) + ",";
    text += "] over";
    for (const PyElement& e : v.elements) text += " " + e.name;
    text += " shape";
    for (const Expression& e : v.decision_var.shape) text += " " + testing::show(e);
    return text;
  };
  // Both searches are read and their texts appended, or "none" if neither finds a hint; for
  // example "one-hot x: x[i,] over i shape N".
  if (auto hint = one_hot_search(entry)) out += "one-hot " + hint->constraint_name + ": " + var_text(hint->variables.at(0));
  if (auto hint = sos1_search(entry)) out += "sos1 " + hint->constraint_name + ": " + var_text(hint->items.at(0).var);
  return out.empty() ? "none" : out;
}

struct ShapeCase {
  const char* what;
  Constraint constraint;
  // True when the constraint shares that run.
  bool shares;  // the run of sum(i, x[i]) == 1 over N
};

// A constraint shares the run of another only when it is the same term up to
// names in the same text order; what it reads from the shared graph is what
// its own run gives, in its own names.
TEST(SharedSaturation, OnlyRenamedCopiesShareARun) {
  using K = DecisionVarKind;
  using S = ConstraintSense;
  const std::vector<ShapeCase> cases{
      {"renamed", one_hot_shaped("y", "j", "M", K::Binary, S::Equal, 1, 1), true},
      {"renamed with a longer name", one_hot_shaped("x_long_name", "i", "N", K::Binary, S::Equal, 1, 1), true},
      {"names in another text order", one_hot_shaped("a", "z", "B", K::Binary, S::Equal, 1, 1), false},
      {"other right-hand side", one_hot_shaped("x", "i", "N", K::Binary, S::Equal, 2, 1), false},
      {"other sense", one_hot_shaped("x", "i", "N", K::Binary, S::LessThanEqual, 1, 1), false},
      {"integer variable", one_hot_shaped("x", "i", "N", K::Integer, S::Equal, 1, 1), false},
      {"coefficient", one_hot_shaped("x", "i", "N", K::Binary, S::Equal, 1, 2), false},
      {"renamed at most one", one_hot_shaped("y", "j", "M", K::Binary, S::LessThanEqual, 1, 1), false},
  };
  const Constraint base = one_hot_shaped("x", "i", "N", K::Binary, S::Equal, 1, 1);
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Constraint> constraints{base, c.constraint};
    ConstraintGraphs graphs(constraints);
    auto first = graphs.graph(0);
    auto second = graphs.graph(1);
    ASSERT_TRUE(first.ok() && second.ok());
    // Sharing means both entries point at one saturated object, and then only one run is made.
    EXPECT_EQ((*first)->saturated.get() == (*second)->saturated.get(), c.shares);
    EXPECT_EQ(graphs.runs(), c.shares ? 1u : 2u);
    auto own = saturate_constraint(c.constraint);
    ASSERT_TRUE(own.ok());
    // A shared run must give the same hint text as the constraint's own saturation, in its own
    // names.
    EXPECT_EQ(hint_text(**second), hint_text(*own));
  }
  // The renamed at most one shares the run of the plain one.
  const std::vector<Constraint> at_most_one{one_hot_shaped("x", "i", "N", K::Binary, S::LessThanEqual, 1, 1),
                                            cases.back().constraint};
  ConstraintGraphs graphs(at_most_one);
  ASSERT_TRUE(graphs.graph(0).ok() && graphs.graph(1).ok());
  EXPECT_EQ(graphs.runs(), 1u);
  EXPECT_EQ(hint_text(**graphs.graph(1)), "sos1 y: y[j,] over j shape M");
}

// The root searches of a run are made once, for every constraint that reads
// it, and equal a search made afresh.
TEST(SharedSaturation, RootSearchesAreKeptWithTheRun) {
  const std::vector<Constraint> constraints{one_hot_named("x", "i", "N"), one_hot_named("y", "j", "M")};
  ConstraintGraphs graphs(constraints);
  const ConstraintEGraph& first = **graphs.graph(0);
  const ConstraintEGraph& second = **graphs.graph(1);
  ASSERT_EQ(first.saturated.get(), second.saturated.get());
  EXPECT_EQ(hint_text(first), "one-hot x: x[i,] over i shape N");
  EXPECT_EQ(hint_text(second), "one-hot y: y[j,] over j shape M");
  // Both detectors' searches, once each.
  EXPECT_EQ(first.saturated->searches->found.size(), 2u);
  for (std::uint32_t sense : {0u, 3u}) {
    const auto kept = binary_sum_matches(second, sense);
    const auto fresh = search_pattern(binary_sum_pattern(sense), second.egraph(), second.root());
    ASSERT_EQ(kept.has_value(), fresh.has_value());
    if (!kept) continue;
    EXPECT_EQ(kept->eclass, fresh->eclass);
    // The kept matches must equal a fresh search at the root in both class and substitutions.
    EXPECT_EQ(kept->substs, fresh->substs);
  }
}

// Distinct shapes, a renamed copy and a big-M constraint.
std::vector<Constraint> mixed_shapes() {
  // Six constraints but five distinct runs: right sides 1 to 4, a renamed copy of the first and
  // one big-M.
  std::vector<Constraint> constraints;
  for (int k = 1; k <= 4; ++k) {
    constraints.push_back(one_hot_named("x", "i", "N"));
    constraints.back().right = I(k);
  }
  constraints.push_back(one_hot_named("y", "j", "M"));  // shares the first run
  constraints.push_back(big_m_of("m", "x", ConstraintSense::LessThanEqual));
  return constraints;
}

// Runs made side by side on worker threads are the runs made one at a time,
// node for node, whatever the number of threads.
TEST(SharedSaturation, RunsSideBySideEqualRunsOneAtATime) {
  const std::vector<Constraint> constraints = mixed_shapes();
  std::vector<std::size_t> all(constraints.size());
  for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
  clear_stored_saturations();
  std::vector<std::string> dumps;
  {
    ConstraintGraphs graphs(constraints);
    for (std::size_t k = 0; k < constraints.size(); ++k) dumps.push_back((*graphs.graph(k))->egraph().dump());
  }
  // Instrumented builds try one count of threads.
  const std::vector<std::size_t> thread_counts =
      kAddressSanitized ? std::vector<std::size_t>{3} : std::vector<std::size_t>{1, 3, 8};
  for (std::size_t threads : thread_counts) {
    SCOPED_TRACE(threads);
    clear_stored_saturations();
    // The thread count is a global setting, reset to 0 after the loop.
    set_saturation_threads(threads);
    ConstraintGraphs graphs(constraints);
    // prepare saturates every listed constraint up front, side by side.
    ASSERT_TRUE(graphs.prepare(all).ok());
    EXPECT_EQ(graphs.runs(), 5u);
    EXPECT_EQ(stored_saturations(), 5u);
    for (std::size_t k = 0; k < constraints.size(); ++k) {
      ASSERT_TRUE(graphs.is_saturated(k));
      EXPECT_EQ((*graphs.graph(k))->egraph().dump(), dumps[k]) << constraints[k].name;
    }
    // The renamed copy, constraint 4, shares the first constraint's run.
    EXPECT_EQ((*graphs.graph(0))->saturated.get(), (*graphs.graph(4))->saturated.get());
    // Stored runs are taken, not run again.
    ConstraintGraphs again(constraints);
    ASSERT_TRUE(again.prepare(all).ok());
    // A second ConstraintGraphs takes the stored run for the big-M constraint instead of running
    // it again.
    EXPECT_EQ((*again.graph(5))->saturated.get(), (*graphs.graph(5))->saturated.get());
  }
  set_saturation_threads(0);
  clear_stored_saturations();
}

// An interrupt check that always refuses, with the message the test expects.
Status refuse_to_go_on() { return Error::runtime("stopped"); }

// An interrupt seen by the calling thread stops the runs of every thread;
// none is kept.
TEST(SharedSaturation, AnInterruptStopsTheRunsSideBySide) {
  const std::vector<Constraint> constraints = mixed_shapes();
  const std::vector<std::size_t> all{0, 1, 2, 3, 4, 5};
  clear_stored_saturations();
  set_saturation_threads(3);
  ConstraintGraphs graphs(constraints);
  // The interrupt check is global, so it is cleared right after prepare.
  set_interrupt_check(&refuse_to_go_on);
  // Guarded walks poll the check too, so it may also come as the exception
  // a walk throws.
  const Status status = [&]() -> Status {
    try {
      return graphs.prepare(all);
    } catch (Interrupted& stop) {
      return std::move(stop.error);
    }
  }();
  set_interrupt_check(nullptr);
  set_saturation_threads(0);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "stopped");
  // Nothing is marked saturated and nothing is stored after the interrupt.
  for (std::size_t k = 0; k < constraints.size(); ++k) EXPECT_FALSE(graphs.is_saturated(k));
  EXPECT_EQ(stored_saturations(), 0u);
}

// What the calling thread throws stands for running out of memory, or the
// depth limit, met in its own runs: the workers' runs are no help there.
std::thread::id calling_thread;
template <class Failure>
Status fail_on_the_calling_thread() {
  // Only the calling thread throws; checks on workers return an ok status.
  if (std::this_thread::get_id() == calling_thread) throw Failure();
  return Status();
}

// Memory running out, or the depth limit, on the calling thread ends the runs
// side by side at once: never left for graph(k) to meet again.
TEST(SharedSaturation, WhatTheCallingThreadThrowsEndsTheRunsSideBySide) {
  const std::vector<Constraint> constraints = mixed_shapes();
  const std::vector<std::size_t> all{0, 1, 2, 3, 4, 5};
  // One pass for each failure type.
  for (InterruptCheck check : {&fail_on_the_calling_thread<std::bad_alloc>,
                               &fail_on_the_calling_thread<DepthLimitError>}) {
    clear_stored_saturations();
    set_saturation_threads(3);
    ConstraintGraphs graphs(constraints);
    calling_thread = std::this_thread::get_id();
    set_interrupt_check(check);
    bool bad_alloc = false;
    bool too_deep = false;
    try {
      (void)graphs.prepare(all);
    } catch (const std::bad_alloc&) {
      bad_alloc = true;
    } catch (const DepthLimitError&) {
      too_deep = true;
    }
    set_interrupt_check(nullptr);
    set_saturation_threads(0);
    // prepare must let exactly the thrown type reach the caller, not a status or another
    // exception.
    EXPECT_EQ(bad_alloc, check == &fail_on_the_calling_thread<std::bad_alloc>);
    EXPECT_EQ(too_deep, check == &fail_on_the_calling_thread<DepthLimitError>);
  }
  clear_stored_saturations();
}

TEST(Detection, TwoInterpretersGiveIdenticalBytes) {
  Problem problem;
  problem.name = "p";
  for (const char* name : {"a", "b"}) {
    // Constraint a is an equality and b a <=, so the instance gets one one-hot and one SOS1
    // constraint.
    Constraint c = one_hot_constraint(false, name[0] == 'a' ? ConstraintSense::Equal : ConstraintSense::LessThanEqual);
    c.name = name;
    problem.constraints.emplace(name, c);
  }
  std::string bytes[2];
  for (std::string& out : bytes) {
    Interpreter interpreter;
    // Each pass uses a fresh interpreter with N = 3.
    interpreter.instance_data.emplace("N", InstanceDataValue::scalar(3.0));
    auto evaluated = eval_problem_instance(interpreter, problem, std::nullopt);
    ASSERT_TRUE(evaluated.ok()) << evaluated.error().message;
    EXPECT_EQ(evaluated->instance.one_hot_constraints.size(), 1u);
    EXPECT_EQ(evaluated->instance.sos1_constraints.size(), 1u);
    ommx::encode_instance(evaluated->instance, out);
  }
  // Two separate interpreters must encode byte-identical instances.
  EXPECT_EQ(bytes[0], bytes[1]);
}

}  // namespace
}  // namespace tarvolin::hints
