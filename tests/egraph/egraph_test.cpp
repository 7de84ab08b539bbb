#include "egraph/egraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.h"

namespace arith {
namespace {

using tarvolin::InternalFault;

struct SameClassCase {
  const char* first;
  const char* second;
  bool same;
};

class HashConsing : public testing::TestWithParam<SameClassCase> {};

TEST_P(HashConsing, EqualTermsShareOneClass) {
  Graph graph = checked_graph();
  const Id a = add(graph, GetParam().first);
  const Id b = add(graph, GetParam().second);
  graph.rebuild();
  EXPECT_EQ(graph.find(a) == graph.find(b), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, HashConsing,
    testing::Values(SameClassCase{"Add(x, y)", "Add(x, y)", true}, SameClassCase{"Add(x, y)", "Add(y, x)", false},
                    SameClassCase{"-0", "0", true}, SameClassCase{"nan", "nan", true},
                    SameClassCase{"nan", "inf", false}, SameClassCase{"List(x)", "List(x, x)", false},
                    SameClassCase{"List()", "List()", true}, SameClassCase{"Sum(x, y)", "Add(x, y)", false},
                    // Constants fold, and the literal joins the class.
                    SameClassCase{"Add(2, 3)", "5", true}, SameClassCase{"Neg(Mul(2, 3))", "-6", true}));

TEST(EGraph, SharedSubtermsAreStoredOnce) {
  Graph graph = checked_graph();
  add(graph, "Add(Mul(x, y), Mul(x, y))");
  graph.rebuild();
  EXPECT_EQ(graph.total_size(), 4u);  // x, y, Mul, Add
  EXPECT_EQ(graph.number_of_classes(), 4u);
}

TEST(EGraph, CongruenceClosesAfterRebuild) {
  Graph graph = checked_graph();
  const Id fa = add(graph, "Neg(Neg(a))");
  const Id fb = add(graph, "Neg(Neg(b))");
  const Id a = add(graph, "a");
  const Id b = add(graph, "b");
  EXPECT_TRUE(graph.unite(a, b));
  EXPECT_FALSE(graph.is_clean());
  EXPECT_NE(graph.find(fa), graph.find(fb));  // congruence waits for rebuild
  graph.rebuild();
  EXPECT_EQ(graph.find(fa), graph.find(fb));
  EXPECT_EQ(graph.find(*graph.lookup_term(term("Neg(a)"))), graph.find(*graph.lookup_term(term("Neg(b)"))));
  EXPECT_EQ(graph.number_of_classes(), 3u);
  EXPECT_EQ(graph.find_invariant_violation(), std::nullopt);
}

// Add(c, b) becomes a duplicate of Add(a, b) when a and c join, and the
// class of a forgets it as a parent. Repairing the duplicate first when b
// joins d must not make it the memo's entry: the class of a would no longer
// repair it when a joins e, and its stale key would outlive the rebuild.
TEST(EGraph, ADuplicateNodeNeverTakesTheMemoKey) {
  Graph graph = checked_graph();
  const Id e = add(graph, "e"), f = add(graph, "f"), g = add(graph, "g"), d = add(graph, "d");
  const Id a = add(graph, "a"), b = add(graph, "b"), c = add(graph, "c");
  const Id ab = add(graph, "Add(a, b)");
  const Id cb = add(graph, "Add(c, b)");
  graph.unite(e, f);
  graph.unite(e, g);
  graph.rebuild();
  graph.unite(a, c);  // a stays the root: Add(c, b) is repaired into a duplicate
  graph.rebuild();
  EXPECT_EQ(graph.find(ab), graph.find(cb));
  graph.unite(b, d);  // b is absorbed: both entries are repaired, the duplicate first
  graph.rebuild();
  graph.unite(a, e);  // a is absorbed by the larger class of e
  EXPECT_NO_THROW(graph.rebuild());
  EXPECT_EQ(graph.find_invariant_violation(), std::nullopt);
  EXPECT_EQ(graph.lookup_term(term("Add(e, d)")), graph.find(ab));
  EXPECT_EQ(graph.total_size(), 8u);  // seven atoms, one Add
}

TEST(EGraph, UniteOfOneClassChangesNothing) {
  Graph graph = checked_graph();
  const Id x = add(graph, "x");
  graph.rebuild();
  const auto version = graph.version();
  EXPECT_FALSE(graph.unite(x, x));
  EXPECT_EQ(graph.version(), version);
}

TEST(EGraph, UnionRootIsTheLargerTreeThenTheSmallerId) {
  Graph graph = checked_graph();
  const Id a = add(graph, "a");
  const Id b = add(graph, "b");
  const Id c = add(graph, "c");
  graph.unite(c, b);
  EXPECT_EQ(graph.find(c), b);  // equal sizes: the smaller id
  graph.unite(a, c);
  EXPECT_EQ(graph.find(a), b);  // the tree of two wins
  graph.rebuild();
}

TEST(EGraph, AnalysisFollowsUnionsUpward) {
  Graph graph = checked_graph();
  const Id sum = add(graph, "Mul(Add(x, 3), 2)");
  EXPECT_FALSE(graph[sum].data.constant);
  graph.unite(add(graph, "x"), add(graph, "2"));
  graph.rebuild();
  ASSERT_TRUE(graph[sum].data.constant);
  EXPECT_EQ(*graph[sum].data.constant, 10.0);
  // modify put the literals of the new constants into their classes.
  EXPECT_EQ(graph.lookup(Arith::number(10)), graph.find(sum));
  EXPECT_EQ(graph.lookup(Arith::number(5)), graph.find(*graph.lookup_term(term("Add(x, 3)"))));
}

TEST(EGraph, ModifyAddsTheLiteralWhenTheNodeEnters) {
  Graph graph = checked_graph();
  const Id id = add(graph, "Add(2, 3)");
  EXPECT_EQ(graph.lookup(Arith::number(5)), graph.find(id));
  graph.rebuild();
  EXPECT_EQ(graph[id].nodes.size(), 2u);  // Add(2, 3) and 5
}

TEST(EGraph, MergeKeepsTheSmallerData) {
  Graph graph = checked_graph();
  const Id big = add(graph, "Add(x, Mul(y, z))");
  const Id small = add(graph, "w");
  graph.unite(big, small);
  graph.rebuild();
  EXPECT_EQ(describe_data(graph, big), "cost 1 w");
}

TEST(EGraph, MakeReadsTheNodesOfAChildClass) {
  Graph graph = checked_graph();
  EXPECT_TRUE(graph[add(graph, "Sub(x, List(i))")].data.scalar);
  EXPECT_FALSE(graph[add(graph, "Sub(x, k)")].data.scalar);
}

TEST(EGraph, ParentsOfAChangedClassAreMadeAgain) {
  Graph graph = checked_graph();
  const Id neg = add(graph, "Neg(Add(x, y))");
  graph.unite(add(graph, "Add(x, y)"), add(graph, "Add(1, 1)"));
  graph.rebuild();
  ASSERT_TRUE(graph[neg].data.constant);
  EXPECT_EQ(*graph[neg].data.constant, -2.0);
}

TEST(EGraph, AddTermRefusesForwardReferences) {
  Graph graph = checked_graph();
  EXPECT_THROW(graph.add_term(std::vector<Arith>{Arith::node(Op::Neg, {0})}), InternalFault);
  EXPECT_THROW(graph.add_term(std::vector<Arith>{}), InternalFault);
  EXPECT_THROW(graph.find(7), InternalFault);
}

TEST(EGraph, LookupDoesNotAdd) {
  Graph graph = checked_graph();
  add(graph, "Add(x, y)");
  graph.rebuild();
  EXPECT_EQ(graph.lookup_term(term("Add(y, x)")), std::nullopt);
  EXPECT_EQ(graph.lookup_term(term("z")), std::nullopt);
  EXPECT_EQ(graph.total_size(), 3u);
}

TEST(EGraph, ClassesWithKindListsAscendingIds) {
  Graph graph = checked_graph();
  add(graph, "Add(Add(x, y), Mul(x, Add(y, z)))");
  graph.rebuild();
  std::vector<Id> adds(graph.classes_with_kind(static_cast<std::uint32_t>(Op::Add)));
  EXPECT_EQ(adds.size(), 3u);
  EXPECT_TRUE(std::is_sorted(adds.begin(), adds.end()));
  EXPECT_TRUE(graph.classes_with_kind(static_cast<std::uint32_t>(Op::Constraint)).empty());
}

// An analysis whose merge breaks the contract: it always reports a change.
struct ClaimsChange {
  using Data = int;
  template <class G>
  Data make(const G&, const Arith&) const {
    return 0;
  }
  tarvolin::egraph::MergeResult merge(Data&, Data) const { return {true, false}; }
};

TEST(EGraph, InvariantCheckCatchesABrokenMergeContract) {
  tarvolin::egraph::EGraph<Arith, ClaimsChange> graph;
  graph.set_checking(false);
  graph.add(Arith::symbol("x"));
  graph.rebuild();
  EXPECT_EQ(graph.find_invariant_violation(), "class 0: analysis data is not a fixed point of its nodes");
  graph.set_checking(true);
  EXPECT_THROW(graph.rebuild(), InternalFault);
}

TEST(EGraph, InvariantCheckWantsARebuiltGraph) {
  Graph graph;
  add(graph, "x");
  EXPECT_EQ(graph.find_invariant_violation(), "the graph is not rebuilt");
}

TEST(EGraph, DumpListsClassesNodesAndData) {
  Graph graph = checked_graph();
  add(graph, "Add(x, Mul(2, 3))");
  graph.rebuild();
  EXPECT_EQ(graph.dump(),
            "e0: x  [cost 1 x]\n"
            "e1: 2  [const 2]\n"
            "e2: 3  [const 3]\n"
            "e3: Mul(e1, e2) 6  [const 6]\n"
            "e5: Add(e0, e3)  [cost 2 Add(x, 6)]\n");
}

}  // namespace
}  // namespace arith
