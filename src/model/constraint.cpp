/*
 * Builds, checks, converts and prints the two quantified parts of a problem: constraints and
 * custom penalty terms. For a constraint, constraint_from_condition checks the forall list against
 * the condition's element scope, narrows the condition to an ==, <= or >= comparison, and hands
 * its sides to make_constraint, which requires a decision variable on one side. Penalty terms
 * follow the same order through penalty_term_from_expression and make_custom_penalty_term.
 * comparison_kind and into_comparison map a stored sense back to a comparison, which the repr and
 * LaTeX rows print; latex_row is the one row shape both kinds share.
 */
#include "model/constraint.h"

#include "analysis/element_scope.h"
#include "model/builders.h"
#include "model/element.h"
#include "print/printer.h"

namespace tarvolin {

// ---------------------------------------------------------------- constraints

bool operator==(const Constraint& a, const Constraint& b) {
  // Every field takes part, forall in order. The sides are not normalised, so x <= 1 and 1 >= x
  // compare unequal because their sense and sides differ.
  return a.name == b.name && a.sense == b.sense && a.left == b.left && a.right == b.right &&
         a.forall == b.forall;
}

Result<Constraint> make_constraint(std::string name, ConstraintSense sense, Expression left,
                                   Expression right, ForallList forall) {
  // Fails only when neither side holds a decision variable: x <= 1 passes on its left side, while
  // 2 <= 3 is refused.
  if (!contains_decision_var(left) && !contains_decision_var(right)) {
    return Error::modeling("Constraint expression does not contain a decision variable");
  }
  return Constraint{std::move(name), sense, std::move(left), std::move(right), std::move(forall)};
}

namespace {

// Only the three non-strict kinds have a sense. NotEqual, LessThan and GreaterThan map to nullopt,
// so the caller refuses them.
std::optional<ConstraintSense> sense_of(ComparisonOpKind kind) {
  switch (kind) {
    case ComparisonOpKind::Equal: return ConstraintSense::Equal;
    case ComparisonOpKind::LessThanEqual: return ConstraintSense::LessThanEqual;
    case ComparisonOpKind::GreaterThanEqual: return ConstraintSense::GreaterThanEqual;
    default: return std::nullopt;
  }
}

}  // namespace

Result<Constraint> constraint_from_condition(std::string name, ConditionalExpr condition,
                                             ForallList forall) {
  // The forall check comes first and looks at the whole condition. A bad forall list is therefore
  // reported even when the condition is a logical node or a strict comparison that the next step
  // would also refuse.
  TV_CHECK(check_forall_against_expression(forall, element_names(condition)));
  // A LogicalOp gives a null pointer here and falls into the same error as a strict comparison.
  auto* comparison = std::get_if<ComparisonOp>(&condition.v);
  const std::optional<ConstraintSense> sense =
      comparison != nullptr ? sense_of(comparison->kind) : std::nullopt;
  if (!sense) {
    return Error::modeling(
        "Invalid constraint -- conditional must be a valid equality or non-strict inequality "
        "(==, >=, or <= only)");
  }
  // The sides are moved out of the condition, which was taken by value and is not read again. The
  // comparison's custom LaTeX is left behind.
  return make_constraint(std::move(name), *sense, std::move(*comparison->left),
                         std::move(*comparison->right), std::move(forall));
}

ComparisonOpKind comparison_kind(ConstraintSense sense) {
  switch (sense) {
    case ConstraintSense::Equal: return ComparisonOpKind::Equal;
    case ConstraintSense::LessThanEqual: return ComparisonOpKind::LessThanEqual;
    case ConstraintSense::GreaterThanEqual: return ComparisonOpKind::GreaterThanEqual;
  }
  // Reached only for a value outside the three enumerators. With no default case, a compiler can
  // warn when a new sense is added but not mapped here.
  throw InternalFault("constraint sense out of range");
}

ConditionalExpr into_comparison(Constraint constraint) {
  return make_comparison(comparison_kind(constraint.sense), std::move(constraint.left),
                         std::move(constraint.right));
}

bool is_equality(const Constraint& c) { return c.sense == ConstraintSense::Equal; }

bool is_inequality(const Constraint& c) {
  return c.sense == ConstraintSense::LessThanEqual || c.sense == ConstraintSense::GreaterThanEqual;
}

namespace {

// The comparison a constraint stands for, printed in one mode.
std::string comparison_text(PrintMode mode, const Constraint& c) {
  // c is const, so make_comparison receives copies of both sides on every call.
  return render_comparison(mode, make_comparison(comparison_kind(c.sense), c.left, c.right));
}

// ", forall=[...]" for a non-empty list, else nothing.
std::string forall_repr_tail(const ForallList& forall) {
  // For example, a list holding one element i gives ", forall=[i]" if fmt_forall_list prints it
  // that way; an empty list adds nothing.
  return forall.empty() ? std::string() : ", forall=" + fmt_forall_list(forall);
}

// The shared shape of both rows: an empty first column, the escaped name,
// the body, the forall list.
std::string latex_row(const std::string& name, const std::string& body, const ForallList& forall) {
  // The three '&' separators give four cells (empty, name, body, forall), matching the cccc array
  // built by single_row_latex_array.
  return " & \\text{" + escape_latex(name) + "} & \\displaystyle " + body + " & " +
         forall_list_to_latex(forall) + " \\\\";
}

}  // namespace

std::string constraint_repr(const Constraint& c) {
  return "Constraint(name=\"" + c.name + "\", expression=" + comparison_text(PrintMode::Str, c) +
         forall_repr_tail(c.forall) + ")";
}

std::string constraint_latex_row(const Constraint& c) {
  return latex_row(c.name, comparison_text(PrintMode::Latex, c), c.forall);
}

// ---------------------------------------------------------------- penalty terms

bool operator==(const CustomPenaltyTerm& a, const CustomPenaltyTerm& b) {
  return a.name == b.name && a.expression == b.expression && a.forall == b.forall;
}

Result<CustomPenaltyTerm> make_custom_penalty_term(std::string name, Expression expression,
                                                   ForallList forall) {
  // One test on the whole expression: a constant-only penalty such as 3 is refused.
  if (!contains_decision_var(expression)) {
    return Error::modeling("the custom penalty term does not contain a decision variable");
  }
  return CustomPenaltyTerm{std::move(name), std::move(expression), std::move(forall)};
}

Result<CustomPenaltyTerm> penalty_term_from_expression(std::string name, Expression expression,
                                                       ForallList forall) {
  // The check runs in the same order as for constraints: the forall scope first, then the
  // decision-variable test inside make_custom_penalty_term.
  TV_CHECK(check_forall_against_expression(forall, element_names(expression)));
  return make_custom_penalty_term(std::move(name), std::move(expression), std::move(forall));
}

std::string penalty_term_repr(const CustomPenaltyTerm& t) {
  return "CustomPenaltyTerm(name=\"" + t.name +
         "\", expression=" + render_expression(PrintMode::Str, t.expression) +
         forall_repr_tail(t.forall) + ")";
}

std::string penalty_term_latex_row(const CustomPenaltyTerm& t) {
  // Unlike a constraint row, which always renders its comparison, the expression's own custom
  // LaTeX is used here when it is set.
  const OptText& custom = custom_latex(t.expression);
  return latex_row(t.name, custom ? *custom : render_expression(PrintMode::Latex, t.expression),
                   t.forall);
}

std::string single_row_latex_array(const std::string& row) {
  // Four centred columns, one per cell that latex_row writes.
  return "\\begin{array}{cccc}\n" + row + "\n\\end{array}";
}

}  // namespace tarvolin
