/*
 * Tests the pattern layer over the toy arithmetic language: parsing of variables and patterns with
 * positioned errors, flattening of patterns into entry lists, search within one class and across
 * the graph, the Subst binding store, and rewrites with pattern, custom and conditional appliers.
 * Graphs come from checked_graph() and gain terms from text through add(), so class ids follow the
 * order in which the term parts are first added. Each test rebuilds before it searches, because
 * searching a dirty graph is a fault. substs_text turns search results into strings, so the
 * expected matches read as plain text.
 */
#include "egraph/pattern.h"

#include <gtest/gtest.h>

#include <memory>

#include "fixtures.h"

namespace arith {
namespace {

using tarvolin::InternalFault;
using tarvolin::egraph::Applier;
using tarvolin::egraph::ConditionalApplier;
using tarvolin::egraph::SearchMatches;
using tarvolin::egraph::Subst;
using tarvolin::egraph::Var;

// The substitutions of a search as "?a=e1 ?b=e2" lines.
std::vector<std::string> substs_text(const std::optional<SearchMatches>& found) {
  std::vector<std::string> lines;
  // No match yields nullopt and gives no lines. A match with no bindings gives one empty line, so
  // "List()" against "List()" expects {""}, which differs from {}.
  if (!found) return lines;
  for (const Subst& subst : found->substs) {
    std::string line;
    for (std::size_t i = 0; i < subst.size(); ++i) {
      // Bindings come back in insertion order, which is the order of first occurrence in the
      // pattern.
      const auto [v, id] = subst.binding(i);
      if (!line.empty()) line += ' ';
      line += std::string(v.text()) + "=e" + std::to_string(id);
    }
    lines.push_back(line);
  }
  return lines;
}

struct VarCase {
  const char* text;
  bool valid;
};
class VarParse : public testing::TestWithParam<VarCase> {};
// A valid text must round-trip exactly through text().
TEST_P(VarParse, AcceptsQuestionMarkAndAWord) {
  const auto parsed = Var::parse(GetParam().text);
  EXPECT_EQ(parsed.has_value(), GetParam().valid);
  if (parsed) {
    EXPECT_EQ(parsed->text(), GetParam().text);
  }
}
INSTANTIATE_TEST_SUITE_P(Texts, VarParse,
                         testing::Values(VarCase{"?a", true}, VarCase{"?operand", true}, VarCase{"?ub_1", true},
                                         VarCase{"?", false}, VarCase{"a", false}, VarCase{"?a b", false},
                                         VarCase{"?a(", false}, VarCase{"", false}));

struct ParseErrorCase {
  const char* text;
  const char* message;
};
class PatternParseError : public testing::TestWithParam<ParseErrorCase> {};
// Offsets are byte positions in the text. In "Add(?a" the offset is 6, the end of the text. In
// "Add(?a ?b)" it is 7, where "?b" starts. An arity error is reported at the operator's start,
// offset 0, because from_op refuses Add with one child.
TEST_P(PatternParseError, NamesWhatAndWhere) {
  const auto parsed = Pattern::parse(GetParam().text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().message, GetParam().message);
}
INSTANTIATE_TEST_SUITE_P(
    Texts, PatternParseError,
    testing::Values(ParseErrorCase{"", "pattern \"\": expected a pattern at offset 0"},
                    ParseErrorCase{"Add(?a", "pattern \"Add(?a\": expected ',' or ')' at offset 6"},
                    ParseErrorCase{"Add(?a ?b)", "pattern \"Add(?a ?b)\": expected ',' or ')' at offset 7"},
                    ParseErrorCase{"Add(?a, ?b) x", "pattern \"Add(?a, ?b) x\": unexpected text after the pattern at offset 12"},
                    ParseErrorCase{"Add(?a)", "pattern \"Add(?a)\": unknown operator 'Add' with 1 children at offset 0"},
                    ParseErrorCase{"Neg(?-a)", "pattern \"Neg(?-a)\": bad variable at offset 4"},
                    ParseErrorCase{"Neg(,)", "pattern \"Neg(,)\": expected a pattern at offset 4"},
                    ParseErrorCase{")", "pattern \")\": expected a pattern at offset 0"}));

// With 600 nested Neg levels, parse returns an error and does not try to build the pattern.
TEST(Pattern, DeepNestingIsRefused) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += "Neg(";
  text += "x";
  for (int i = 0; i < 600; ++i) text += ")";
  const auto parsed = Pattern::parse(text);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().message.find("nesting too deep"), std::string::npos);
}

