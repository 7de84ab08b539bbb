/*
 * Tests condition negation, the search for decision variables, the scoping of element names and
 * the relations between element sets. Small helpers render conditions compactly, build logical
 * nodes and atoms, count nodes and evaluate truth. Negation is checked three ways: against exact
 * renderings for small cases, against node counts for deep exclusive-ors, and against truth on
 * random assignments. The tests expect negate to flip each comparison and to apply De Morgan to
 * And and Or. An exclusive-or is spelled out as a disjunction of conjunctions up to eight terms,
 * and past that it stays an exclusive-or with one term negated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "model_fixtures.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;
using K = ComparisonOpKind;

// Compact rendering: comparisons as "a<=b", logical nodes as And[..], Or[..], Xor[..].
std::string cond(const ConditionalExpr& c) {
  // The operator table is indexed by the enum value, so it assumes the order Equal, NotEqual,
  // LessThan, LessThanEqual, GreaterThan, GreaterThanEqual; a reordered or added kind would print
  // the wrong operator or read past the table.
  if (const auto* op = std::get_if<ComparisonOp>(&c.v)) {
    static const char* const ops[] = {"==", "!=", "<", "<=", ">", ">="};
    return show(*op->left) + ops[static_cast<int>(op->kind)] + show(*op->right);
  }
  // Anything that is not a comparison is read as a LogicalOp; std::get throws bad_variant_access
  // if the variant ever holds something else.
  const auto& op = std::get<LogicalOp>(c.v);
  std::string out = kind_name(op.kind);
  out += "[";
  // The separator goes before every term but the first, so an empty node renders as "And[]".
  for (std::size_t i = 0; i < op.terms.size(); ++i) out += (i ? ", " : "") + cond(op.terms[i]);
  return out + "]";
}

// The LogicalOp converts to a ConditionalExpr on return.
ConditionalExpr logical(LogicalOpKind kind, std::vector<ConditionalExpr> terms) {
  LogicalOp op;
  op.kind = kind;
  op.terms = std::move(terms);
  return op;
}

// Three fixed atoms whose negations render as a!=1, b>=2 and c<3 in the expected strings below.
ConditionalExpr a() { return cmp(K::Equal, P("a"), I(1)); }
ConditionalExpr b() { return cmp(K::LessThan, P("b"), I(2)); }
ConditionalExpr c() { return cmp(K::GreaterThanEqual, P("c"), I(3)); }

TEST(Negate, Comparisons) {
  const std::pair<K, const char*> cases[] = {
      {K::Equal, "x!=3"},      {K::NotEqual, "x==3"},   {K::LessThan, "x>=3"},
      {K::LessThanEqual, "x>3"}, {K::GreaterThan, "x<=3"}, {K::GreaterThanEqual, "x<3"},
  };
  for (const auto& [kind, expected] : cases) {
    ConditionalExpr c = cmp(kind, P("x"), I(3));
    // The custom rendering is set only so the next checks can show that negation drops it.
    std::get<ComparisonOp>(c.v).custom_latex = "kept?";
    ConditionalExpr n = negate(c);
    EXPECT_EQ(cond(n), expected);
    EXPECT_FALSE(std::get<ComparisonOp>(n.v).custom_latex.has_value());
    // Negating twice must compare equal to the input, with the complement of the complement giving
    // back the original kind.
    EXPECT_TRUE(negate(n) == c);
  }
}

TEST(Negate, LogicalNodes) {
  using L = LogicalOpKind;
  struct Case {
    ConditionalExpr input;
    const char* expected;
  };
  std::vector<Case> cases;
  cases.push_back({logical(L::And, {a(), b(), c()}), "Or[a!=1, b>=2, c<3]"});
  cases.push_back({logical(L::Or, {a(), logical(L::And, {b(), c()})}), "And[a!=1, Or[b>=2, c<3]]"});
  // Xor[a, b] is false exactly when both terms agree, so its negation is Or of "both false" and
  // "both true".
  cases.push_back({logical(L::Xor, {a(), b()}), "Or[And[a!=1, b>=2], And[a==1, b<2]]"});
  // With three terms the negation holds when an even number of terms hold: four conjunctions, that
  // is 2^(3-1).
  cases.push_back({logical(L::Xor, {a(), b(), c()}),
                   "Or[And[a!=1, b>=2, c<3], And[a==1, b<2, c<3], And[a==1, b>=2, c>=3], "
                   "And[a!=1, b<2, c>=3]]"});
  cases.push_back({logical(L::Xor, {a()}), "Or[And[a!=1]]"});
  cases.push_back({logical(L::And, {}), "Or[]"});
  // An empty exclusive-or is false (zero terms true, an even count), so its negation is Or[And[]],
  // which is true.
  cases.push_back({logical(L::Xor, {}), "Or[And[]]"});
  // The outer exclusive-or is spelled out; the inner one appears negated (spelled out as an Or) in
  // the first conjunction and kept positive as Xor in the second.
  cases.push_back({logical(L::Xor, {a(), logical(L::Xor, {b(), c()})}),
                   "Or[And[a!=1, Or[And[b>=2, c<3], And[b<2, c>=3]]], And[a==1, Xor[b<2, c>=3]]]"});
  for (Case& c : cases) EXPECT_EQ(cond(negate(std::move(c.input))), c.expected);
}

TEST(Negate, LargeXorStaysLinear) {
  std::vector<ConditionalExpr> terms;
  for (int i = 0; i < 40; ++i) terms.push_back(cmp(K::Equal, P("t" + std::to_string(i)), I(1)));
  // Spelling out 40 terms would take 2^39 conjunctions; the expected result is instead an
  // exclusive-or of the same 40 terms with only the first negated, which flips the parity.
  ConditionalExpr n = negate(logical(LogicalOpKind::Xor, terms));
  const auto& op = std::get<LogicalOp>(n.v);
  ASSERT_EQ(op.kind, LogicalOpKind::Xor);
  ASSERT_EQ(op.terms.size(), 40u);
  EXPECT_EQ(cond(op.terms[0]), "t0!=1");
  EXPECT_EQ(cond(op.terms[1]), "t1==1");

  // At the expansion limit the disjunction is still spelled out.
  terms.resize(8);
  ConditionalExpr expanded = negate(logical(LogicalOpKind::Xor, terms));
  // Eight terms still expand to the 2^7 = 128 even-parity conjunctions.
  EXPECT_EQ(std::get<LogicalOp>(expanded.v).terms.size(), 128u);
}

// Counts condition nodes, so the tests can tell how far a negation expanded.
std::size_t condition_nodes(const ConditionalExpr& c) {
  // A node counts itself plus all its descendants, so Xor[a, b] counts 3.
  std::size_t n = 1;
  if (const auto* op = std::get_if<LogicalOp>(&c.v)) {
    for (const ConditionalExpr& t : op->terms) n += condition_nodes(t);
  }
  return n;
}

// Truth of a condition whose comparisons are `name == 1` (the atom holds) or
// `name != 1` (it does not), under the atoms' truth values in `holds`.
bool truth(const ConditionalExpr& c, const std::map<std::string, bool>& holds) {
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    // The left side must be a PyPlaceholder whose name is in `holds`; map::at throws out_of_range
    // for a missing name.
    const bool atom = holds.at(cmp->left->as<PyPlaceholder>().name);
    // Every kind other than Equal is read as NotEqual, so this only suits conditions built from
    // those two kinds.
    return cmp->kind == K::Equal ? atom : !atom;
  }
  const auto& op = std::get<LogicalOp>(c.v);
  std::size_t count = 0;
  for (const ConditionalExpr& t : op.terms) count += truth(t, holds);
  switch (op.kind) {
    // An empty And is true, an empty Or is false, and an empty Xor is false (a count of zero is
    // even).
    case LogicalOpKind::And: return count == op.terms.size();
    case LogicalOpKind::Or: return count > 0;
    case LogicalOpKind::Xor: return count % 2 == 1;
  }
  return false;
}

ConditionalExpr atom(const std::string& name) { return cmp(K::Equal, P(name), I(1)); }

// Xor[a0, b0, Xor[a1, b1, ... Xor[a(d-1), b(d-1), last]]].
ConditionalExpr nested_xors(int depth) {
  ConditionalExpr nested = atom("last");
  // The condition is built inside out. For depth 2, level 1 gives Xor[a1, b1, last] and level 0
  // wraps that in Xor[a0, b0, ...]; depth 0 returns the bare atom.
  for (int level = depth - 1; level >= 0; --level) {
    const std::string n = std::to_string(level);
    nested = logical(LogicalOpKind::Xor, {atom("a" + n), atom("b" + n), std::move(nested)});
  }
  return nested;
}

TEST(Negate, NestedXorsStayBoundedAndEquivalent) {
  // Spelled out level by level, each level would copy the expansion below it
  // twice: 2^40 conjunctions.
  ConditionalExpr deep = nested_xors(40);
  // Each of the 40 levels adds an Xor and two atoms, plus the innermost atom: 121 nodes, so the
  // bound is 242.
  const std::size_t before = condition_nodes(deep);
  ConditionalExpr negated = negate(deep);
  EXPECT_LE(condition_nodes(negated), 2 * before);
  EXPECT_LE(condition_nodes(negate(negated)), 2 * before);

  // Shallow nesting is still spelled out: Or at the top.
  EXPECT_EQ(std::get<LogicalOp>(negate(nested_xors(2)).v).kind, LogicalOpKind::Or);

  // A small exclusive-or around a long one: the outer one is spelled out, the
  // inner one negated in linear form.
  std::vector<ConditionalExpr> long_terms;
  // Nine terms, one more than the eight that LargeXorStaysLinear still sees spelled out.
  for (int i = 0; i < 9; ++i) long_terms.push_back(atom("t" + std::to_string(i)));
  ConditionalExpr mixed =
      logical(LogicalOpKind::Xor, {atom("u"), logical(LogicalOpKind::Xor, long_terms)});

  // A fixed seed makes a failing round reproducible.
  std::mt19937 random(7);
  for (ConditionalExpr* c : {&deep, &mixed}) {
    ConditionalExpr n = negate(*c);
    std::map<std::string, bool> holds;
    for (int round = 0; round < 200; ++round) {
      // Every atom name that either condition reads gets a value each round, so truth() never
      // meets a missing name.
      for (const char* name : {"last", "u"}) holds[name] = random() % 2;
      for (int i = 0; i < 40; ++i) {
        const std::string s = std::to_string(i);
        holds["a" + s] = random() % 2;
        holds["b" + s] = random() % 2;
        holds["t" + s] = random() % 2;
      }
      // The negation must disagree with the original on every sampled assignment.
      ASSERT_NE(truth(n, holds), truth(*c, holds)) << "round " << round;
    }
  }
}

TEST(Condition, ContainsDecisionVar) {
  EXPECT_TRUE(contains_decision_var(cmp(K::GreaterThanEqual, I(1), V("x"))));
  EXPECT_FALSE(contains_decision_var(cmp(K::NotEqual, E("i"), E("j"))));
  EXPECT_TRUE(contains_decision_var(
      logical(LogicalOpKind::And, {cmp(K::NotEqual, E("i"), E("j")), cmp(K::LessThanEqual, V("y"), I(2))})));
  // An empty Or has no terms, so it holds no decision variable.
  EXPECT_FALSE(contains_decision_var(logical(LogicalOpKind::Or, {})));
}

std::vector<std::string> names(const ElementSet& s) {
  std::vector<std::string> out;
  for (const PyElement& e : s) out.push_back(e.name);
  // Sorting makes the comparison independent of the set's iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Condition, ElementNames) {
  using V = std::vector<std::string>;
  ElementScope s1 = element_names(cmp(K::NotEqual, E("j"), E("i")));
  EXPECT_EQ(names(s1.free), (V{"i", "j"}));
  EXPECT_TRUE(s1.bound.empty());

  // sum(k, a[k]) <= i
  ReductionOp r;
  // The reduction binds k, so k lands in bound while i, used outside it, stays free.
  r.index = element("k", I(10));
  PySubscript ak;
  PyPlaceholder ap;
  ap.name = "a";
  ap.ndim = 1;
  ak.variable.v = ap;
  ak.subscripts.items.push_back(Expression(element("k", I(10))));
  r.operand = Box<Expression>(Expression(ak));
  ElementScope s2 = element_names(cmp(K::LessThanEqual, Expression(r), E("i")));
  EXPECT_EQ(names(s2.bound), (V{"k"}));
  EXPECT_EQ(names(s2.free), (V{"i"}));

  // An element over another element puts both into free.
  PyElement outer = element("i", P("N"));
  PyElement inner;
  inner.name = "j";
  // The element j ranges over the element i, so naming j also brings i into free.
  inner.belong_to.v = Box<PyElement>(outer);
  ElementScope s3 = element_names(cmp(K::Equal, Expression(inner), I(0)));
  EXPECT_EQ(names(s3.free), (V{"i", "j"}));
}

TEST(ElementSets, Relations) {
  ElementSet empty;
  ElementSet ij{element("i", P("N")), element("j", P("N"))};
  ElementSet i{element("i", P("N"))};
  EXPECT_TRUE(is_disjoint(empty, ij));
  EXPECT_TRUE(is_subset(empty, ij));
  EXPECT_TRUE(is_subset(i, ij));
  EXPECT_FALSE(is_subset(ij, i));
  EXPECT_FALSE(is_disjoint(i, ij));
  // Set equality ignores the order in which elements are listed.
  EXPECT_TRUE(set_equal(ij, ElementSet{element("j", P("N")), element("i", P("N"))}));
  // Same name over another set is another element.
  EXPECT_TRUE(is_disjoint(i, ElementSet{element("i", P("M"))}));
}

}  // namespace
}  // namespace tarvolin
