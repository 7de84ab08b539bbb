/*
 * Builds and validates forall lists, and renders them as plain text and as LaTeX. make_forall_list
 * is the only code here that fills a ForallList: it refuses repeated elements and conditions that
 * reach past their own item. check_forall_against_expression then compares a finished list with
 * the free and bound elements of what it quantifies. The text and LaTeX routines take the items in
 * order and join them, and LaTeX prefers a node's custom LaTeX text over the rendered form.
 */
#include "model/forall.h"

#include <algorithm>

#include "model/builders.h"
#include "print/printer.h"

namespace tarvolin {

// Items are compared in order, so the same items listed in another order are unequal.
bool operator==(const ForallList& a, const ForallList& b) { return a.items() == b.items(); }

Result<ForallList> make_forall_list(std::vector<IndexItem> items) {
  // Elements are added as items are visited, so a condition sees its own element and earlier ones
  // only; [(i, i < j), j] fails because j is not yet in the set.
  ElementSet seen;
  for (const IndexItem& item : items) {
    // insert reports false for an element already present, which is how a repeat is caught.
    if (!seen.insert(item.element).second) {
      return Error::modeling("forall has duplicated indices");
    }
    if (item.condition) {
      ElementScope scope = element_names(*item.condition);
      // Only the condition's free elements are checked; elements bound by an operator inside the
      // condition do not count.
      if (!is_subset(scope.free, seen)) return Error::modeling("forall scope error");
    }
  }
  // The list is filled only after every item passes, so a refused call leaves nothing half built.
  ForallList list;
  list.items_ = std::move(items);
  return list;
}

namespace {

// Names joined by ", " in sorted order, so a message reads the same on every run.
template <class Range>
std::string sorted_names(const Range& elements) {
  std::vector<std::string> names;
  for (const PyElement& e : elements) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

// Elements that an operator in the expression already binds are refused first. Otherwise the list
// must equal the free elements exactly. For free {i, j} and list [i, k], the message names j as
// unlisted and k as unused.
Status check_forall_against_expression(const ForallList& forall, const ElementScope& scope) {
  ElementSet listed;
  for (const IndexItem& item : forall.items()) listed.insert(item.element);

  std::vector<PyElement> already_bound;
  for (const PyElement& e : listed) {
    if (scope.bound.count(e) != 0) already_bound.push_back(e);
  }
  if (!already_bound.empty()) {
    return Error::modeling(
        "Invalid forall -- Elements in forall list are already associated with operators in the "
        "expression: " +
        sorted_names(already_bound));
  }
  // An empty Status means success.
  if (set_equal(listed, scope.free)) return {};

  std::vector<PyElement> unlisted;
  for (const PyElement& e : scope.free) {
    if (listed.count(e) == 0) unlisted.push_back(e);
  }
  std::vector<PyElement> unused;
  for (const PyElement& e : listed) {
    if (scope.free.count(e) == 0) unused.push_back(e);
  }
  std::string message = "Invalid forall:";
  if (!unlisted.empty()) {
    message += "\nExpression contained elements not used in the forall list or any operator: " +
               sorted_names(unlisted);
  }
  if (!unused.empty()) {
    message +=
        "\nForall list contained elements not in expression or already associated with "
        "operators: " +
        sorted_names(unused);
  }
  return Error::modeling(std::move(message));
}

std::string fmt_index_item(const IndexItem& item) {
  std::string element = render_element(PrintMode::Str, item.element);
  if (!item.condition) return element;
  return "(" + element + ", " + render_condition(PrintMode::Str, *item.condition) + ")";
}

// An empty list prints as "[]".
std::string fmt_forall_list(const ForallList& forall) {
  std::string out = "[";
  for (std::size_t i = 0; i < forall.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt_index_item(forall.items()[i]);
  }
  return out + "]";
}

namespace {

// Stored custom LaTeX wins over the rendered form; the overloads below apply the same rule to
// elements and conditions.
std::string latex_of(const Expression& e) {
  const OptText& custom = custom_latex(e);
  return custom ? *custom : render_expression(PrintMode::Latex, e);
}

std::string latex_of(const PyElement& e) {
  return e.custom_latex ? *e.custom_latex : render_element(PrintMode::Latex, e);
}

std::string latex_of(const ConditionalExpr& c) {
  // Every condition alternative carries its own custom_latex field, read here without knowing
  // which alternative is held.
  const OptText& custom = std::visit([](const auto& node) -> const OptText& {
    return node.custom_latex;
  }, c.v);
  return custom ? *custom : render_condition(PrintMode::Latex, c);
}

std::string set_latex(const BelongTo& set) {
  // Alternatives are read by position: 0 range, 1 placeholder, 2 element held by pointer, and the
  // default branch takes alternative 3, a subscript.
  switch (set.v.index()) {
    case 0: {
      const PyRange& range = std::get<0>(set.v);
      // The range is half-open: its last value is end - 1.
      Expression last = sub(*range.end, Expression::integer(1));
      return "\\left\\{" + latex_of(*range.start) + ",\\ldots," + latex_of(last) + "\\right\\}";
    }
    case 1: {
      const PyPlaceholder& p = std::get<1>(set.v);
      return p.custom_latex ? *p.custom_latex : render_placeholder(PrintMode::Latex, p);
    }
    case 2: return latex_of(*std::get<2>(set.v));
    default: {
      const PySubscript& s = std::get<3>(set.v);
      return s.custom_latex ? *s.custom_latex : render_subscript(PrintMode::Latex, s);
    }
  }
}

}  // namespace

std::string index_item_to_latex(const IndexItem& item) {
  std::string element = latex_of(item.element);
  std::string set = set_latex(item.element.belong_to);
  // With a condition, the element's LaTeX is written twice, once after \forall and once inside the
  // set-builder braces.
  if (!item.condition) return "\\forall " + element + " \\in " + set;
  return "\\forall " + element + " \\in \\left\\{" + element + " \\in " + set + " \\mid " +
         latex_of(*item.condition) + " \\right\\}";
}

// Items are separated by a single space, and an empty list gives an empty string.
std::string forall_list_to_latex(const ForallList& forall) {
  std::string out;
  for (std::size_t i = 0; i < forall.size(); ++i) {
    if (i > 0) out += " ";
    out += index_item_to_latex(forall.items()[i]);
  }
  return out;
}

}  // namespace tarvolin