// Entries are indices: "<=" is 0, the two ?a are 1 and 2, the literal 1 is 3, Add is 4 with
// children {2, 3}, and Constraint is 5 with children {0, 1, 4}. vars() still lists ?a only once.
TEST(Pattern, FlattensChildrenFirstWithOneEntryPerOccurrence) {
  const Pattern p = pattern("Constraint(<=, ?a, Add(?a, 1))");
  ASSERT_EQ(p.entries().size(), 6u);  // <=, ?a, ?a, 1, Add, Constraint
  EXPECT_EQ(std::get<Var>(p.entries()[1]), var("?a"));
  EXPECT_EQ(std::get<Var>(p.entries()[2]), var("?a"));
  const auto ids = [&](std::size_t i) {
    const auto children = std::get<Arith>(p.entries()[i]).children();
    return std::vector<Id>(children.begin(), children.end());
  };
  EXPECT_EQ(ids(4), (std::vector<Id>{2, 3}));
  EXPECT_EQ(ids(5), (std::vector<Id>{0, 1, 4}));
  EXPECT_EQ(p.vars(), std::vector<Var>{var("?a")});
}

TEST(Pattern, VarsComeInOrderOfFirstOccurrence) {
  EXPECT_EQ(pattern("Add(Mul(?b, ?a), ?b)").vars(), (std::vector<Var>{var("?b"), var("?a")}));
}

TEST(Pattern, BrokenEntryListsAreFaults) {
  using Entry = tarvolin::egraph::PatternEntry<Arith>;
  // Both an empty list and an entry whose child index is not below its own index throw.
  EXPECT_THROW(Pattern(std::vector<Entry>{}), InternalFault);
  EXPECT_THROW(Pattern(std::vector<Entry>{Arith::node(Op::Neg, {0})}), InternalFault);
}

struct MatchCase {
  const char* term;
  const char* pattern;
  std::vector<std::string> substs;
};
class SearchInRoot : public testing::TestWithParam<MatchCase> {};
// Ids come from the order of adding. In "Add(x, y)", x is e0, y is e1 and Add is e2, so "?z" binds
// e2. In the Constraint case, "==" is e0, i is e1 and List(i) is e2. The second List(i) is
// hash-consed into e2, so ?index and ?subs both bind e2, and x is e3.
TEST_P(SearchInRoot, GivesTheSubstitutionsInOrder) {
  Graph graph = checked_graph();
  const Id root = add(graph, GetParam().term);
  graph.rebuild();
  EXPECT_EQ(substs_text(pattern(GetParam().pattern).search_class(graph, root)), GetParam().substs);
}
INSTANTIATE_TEST_SUITE_P(
    Terms, SearchInRoot,
    testing::Values(
        MatchCase{"Add(x, y)", "Add(?a, ?b)", {"?a=e0 ?b=e1"}},
        // A variable that occurs twice needs one class in both places.
        MatchCase{"Add(x, x)", "Add(?a, ?a)", {"?a=e0"}}, MatchCase{"Add(x, y)", "Add(?a, ?a)", {}},
        MatchCase{"Add(x, y)", "?z", {"?z=e2"}}, MatchCase{"Add(x, y)", "Mul(?a, ?b)", {}},
        // Literals match by value: -0.0 is 0.0, NaN only NaN.
        MatchCase{"Add(x, -0)", "Add(?a, 0)", {"?a=e0"}}, MatchCase{"Add(x, nan)", "Add(?a, nan)", {"?a=e0"}},
        MatchCase{"Add(x, 1)", "Add(?a, nan)", {}},
        // Lists match by length.
        MatchCase{"List(x, y, z)", "List(?a, ?b)", {}}, MatchCase{"List()", "List()", {""}},
        MatchCase{"List(x)", "List()", {}},
        MatchCase{"Constraint(==, Sum(List(i), Sub(x, List(i))), 1)",
                  "Constraint(==, Sum(?index, Sub(?operand, ?subs)), 1)",
                  {"?index=e2 ?operand=e3 ?subs=e2"}}));

