/*
 * Builds elements and the sets they range over, and checks ranges. An element has one dimension
 * less than its set, and a range counts as one dimension, so an element over a range is a scalar.
 * The belong_to_from_* conversions keep a set with dimensions as it is and turn a scalar into the
 * range from 0 up to it. make_range refuses NaN literals, a literal start not below a literal end,
 * and bounds holding a decision variable. fmt_range and escape_latex produce text for messages and
 * LaTeX output.
 */
#include "model/element.h"

#include <cmath>

#include "model/builders.h"
#include "model/debug_text.h"
#include "model/placeholder.h"
#include "model/subscript.h"
#include "print/number_text.h"
#include "print/printer.h"

namespace tarvolin {

std::uint64_t belong_to_ndim(const BelongTo& set) {
  // Alternative 0 is a range, 1 a placeholder, 2 a boxed element, 3 a subscript.
  switch (set.v.index()) {
    case 0: return 1;
    case 1: return std::get<1>(set.v).ndim;
    case 2: return std::get<2>(set.v)->ndim;
    default: return std::get<3>(set.v).ndim;
  }
}

PyElement make_element(std::string name, BelongTo belong_to, OptText description,
                       OptText custom_latex) {
  PyElement e;
  e.name = std::move(name);
  // Sets made by the conversions always have a dimension; saturate for any other.
  std::uint64_t set_ndim = belong_to_ndim(belong_to);
  // Example: a placeholder set of ndim 2 gives an element of ndim 1; a range gives 0.
  e.ndim = set_ndim == 0 ? 0 : set_ndim - 1;
  e.belong_to = std::move(belong_to);
  e.description = std::move(description);
  e.custom_latex = std::move(custom_latex);
  return e;
}

namespace {

Result<BelongTo> range_up_to(Expression end) {
  TV_TRY(PyRange range, make_range(Expression::integer(0), std::move(end)));
  return BelongTo{std::move(range)};
}

const NumericValue* literal_value(const Expression& e) {
  // Only number literals yield a value; for any other expression the ordering checks in make_range
  // are skipped.
  const auto* lit = e.get_if<PyNumberLit>();
  return lit ? &lit->value : nullptr;
}

bool is_nan_literal(const Expression& e) {
  const NumericValue* v = literal_value(e);
  // Only a float literal can be NaN; integer literals never match.
  return v && v->is_float() && std::isnan(v->as_float());
}

}  // namespace

Result<BelongTo> belong_to_from_placeholder(PyPlaceholder placeholder) {
  // Example: a scalar placeholder N becomes the range from 0 up to N.
  if (placeholder.ndim > 0) return BelongTo{std::move(placeholder)};
  TV_TRY(Expression end, try_from_placeholder(std::move(placeholder)));
  return range_up_to(std::move(end));
}

Result<BelongTo> belong_to_from_element(PyElement element) {
  // An element set is stored boxed, which belong_to_ndim reads through ->.
  if (element.ndim > 0) return BelongTo{Box<PyElement>(std::move(element))};
  TV_TRY(Expression end, try_from_element(std::move(element)));
  return range_up_to(std::move(end));
}

Result<BelongTo> belong_to_from_subscript(PySubscript subscript) {
  if (subscript.ndim > 0) return BelongTo{std::move(subscript)};
  TV_TRY(Expression end, try_from_subscript(std::move(subscript)));
  return range_up_to(std::move(end));
}

Result<PyRange> make_range(Expression start, Expression end) {
  // A NaN bound would make the element's set unequal to itself, which breaks
  // duplicate detection and scope checks of forall lists.
  if (is_nan_literal(start)) return Error::value("`Range.start` must not be NaN");
  if (is_nan_literal(end)) return Error::value("`Range.end` must not be NaN");
  const NumericValue* s = literal_value(start);
  const NumericValue* t = literal_value(end);
  if (s && t) {
    bool equal;
    bool greater;
    // Two integers compare exactly, which doubles would not do past 2^53. A mixed pair compares as
    // doubles, so start 3 and end 3.0 are equal and refused.
    if (s->is_integer() && t->is_integer()) {
      equal = s->as_integer() == t->as_integer();
      greater = s->as_integer() > t->as_integer();
    } else {
      equal = s->to_double() == t->to_double();
      greater = s->to_double() > t->to_double();
    }
    if (equal) {
      return Error::value("`Range.start` (= " + display_text(*s) + ") is equal to `Range.end` (= " +
                          display_text(*t) + ")");
    }
    if (greater) {
      return Error::value("`Range.start` (= " + display_text(*s) +
                          ") is larger than `Range.end` (= " + display_text(*t) + ")");
    }
  }
  // Checked after the literal checks, start before end; the first failure is reported.
  if (contains_decision_var(start)) {
    return Error::modeling("the lower bound contains a decision variable");
  }
  if (contains_decision_var(end)) {
    return Error::modeling("the upper bound contains a decision variable");
  }
  return PyRange{Box<Expression>(std::move(start)), Box<Expression>(std::move(end))};
}

// Prints the half-open form "[start..end)" with both bounds in Str mode.
std::string fmt_range(const PyRange& range) {
  std::string out = "[";
  out += render_expression(PrintMode::Str, *range.start);
  out += "..";
  out += render_expression(PrintMode::Str, *range.end);
  out += ")";
  return out;
}

// Backslash, caret and tilde become text commands because "\^" and "\~" would be accents in LaTeX.
// Every other byte, including those of UTF-8 sequences, is copied unchanged, and the reserve is
// only a lower bound.
std::string escape_latex(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '#': out += "\\#"; break;
      case '$': out += "\\$"; break;
      case '%': out += "\\%"; break;
      case '&': out += "\\&"; break;
      case '\\': out += "\\textbackslash{}"; break;
      case '^': out += "\\textasciicircum{}"; break;
      case '_': out += "\\_"; break;
      case '{': out += "\\{"; break;
      case '}': out += "\\}"; break;
      case '~': out += "\\textasciitilde{}"; break;
      default: out += c;
    }
  }
  return out;
}

Result<Expression> try_from_element(PyElement element) {
  // Example: an element of ndim 1 named i gives "the dimensionality of the Element { name: i }
  // must be zero, but is actually 1".
  if (element.ndim != 0) {
    return Error::modeling("the dimensionality of the Element { name: " + element.name +
                           " } must be zero, but is actually " + uint_text(element.ndim));
  }
  return Expression(std::move(element));
}

}  // namespace tarvolin
