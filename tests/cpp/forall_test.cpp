/*
 * Tests building, checking and printing forall lists. A forall list is an ordered sequence of
 * index items, each an element plus an optional condition. make_forall_list validates the items
 * and wraps them. check_forall_against_expression compares a list with the element scope that
 * element_names takes from an expression. fmt_forall_list, index_item_to_latex and
 * forall_list_to_latex render the list. The fixture gives every test three range elements, a
 * two-dimensional placeholder, a binary variable and builders for items, "!=" conditions and
 * unwrapped lists.
 */
#include "model/forall.h"

#include "analysis/element_scope.h"
#include "operand_fixtures.h"
#include "print/printer.h"

namespace tarvolin {
namespace {

using namespace tarvolin::testing;

class Forall : public ::testing::Test {
 protected:
  PyElement i = range_element("i");
  PyElement j = range_element("j");
  PyElement k = range_element("k");
  PyPlaceholder a = placeholder("a", 2);
  DecisionVar x = binary("x", {lit(10), lit(10)});

  IndexItem item(const PyElement& e) { return IndexItem{e, std::nullopt}; }
  IndexItem item(const PyElement& e, ConditionalExpr c) { return IndexItem{e, std::move(c)}; }
  ConditionalExpr ne(const PyElement& l, const PyElement& r) {
    return cmp(ComparisonOpKind::NotEqual, Expression(l), Expression(r));
  }
  // unwrap suits only valid lists. InvalidLists calls make_forall_list directly so that it can
  // inspect the error.
  ForallList list(std::vector<IndexItem> items) { return unwrap(make_forall_list(std::move(items))); }
};

TEST_F(Forall, ValidLists) {
  EXPECT_TRUE(list({}).empty());
  ForallList l = list({item(i), item(j, ne(j, i))});
  EXPECT_EQ(l.size(), 2u);
  // items() keeps the order the items were given in.
  EXPECT_EQ(l.items()[1].element, j);

  // Elements of one name over different sets are different elements.
  PyElement other_i = range_element("i", 5);
  EXPECT_TRUE(make_forall_list({item(i), item(other_i)}).ok());

  // An element bound by a reduction inside the condition need not be listed.
  Expression inner_sum = Expression(unwrap(
      make_reduction(ReductionOpKind::Sum, k, std::nullopt, sub_of(a, {Expression(k), Expression(j)}))));
  EXPECT_TRUE(make_forall_list({item(j, cmp(ComparisonOpKind::GreaterThanEqual, inner_sum, lit(1)))}).ok());

  EXPECT_EQ(list({item(i), item(j)}), list({item(i), IndexItem{j, std::nullopt}}));
  // Equality depends on order: the same items swapped make a different list.
  EXPECT_FALSE(list({item(i), item(j)}) == list({item(j), item(i)}));
}

TEST_F(Forall, InvalidLists) {
  struct Case {
    const char* name;
    std::vector<IndexItem> items;
    const char* error;
  };
  std::vector<Case> cases;
  // A duplicated element is refused whether or not the second copy carries a condition, as the
  // next case shows.
  cases.push_back({"repeated element", {item(i), item(i)}, "forall has duplicated indices"});
  cases.push_back({"repeated with condition", {item(i), item(i, ne(i, j))},
                   "forall has duplicated indices"});
  // A condition may refer only to elements listed before it. Here j's condition names i, which
  // comes later, so the check fails with a scope error rather than a duplicate error.
  cases.push_back({"condition uses a later element", {item(j, ne(j, i)), item(i)},
                   "forall scope error"});
  // k is never listed and no reduction binds it inside the condition, so this is the same scope
  // error.
  cases.push_back({"condition uses an unlisted element", {item(j, ne(j, k))}, "forall scope error"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error(make_forall_list(std::move(c.items)), ErrorKind::ModelingError, c.error);
  }
}

TEST_F(Forall, CheckAgainstExpression) {
  Expression xi = sub_of(placeholder("p", 1), {Expression(i)});
  Expression xij = sub_of(x, {Expression(i), Expression(j)});
  ConditionalExpr xi_eq_1 = cmp(ComparisonOpKind::Equal, xi, lit(1));
  Expression sum_i = Expression(unwrap(make_reduction(ReductionOpKind::Sum, i, std::nullopt, xi)));
  ConditionalExpr sum_eq_1 = cmp(ComparisonOpKind::Equal, sum_i, lit(1));

  // j ranges over the element i: using j uses i too.
  PyElement over_i = make_element("m", unwrap(belong_to_from_element(i)), std::nullopt, std::nullopt);
  PyElement b = range_element("b");
  PyElement c = range_element("c");

  struct Case {
    const char* name;
    ForallList forall;
    ElementScope scope;
    const char* error;  // nullptr: accepted
  };
  std::vector<Case> cases;
  // A case with a null error must give an ok status. Otherwise the status must be a ModelingError
  // with exactly this text.
  cases.push_back({"matching list", list({item(i)}), element_names(xi_eq_1), nullptr});
  cases.push_back({"order and conditions do not matter", list({item(j), item(i, ne(i, j))}),
                   element_names(xij), nullptr});
  // With an empty list, the free i in p[i] == 1 is reported in the first message part.
  cases.push_back({"no list", list({}), element_names(xi_eq_1),
                   "Invalid forall:\nExpression contained elements not used in the forall list or "
                   "any operator: i"});
  // Listing i when the sum already binds it gives a separate message, in a "--" form rather than
  // the two-part newline form.
  cases.push_back({"element already reduced", list({item(i)}), element_names(sum_eq_1),
                   "Invalid forall -- Elements in forall list are already associated with "
                   "operators in the expression: i"});
  // j is listed but the expression never uses it, so it lands in the second message part.
  cases.push_back({"extra element", list({item(i), item(j)}), element_names(xi_eq_1),
                   "Invalid forall:\nForall list contained elements not in expression or already "
                   "associated with operators: j"});
  // Both parts appear, joined by a newline. Each part's names are sorted: "j, k" for k + j, and
  // "b, c, i" for the list c, b, i.
  cases.push_back({"both parts, names sorted", list({item(c), item(b), item(i)}),
                   element_names(add(Expression(k), Expression(j))),
                   "Invalid forall:\nExpression contained elements not used in the forall list or "
                   "any operator: j, k\nForall list contained elements not in expression or "
                   "already associated with operators: b, c, i"});
  // m belongs to i, so using m also needs i. Listing only m leaves i unaccounted for.
  cases.push_back({"set of an element counts", list({item(over_i)}),
                   element_names(Expression(over_i)),
                   "Invalid forall:\nExpression contained elements not used in the forall list or "
                   "any operator: i"});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Status s = check_forall_against_expression(c.forall, c.scope);
    if (c.error) {
      expect_error(s, ErrorKind::ModelingError, c.error);
    } else {
      EXPECT_TRUE(s.ok()) << s.error().message;
    }
  }
}

TEST_F(Forall, PlainText) {
  // An empty list prints as "[]". Items are joined by ", ", and a conditioned item prints as
  // "(name, condition)".
  EXPECT_EQ(fmt_forall_list(list({})), "[]");
  EXPECT_EQ(fmt_forall_list(list({item(j)})), "[j]");
  EXPECT_EQ(fmt_forall_list(list({item(i), item(j, ne(j, i))})), "[i, (j, j != i)]");
}

TEST_F(Forall, LatexOfRangeShowsItsLastValue) {
  // For range_element the LaTeX shows the set 0 to 9, so the printed end is the last value and not
  // the exclusive end.
  EXPECT_EQ(index_item_to_latex(item(i)), "\\forall i \\in \\left\\{0,\\ldots,9\\right\\}");

  ConditionalExpr i_ne_0 = cmp(ComparisonOpKind::NotEqual, Expression(i), lit(0));
  // Setting custom_latex on the comparison replaces its rendering, which keeps the expected text
  // independent of how "!=" is printed.
  std::get<ComparisonOp>(i_ne_0.v).custom_latex = "i \\neq 0";
  // A conditioned item becomes set-builder notation: the element ranges over {element in set |
  // condition}.
  EXPECT_EQ(index_item_to_latex(item(i, i_ne_0)),
            "\\forall i \\in \\left\\{i \\in \\left\\{0,\\ldots,9\\right\\} \\mid i \\neq 0 "
            "\\right\\}");

  // A symbolic end is lowered by the subtraction builder before it is printed.
  PyPlaceholder n = placeholder("N");
  PyElement over_n = element_over("n", n);
  // The end is printed as whatever render_expression gives for N + (-1), so the expected text
  // follows that printer rather than fixing a spelling.
  EXPECT_EQ(index_item_to_latex(item(over_n)),
            "\\forall n \\in \\left\\{0,\\ldots," +
                render_expression(PrintMode::Latex, add(Expression(n), lit(-1))) + "\\right\\}");
}

TEST_F(Forall, LatexUsesCustomTexts) {
  PyElement styled = range_element("i");
  // The element's custom text replaces its name in both places: after \forall and inside the
  // set-builder.
  styled.custom_latex = "\\iota";
  ConditionalExpr cond = cmp(ComparisonOpKind::NotEqual, Expression(styled), lit(0));
  std::get<ComparisonOp>(cond.v).custom_latex = "C";
  EXPECT_EQ(index_item_to_latex(item(styled, cond)),
            "\\forall \\iota \\in \\left\\{\\iota \\in \\left\\{0,\\ldots,9\\right\\} \\mid C "
            "\\right\\}");

  // Range bounds: the start's own text; the end's shows inside end - 1.
  PyPlaceholder lo = placeholder("lo");
  lo.custom_latex = "\\ell";
  PyPlaceholder hi = placeholder("hi");
  hi.custom_latex = "\\eta";
  PyElement between = make_element(
      "b", BelongTo{unwrap(make_range(Expression(lo), Expression(hi)))}, std::nullopt,
      std::nullopt);
  // The start prints as its own custom text \ell. The end's custom text \eta appears inside "\eta
  // - 1", the last value.
  EXPECT_EQ(index_item_to_latex(item(between)),
            "\\forall b \\in \\left\\{\\ell,\\ldots,\\eta - 1\\right\\}");

  PyPlaceholder set = placeholder("S", 1);
  set.custom_latex = "\\mathcal{S}";
  // A set given by a placeholder prints as that placeholder's custom text, with no braces.
  EXPECT_EQ(index_item_to_latex(item(element_over("s", set))), "\\forall s \\in \\mathcal{S}");

  PyElement outer = element_over("e", placeholder("E", 2));
  outer.custom_latex = "\\epsilon";
  PyElement inner = make_element("f", unwrap(belong_to_from_element(outer)), std::nullopt, std::nullopt);
  // An element that ranges over another element prints that element's custom text as its set.
  EXPECT_EQ(index_item_to_latex(item(inner)), "\\forall f \\in \\epsilon");

  PySubscript row = unwrap(subscript_placeholder(placeholder("R", 2), {Expression(i)}));
  row.custom_latex = "R_i";
  PyElement in_row = make_element("r", unwrap(belong_to_from_subscript(row)), std::nullopt, std::nullopt);
  // A set given by a subscript prints as the subscript's custom text.
  EXPECT_EQ(index_item_to_latex(item(in_row)), "\\forall r \\in R_i");
}

TEST_F(Forall, LatexOfListJoinsItemsWithOneSpace) {
  // An empty list renders as an empty string, not as "[]" like the plain form.
  EXPECT_EQ(forall_list_to_latex(list({})), "");
  EXPECT_EQ(forall_list_to_latex(list({item(i), item(j)})),
            "\\forall i \\in \\left\\{0,\\ldots,9\\right\\} "
            "\\forall j \\in \\left\\{0,\\ldots,9\\right\\}");
}

}  // namespace
}  // namespace tarvolin