TEST(Pattern, OneClassYieldsMatchesInNodeOrder) {
  // x is e0, y is e1, and the three Adds are e2, e3 and e4, all joined into e2. Matches follow the
  // order of the class's nodes: Add(e0, e0), then Add(e0, e1), then Add(e1, e0). A limit of 2
  // keeps only the first two.
  Graph graph = checked_graph();
  const Id xy = add(graph, "Add(x, y)");
  const Id yx = add(graph, "Add(y, x)");
  const Id xx = add(graph, "Add(x, x)");
  graph.unite(yx, xy);
  graph.unite(xx, xy);
  graph.rebuild();
  EXPECT_EQ(substs_text(pattern("Add(?a, ?b)").search_class(graph, xy)),
            (std::vector<std::string>{"?a=e0 ?b=e0", "?a=e0 ?b=e1", "?a=e1 ?b=e0"}));
  EXPECT_EQ(substs_text(pattern("Add(?a, ?b)").search_class(graph, xy, 2)).size(), 2u);
}

TEST(Pattern, NonLinearMatchAppearsAfterAUnion) {
  // Before the union, Add(x, y) has distinct children and ?a cannot bind both. Uniting x (e0) with
  // y (e1) keeps e0, because at equal sizes the smaller id wins. Add becomes Add(e0, e0), and 3
  // stays e3.
  Graph graph = checked_graph();
  const Id root = add(graph, "Mul(Add(x, y), 3)");
  const Pattern twice = pattern("Mul(Add(?a, ?a), ?c)");
  graph.rebuild();
  EXPECT_EQ(twice.search_class(graph, root), std::nullopt);
  graph.unite(add(graph, "x"), add(graph, "y"));
  graph.rebuild();
  EXPECT_EQ(substs_text(twice.search_class(graph, root)), std::vector<std::string>{"?a=e0 ?c=e3"});
}

// A repeated variable is tested as soon as both of its places are bound;
// the matches and their order stay those of trying every node.
TEST(Pattern, RepeatedVariablesAcrossNodesKeepTheNodeOrder) {
  // Root Mul's two children share one class, e2, which after the union holds both Add(e0, e1) and
  // Add(e1, e0). Each pattern tries all four node pairs. Only the pairs that agree on ?a and ?b
  // survive, and they come in the same order for both patterns.
  Graph graph = checked_graph();
  const Id root = add(graph, "Mul(Add(x, y), Add(x, y))");
  graph.unite(add(graph, "Add(x, y)"), add(graph, "Add(y, x)"));
  graph.rebuild();
  const std::vector<std::string> both{"?a=e0 ?b=e1", "?a=e1 ?b=e0"};
  EXPECT_EQ(substs_text(pattern("Mul(Add(?a, ?b), Add(?b, ?a))").search_class(graph, root)), both);
  EXPECT_EQ(substs_text(pattern("Mul(Add(?a, ?b), Add(?a, ?b))").search_class(graph, root)), both);
  EXPECT_EQ(substs_text(pattern("Mul(?c, Add(?a, ?b))").search_class(graph, root)),
            (std::vector<std::string>{"?c=e2 ?a=e0 ?b=e1", "?c=e2 ?a=e1 ?b=e0"}));
  // No node in e2 has two equal children, so there is no match.
  EXPECT_EQ(pattern("Mul(Add(?a, ?a), ?c)").search_class(graph, root), std::nullopt);
  // The first place bound later than the second.
  const Id neg = add(graph, "Add(Neg(y), y)");
  const Id other = add(graph, "Add(Neg(y), x)");
  graph.rebuild();
  EXPECT_EQ(substs_text(pattern("Add(Neg(?v), ?v)").search_class(graph, neg)), std::vector<std::string>{"?v=e1"});
  EXPECT_EQ(pattern("Add(Neg(?v), ?v)").search_class(graph, other), std::nullopt);
}

// search lists one result per matching class in ascending id order. The limit counts substitutions
// across classes, and a bare variable matches each class once.
TEST(Pattern, SearchVisitsClassesInAscendingIdOrderUpToTheLimit) {
  Graph graph = checked_graph();
  add(graph, "Add(Add(x, y), Add(y, z))");
  graph.rebuild();
  const auto all = pattern("Add(?a, ?b)").search(graph);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_LT(all[0].eclass, all[1].eclass);
  EXPECT_LT(all[1].eclass, all[2].eclass);
  EXPECT_EQ(tarvolin::egraph::count_substs(pattern("Add(?a, ?b)").search(graph, 2)), 2u);
  EXPECT_EQ(pattern("?v").search(graph).size(), graph.number_of_classes());
}

