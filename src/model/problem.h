// A whole optimisation model: objective, sense, and the constraints and
// custom penalty terms stored under their names.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "model/constraint.h"
#include "model/expression.h"
#include "model/sense.h"
#include "util/error.h"

namespace tarvolin {

// Keyed by the part's own name, ascending by UTF-8 bytes (std::string
// compares as unsigned chars; a proper prefix sorts first). Transparent, so a
// lookup by string_view builds no string.
using ConstraintMap = std::map<std::string, Constraint, std::less<>>;
using PenaltyTermMap = std::map<std::string, CustomPenaltyTerm, std::less<>>;

// Every stored part passed the name check against all other parts: across
// the objective, constraint sides and penalty expressions a name never
// denotes two different decision variables, a decision variable and a
// placeholder, or placeholders of different ndim.
struct Problem {
  std::string name;
  Expression objective = Expression::integer(0);
  ConstraintMap constraints;
  PenaltyTermMap custom_penalty_terms;
  ProblemSense sense = ProblemSense::Minimize;
};

bool operator==(const Problem& a, const Problem& b);

// A new problem: objective the integer literal 0, no constraints or terms.
Problem make_problem(std::string name, ProblemSense sense);

// The name checks of composition. Each walks the problem's other parts (a
// stored part under the new part's own name is left out, since it is about to
// be replaced) and then the new part; forall lists take no part. They read
// the problem only. A conflict is "Duplicated name -- different variables
// share the same name(s): " and the names, sorted; the only other failure is
// an interrupt.
Status check_objective_names(const Problem& problem, const Expression& expression);
// Left side first; the right side is walked only when the left found nothing.
Status check_constraint_names(const Problem& problem, const Constraint& constraint);
Status check_penalty_term_names(const Problem& problem, const CustomPenaltyTerm& term);

// problem += part. A refused part leaves the problem exactly as it was.
Status add_to_objective(Problem& problem, Expression expression);
Status add_constraint(Problem& problem, Constraint constraint);
Status add_custom_penalty_term(Problem& problem, CustomPenaltyTerm term);

// The whole model as one LaTeX array between "$$\begin{array}{cccc}" and
// "\end{array}$$": title, sense and objective, then the constraints, the
// penalty terms and the decision-variable table when there are any. Fails
// only when interrupted.
Result<std::string> problem_latex(const Problem& problem);

}  // namespace tarvolin
