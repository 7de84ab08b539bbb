// Constraints and custom penalty terms: the named, forall-quantified parts a
// problem stores beside its objective.
#pragma once

#include <string>

#include "model/condition.h"
#include "model/expression.h"
#include "model/forall.h"
#include "model/sense.h"
#include "util/error.h"

namespace tarvolin {

// left <sense> right, quantified by forall. At least one side holds a
// decision variable. The sides stay as written: nothing is moved across.
struct Constraint {
  std::string name;
  ConstraintSense sense = ConstraintSense::Equal;
  Expression left;
  Expression right;
  ForallList forall;
};

bool operator==(const Constraint& a, const Constraint& b);

// Checks only that a side holds a decision variable (left first).
Result<Constraint> make_constraint(std::string name, ConstraintSense sense, Expression left,
                                   Expression right, ForallList forall);

// What the Python constructor checks after converting its arguments, in this
// order: the forall list against the condition's element scope, the kind of
// comparison (==, <= or >= only), then make_constraint. The comparison's
// custom LaTeX is dropped.
Result<Constraint> constraint_from_condition(std::string name, ConditionalExpr condition,
                                             ForallList forall);

ComparisonOpKind comparison_kind(ConstraintSense sense);
// The comparison the constraint stands for, without custom LaTeX; name and
// forall list are dropped.
ConditionalExpr into_comparison(Constraint constraint);

bool is_equality(const Constraint& c);
bool is_inequality(const Constraint& c);

// Constraint(name="c", expression=x <= 1, forall=[i]); the name is not escaped.
std::string constraint_repr(const Constraint& c);
// " & \text{name} & \displaystyle left \leq right & forall \\".
std::string constraint_latex_row(const Constraint& c);

// A penalty expression written by the user, quantified by forall. The
// expression holds a decision variable.
struct CustomPenaltyTerm {
  std::string name;
  Expression expression;
  ForallList forall;
};

bool operator==(const CustomPenaltyTerm& a, const CustomPenaltyTerm& b);

// Checks only that the expression holds a decision variable.
Result<CustomPenaltyTerm> make_custom_penalty_term(std::string name, Expression expression,
                                                   ForallList forall);

// What the Python constructor checks after converting its arguments: the
// forall list against the expression's element scope, then
// make_custom_penalty_term.
Result<CustomPenaltyTerm> penalty_term_from_expression(std::string name, Expression expression,
                                                       ForallList forall);

// CustomPenaltyTerm(name="p", expression=((x - 1) ** 2), forall=[i]).
std::string penalty_term_repr(const CustomPenaltyTerm& t);
// " & \text{name} & \displaystyle expression & forall \\".
std::string penalty_term_latex_row(const CustomPenaltyTerm& t);

// The four-column array around one row, as the parts' own _repr_latex_ shows it.
std::string single_row_latex_array(const std::string& row);

}  // namespace tarvolin