// Neg entry i refers to entry i - 1, so each list is one chain. They are built directly because
// parse refuses this depth. Replacing entry 0 with ?leaf makes the pattern Neg repeated down to a
// variable. The graph has no analysis, so add_term only hash-conses.
TEST(Pattern, DeepFixedPatternsMatchWithoutRecursion) {
  // A term and a fixed pattern 20,000 levels deep, built as entry lists.
  constexpr Id kDepth = 20'000;
  std::vector<Arith> record{Arith::symbol("x")};
  std::vector<tarvolin::egraph::PatternEntry<Arith>> entries{Arith::symbol("x")};
  for (Id i = 1; i <= kDepth; ++i) {
    record.push_back(Arith::node(Op::Neg, {i - 1}));
    entries.emplace_back(Arith::node(Op::Neg, {i - 1}));
  }
  entries.front() = *Var::parse("?leaf");
  tarvolin::egraph::EGraph<Arith> graph;
  const Id root = graph.add_term(record);
  graph.rebuild();
  const auto found = tarvolin::egraph::Pattern<Arith>(std::move(entries)).search_class(graph, root);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->substs.size(), 1u);
  EXPECT_EQ(found->substs[0][var("?leaf")], graph.find(*graph.lookup(Arith::symbol("x"))));
}

// add leaves the graph unrebuilt, so search_class throws rather than reading stale classes.
TEST(Pattern, SearchingADirtyGraphIsAFault) {
  Graph graph = checked_graph();
  const Id x = add(graph, "x");
  EXPECT_THROW((void)pattern("?a").search_class(graph, x), InternalFault);
}

// get reports an unbound variable as nullopt, while operator[] and an out-of-range binding()
// throw.
TEST(Subst, LookupsOfUnboundVariables) {
  Subst subst;
  subst.insert(var("?a"), 3);
  EXPECT_EQ(subst[var("?a")], 3u);
  EXPECT_EQ(subst.get(var("?b")), std::nullopt);
  EXPECT_THROW((void)subst[var("?b")], InternalFault);
  EXPECT_THROW((void)subst.binding(1), InternalFault);
}

// Rebinding ?v10 replaces its id but keeps its position and the size of 12. Equality compares the
// bindings, so changing ?v11 in the copy makes it differ.
TEST(Subst, KeepsBindingsInOrderBeyondTheInlineOnes) {
  Subst subst;
  for (Id i = 0; i < 12; ++i) subst.insert(var("?v" + std::to_string(i)), i);
  subst.insert(var("?v10"), 99);  // rebinding keeps the place
  ASSERT_EQ(subst.size(), 12u);
  for (Id i = 0; i < 12; ++i) {
    const auto [v, id] = subst.binding(i);
    EXPECT_EQ(v, var("?v" + std::to_string(i)));
    EXPECT_EQ(id, i == 10 ? 99u : i);
  }
  Subst copy = subst;
  EXPECT_EQ(copy, subst);
  copy.insert(var("?v11"), 0);
  EXPECT_NE(copy, subst);
}

// Copies and moves carry exactly the bindings made, whether they are all
// inline, fill the inline slots, or go past them, and whatever the target
// held before.
TEST(Subst, CopiesAndMovesCarryTheBindingsMade) {
  // Sources bind ids from 100 and targets from 7, so any stale binding left in a target would show
  // up. Counts 0, 3, 8 and 12 paired with targets of 0, 2 and 10 mix small and large sizes on both
  // sides.
  const auto make = [](Id count, Id base) {
    Subst subst;
    for (Id i = 0; i < count; ++i) subst.insert(var("?v" + std::to_string(i)), base + i);
    return subst;
  };
  for (const Id count : {0u, 3u, 8u, 12u}) {
    SCOPED_TRACE(count);
    const Subst source = make(count, 100);
    const Subst copied(source);
    EXPECT_EQ(copied, source);
    Subst moved_from = source;
    const Subst moved(std::move(moved_from));
    EXPECT_EQ(moved, source);
    for (const Id before : {0u, 2u, 10u}) {
      Subst assigned = make(before, 7);
      assigned = source;
      EXPECT_EQ(assigned, source);
      Subst move_assigned = make(before, 7);
      Subst temporary = source;
      move_assigned = std::move(temporary);
      EXPECT_EQ(move_assigned, source);
      // Beyond equality, this checks that the moved-into store reports the source's size and ids
      // in order.
      ASSERT_EQ(move_assigned.size(), count);
      for (Id i = 0; i < count; ++i) EXPECT_EQ(move_assigned.binding(i).second, 100 + i);
    }
  }
}

