/*
 * Builds and checks decision-variable records and their bounds. make_binary_var fixes the bounds
 * to the literals 0 and 1 and checks only the shape. make_bounded_var checks the shape entries,
 * then each bound's rank against the number of entries, then that neither bound holds a decision
 * variable; check_decision_var runs the same checks on a record made by make_unchecked_var. A
 * DecisionVarBound holds alternative 0, a boxed expression; 1, a placeholder with dimensions; or
 * 2, a boxed subscript. bound_rank and bound_contains_decision_var switch on that index. The
 * division helpers and try_from_decision_var let a variable enter an expression only as a scalar.
 */
#include "model/decision_var.h"

#include <algorithm>

#include "model/builders.h"
#include "model/placeholder.h"
#include "print/number_text.h"
#include "print/printer.h"

namespace tarvolin {

// Appends "Var" to kind_name's text; the same text names the variable in the dimension error of
// try_from_decision_var.
std::string decision_var_class_name(DecisionVarKind kind) {
  return std::string(kind_name(kind)) + "Var";
}

namespace {

// An expression bound has rank 0, so these literal bounds pass check_rank for any shape.
DecisionVarBound literal_bound(std::int64_t value) {
  return bound_from_expression(Expression::integer(value));
}

// How the rank messages name a variable of each kind.
const char* kind_phrase(DecisionVarKind kind, bool upper) {
  // The upper flag changes only the semi-integer phrase. Binary, and any value outside the enum,
  // falls through to the final return; the shown callers never pass Binary, since make_bounded_var
  // throws first and check_decision_var returns early.
  switch (kind) {
    case DecisionVarKind::Integer: return "an integer variable";
    case DecisionVarKind::Continuous: return "a continuous variable";
    case DecisionVarKind::SemiInteger:
      return upper ? "a semi-integer integer variable" : "a semi-integer variable";
    case DecisionVarKind::SemiContinuous: return "a semi-continuous variable";
    case DecisionVarKind::Binary: break;
  }
  return "a binary variable";
}

// Rank 0 passes for any shape; any other rank must equal ndim. Example: for shape (N, M), ndim is
// 2, and a lower bound placeholder of ndim 1 gives "the number of dimensions of a lower bound (=
// 1) must be equal to zero or the number of an integer variable (= 2)".
Status check_rank(DecisionVarKind kind, const DecisionVarBound& bound, std::uint64_t ndim,
                  bool upper) {
  std::uint64_t rank = bound_rank(bound);
  if (rank == 0 || rank == ndim) return {};
  return Error::modeling(std::string("the number of dimensions of a ") +
                         (upper ? "upper" : "lower") + " bound (= " + uint_text(rank) +
                         ") must be equal to zero or the number of " + kind_phrase(kind, upper) +
                         " (= " + uint_text(ndim) + ")");
}

Status check_bound_has_no_variable(const std::string& name, const DecisionVarBound& bound,
                                   bool upper) {
  if (!bound_contains_decision_var(bound)) return {};
  return Error::modeling(std::string("the ") + (upper ? "upper" : "lower") +
                         " bound of the decision variable '" + name +
                         "' contains a decision variable");
}

// An absent shape gives an empty vector, i.e. a variable of ndim 0. Each entry is moved through
// check_dimension_value, and the first failure is returned with nothing kept.
Result<std::vector<Expression>> check_shape(std::optional<std::vector<Expression>> shape) {
  std::vector<Expression> entries;
  if (!shape) return entries;
  entries.reserve(shape->size());
  for (auto& entry : *shape) {
    TV_TRY(Expression checked, check_dimension_value(std::move(entry)));
    entries.push_back(std::move(checked));
  }
  return entries;
}

}  // namespace

Result<DecisionVar> make_binary_var(std::string name, std::optional<std::vector<Expression>> shape,
                                    OptText custom_latex, OptText description) {
  // Bounds need no checks here: literals have rank 0 and hold no decision variable.
  TV_TRY(std::vector<Expression> entries, check_shape(std::move(shape)));
  DecisionVar v;
  v.name = std::move(name);
  v.shape = std::move(entries);
  v.kind = DecisionVarKind::Binary;
  v.lower_bound = literal_bound(0);
  v.upper_bound = literal_bound(1);
  v.description = std::move(description);
  v.custom_latex = std::move(custom_latex);
  return v;
}

Result<DecisionVar> make_bounded_var(DecisionVarKind kind, std::string name,
                                     std::optional<std::vector<Expression>> shape,
                                     DecisionVarBound lower_bound, DecisionVarBound upper_bound,
                                     OptText custom_latex, OptText description) {
  // A Binary kind is a caller's mistake rather than a user's, so it is thrown instead of returned
  // as a modeling error.
  if (kind == DecisionVarKind::Binary) {
    throw InternalFault("a binary variable has fixed bounds");
  }
  // Checks run in a fixed order, shape, ranks, then variable content, lower before upper, and only
  // the first failure is reported; the shape must come first because its entry count is the ndim
  // the ranks are compared with.
  TV_TRY(std::vector<Expression> entries, check_shape(std::move(shape)));
  std::uint64_t ndim = entries.size();
  TV_CHECK(check_rank(kind, lower_bound, ndim, false));
  TV_CHECK(check_rank(kind, upper_bound, ndim, true));
  // A bound is data: a decision variable in it would make the model nonlinear
  // in a place no solver input can express.
  TV_CHECK(check_bound_has_no_variable(name, lower_bound, false));
  TV_CHECK(check_bound_has_no_variable(name, upper_bound, true));
  DecisionVar v;
  v.name = std::move(name);
  v.shape = std::move(entries);
  v.kind = kind;
  v.lower_bound = std::move(lower_bound);
  v.upper_bound = std::move(upper_bound);
  v.description = std::move(description);
  v.custom_latex = std::move(custom_latex);
  return v;
}

// No check at all; description and custom_latex stay default. A decoder that uses this should
// follow it with check_decision_var.
DecisionVar make_unchecked_var(DecisionVarKind kind, std::string name,
                               std::vector<Expression> shape, DecisionVarBound lower_bound,
                               DecisionVarBound upper_bound) {
  DecisionVar v;
  v.name = std::move(name);
  v.shape = std::move(shape);
  v.kind = kind;
  v.lower_bound = std::move(lower_bound);
  v.upper_bound = std::move(upper_bound);
  return v;
}

// Repeats make_bounded_var's checks in the same order. For a Binary record only the shape is
// checked; its stored bounds are not looked at.
Status check_decision_var(const DecisionVar& variable) {
  for (const Expression& entry : variable.shape) {
    TV_CHECK(check_dimension_value(entry));
  }
  if (variable.kind == DecisionVarKind::Binary) return {};
  std::uint64_t ndim = variable.shape.size();
  TV_CHECK(check_rank(variable.kind, variable.lower_bound, ndim, false));
  TV_CHECK(check_rank(variable.kind, variable.upper_bound, ndim, true));
  TV_CHECK(check_bound_has_no_variable(variable.name, variable.lower_bound, false));
  TV_CHECK(check_bound_has_no_variable(variable.name, variable.upper_bound, true));
  return {};
}

std::uint64_t bound_rank(const DecisionVarBound& bound) {
  switch (bound.v.index()) {
    // An expression bound counts as rank 0 whatever it contains.
    case 0: return 0;
    case 1: return std::get<1>(bound.v).ndim;
    default: return std::get<2>(bound.v)->ndim;
  }
}

bool bound_contains_decision_var(const DecisionVarBound& bound) {
  switch (bound.v.index()) {
    case 0: return contains_decision_var(*std::get<0>(bound.v));
    // A placeholder bound never holds a decision variable.
    case 1: return false;
    default: {
      const PySubscript& s = *std::get<2>(bound.v);
      // Alternative 2 of the subscripted variable counts as a decision variable without looking
      // further; otherwise any subscript expression holding one makes the result true.
      if (s.variable.v.index() == 2) return true;
      return std::any_of(s.subscripts.items.begin(), s.subscripts.items.end(),
                         [](const Expression& e) { return contains_decision_var(e); });
    }
  }
}

DecisionVarBound bound_from_expression(Expression expression) {
  DecisionVarBound b;
  b.v.emplace<0>(std::move(expression));
  return b;
}

DecisionVarBound bound_from_placeholder(PyPlaceholder placeholder) {
  // A scalar placeholder goes to alternative 0, so alternative 1 only ever holds placeholders with
  // dimensions and bound_rank reports their ndim.
  if (placeholder.ndim == 0) return bound_from_expression(Expression(std::move(placeholder)));
  DecisionVarBound b;
  b.v.emplace<1>(std::move(placeholder));
  return b;
}

Result<DecisionVarBound> bound_from_subscript(PySubscript subscript) {
  // Unlike bound_from_placeholder, a scalar subscript is refused instead of turned into an
  // expression bound; only variable alternative 0, which the message calls a placeholder, is
  // stored.
  if (subscript.ndim == 0) return Error::modeling("the subscripted variable is a scalar");
  if (subscript.variable.v.index() != 0) {
    return Error::modeling(
        "only a subscripted placeholder can be used as the bound of a decision variable");
  }
  DecisionVarBound b;
  b.v.emplace<2>(std::move(subscript));
  return b;
}

Error bound_conversion_error() {
  return Error::modeling("the input object is not used as the bound of a decision variable");
}

Result<Expression> check_division_divisor(DecisionVar variable, Expression divisor) {
  // Kind and name are copied before try_from_decision_var consumes the variable. The shape check
  // runs first, so a non-scalar variable reports its dimension error even when the divisor also
  // holds a decision variable.
  std::string kind = kind_name(variable.kind);
  std::string name = variable.name;
  TV_TRY(Expression left, try_from_decision_var(std::move(variable)));
  if (contains_decision_var(divisor)) {
    return Error::modeling("Cannot divide a " + kind + "Var named \"" + name +
                           "\" by a decision variable or an expression containing a decision "
                           "variable (right = " +
                           fmt(divisor) + ").");
  }
  return div(std::move(left), std::move(divisor));
}

Error check_decision_var_divisor(const DecisionVar& variable, const Expression& dividend) {
  // Always an error: dividend / x is never built.
  return Error::modeling("Cannot use a " + std::string(kind_name(variable.kind)) + "Var named \"" +
                         variable.name + "\" as a divisor (dividend = " + fmt(dividend) + ").");
}

Result<Expression> try_from_decision_var(DecisionVar variable) {
  // Example: a variable x of kind Integer with shape (N) gives "the dimensionality of the
  // IntegerVar { name: x } must be zero, but is actually 1".
  if (!variable.shape.empty()) {
    return Error::modeling("the dimensionality of the " + decision_var_class_name(variable.kind) +
                           " { name: " + variable.name + " } must be zero, but is actually " +
                           uint_text(variable.shape.size()));
  }
  return Expression(std::move(variable));
}

}  // namespace tarvolin