TEST(Rewrite, RefusesAnApplierWithAnUnboundVariable) {
  // ?c occurs only on the right side, so make refuses the rule when it is parsed.
  const auto made = Rewrite::parse("bad", "Add(?a, ?b)", "Add(?b, ?c)");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message, "Rewrite bad refers to unbound var ?c");
}

TEST(Rewrite, PatternApplierReportsOnlyRealChanges) {
  Graph graph = checked_graph();
  add(graph, "Add(x, y)");
  graph.rebuild();
  const Rewrite comm = rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)");
  // The first pass adds Add(y, x) and unites it, giving one result. After the rebuild both nodes
  // match, but every result already lies in its class, so nothing is reported.
  EXPECT_EQ(comm.apply(graph, comm.search(graph)).size(), 1u);
  graph.rebuild();
  EXPECT_EQ(comm.apply(graph, comm.search(graph)).size(), 0u);  // already in the class
}

// Decides per match: rewrites Neg(?a) as Mul(-1, ?a) only where ?a has no
// folded constant, and adds nothing elsewhere.
class NegOfTerms final : public Applier<Arith, Fold> {
 public:
  // The result is empty when ?a folds to a constant, or when unite finds the product already in
  // the class. Otherwise it is the root of the joined class.
  std::vector<Id> apply_one(Graph& graph, Id eclass, const Subst& subst, std::string_view) const override {
    const Id operand = subst[var("?a")];
    if (graph[operand].data.constant) return {};
    const Id product = graph.add(Arith::node(Op::Mul, {graph.add(Arith::number(-1)), operand}));
    if (!graph.unite(eclass, product)) return {};
    return {graph.find(product)};
  }
  std::vector<Var> vars() const override { return {var("?a")}; }
};

TEST(Rewrite, CustomApplierMayAddNothing) {
  Graph graph = checked_graph();
  // Neg(x) and Neg(3) both match. Only Neg(x) has a non-constant operand, so one class changes. On
  // the second pass unite returns false.
  const Id of_x = add(graph, "Neg(x)");
  add(graph, "Neg(3)");
  graph.rebuild();
  auto made = Rewrite::make("neg-mul", std::make_shared<const Pattern>(pattern("Neg(?a)")),
                            std::make_shared<const NegOfTerms>());
  ASSERT_TRUE(made.ok());
  const auto matches = made->search(graph);
  EXPECT_EQ(tarvolin::egraph::count_substs(matches), 2u);
  EXPECT_EQ(made->apply(graph, matches).size(), 1u);
  graph.rebuild();
  EXPECT_EQ(graph.lookup_term(term("Mul(-1, x)")), graph.find(of_x));
  EXPECT_EQ(graph.lookup_term(term("Mul(-1, 3)")), std::nullopt);
  // Nothing new the second time.
  EXPECT_TRUE(made->apply(graph, made->search(graph)).empty());
}

TEST(Rewrite, ConditionalApplierChecksEachSubstitution) {
  Graph graph = checked_graph();
  const Id zero = add(graph, "Mul(x, 0)");
  const Id two = add(graph, "Mul(y, 2)");
  graph.rebuild();
  const Var b = var("?b");
  auto nonzero = std::make_shared<const ConditionalApplier<Arith, Fold>>(
      [b](const Graph& g, Id, const Subst& subst) {
        const auto constant = g[subst[b]].data.constant;
        return constant && *constant != 0.0;
      },
      std::make_shared<const Pattern>(pattern("Mul(?b, ?a)")));
  auto made = Rewrite::make("mul-comm-nonzero", std::make_shared<const Pattern>(pattern("Mul(?a, ?b)")), nonzero);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->apply(graph, made->search(graph)).size(), 1u);
  graph.rebuild();
  EXPECT_EQ(graph.lookup_term(term("Mul(2, y)")), graph.find(two));
  EXPECT_EQ(graph.lookup_term(term("Mul(0, x)")), std::nullopt);
  // x has no constant, so Mul(x, 0) never folds, and its class keeps only its own node.
  EXPECT_EQ(graph[zero].nodes.size(), 1u);
}

}  // namespace
}  // namespace arith
