#include "model/problem.h"

#include <string_view>

#include "analysis/visitors.h"
#include "model/builders.h"
#include "model/element.h"
#include "print/printer.h"

namespace tarvolin {

bool operator==(const Problem& a, const Problem& b) {
  return a.name == b.name && a.sense == b.sense && a.objective == b.objective &&
         a.constraints == b.constraints && a.custom_penalty_terms == b.custom_penalty_terms;
}

Problem make_problem(std::string name, ProblemSense sense) {
  Problem problem;
  problem.name = std::move(name);
  problem.sense = sense;
  return problem;
}

// ---------------------------------------------------------------- name checks

namespace {

// Which stored parts the collection leaves out: the one the new part replaces.
struct Skip {
  std::string_view constraint;
  std::string_view penalty_term;
  bool skip_constraint = false;
  bool skip_penalty_term = false;
};

void collect_objective(NameSetVisitor& names, const Problem& problem) {
  names.walk_expr(problem.objective);
}

void collect_constraints(NameSetVisitor& names, const Problem& problem, const Skip& skip) {
  for (const auto& [name, c] : problem.constraints) {
    if (skip.skip_constraint && name == skip.constraint) continue;
    names.walk_expr(c.left);
    names.walk_expr(c.right);
  }
}

void collect_penalty_terms(NameSetVisitor& names, const Problem& problem, const Skip& skip) {
  for (const auto& [name, t] : problem.custom_penalty_terms) {
    if (skip.skip_penalty_term && name == skip.penalty_term) continue;
    names.walk_expr(t.expression);
  }
}

Status report(const NameConflictVisitor& check) {
  if (std::optional<Error> error = check.conflict_error()) return std::move(*error);
  return {};
}

}  // namespace

Status check_objective_names(const Problem& problem, const Expression& expression) {
  NameSetVisitor names;
  collect_constraints(names, problem, Skip{});
  collect_penalty_terms(names, problem, Skip{});
  collect_objective(names, problem);
  NameConflictVisitor check(names.take());
  check.walk_expr(expression);
  return report(check);
}

Status check_constraint_names(const Problem& problem, const Constraint& constraint) {
  Skip skip;
  skip.constraint = constraint.name;
  skip.skip_constraint = true;
  NameSetVisitor names;
  collect_objective(names, problem);
  collect_constraints(names, problem, skip);
  collect_penalty_terms(names, problem, skip);
  NameConflictVisitor check(names.take());
  check.walk_expr(constraint.left);
  TV_CHECK(report(check));
  check.walk_expr(constraint.right);
  return report(check);
}

Status check_penalty_term_names(const Problem& problem, const CustomPenaltyTerm& term) {
  Skip skip;
  skip.penalty_term = term.name;
  skip.skip_penalty_term = true;
  NameSetVisitor names;
  collect_objective(names, problem);
  collect_constraints(names, problem, skip);
  collect_penalty_terms(names, problem, skip);
  NameConflictVisitor check(names.take());
  check.walk_expr(term.expression);
  return report(check);
}

// ---------------------------------------------------------------- composition

Status add_to_objective(Problem& problem, Expression expression) {
  TV_CHECK(check_objective_names(problem, expression));
  problem.objective = add(std::move(problem.objective), std::move(expression));
  return {};
}

Status add_constraint(Problem& problem, Constraint constraint) {
  TV_CHECK(check_constraint_names(problem, constraint));
  std::string key = constraint.name;
  problem.constraints.insert_or_assign(std::move(key), std::move(constraint));
  return {};
}

Status add_custom_penalty_term(Problem& problem, CustomPenaltyTerm term) {
  TV_CHECK(check_penalty_term_names(problem, term));
  std::string key = term.name;
  problem.custom_penalty_terms.insert_or_assign(std::move(key), std::move(term));
  return {};
}

// ---------------------------------------------------------------- LaTeX

std::string problem_latex(const Problem& problem) {
  std::string out = "$$\\begin{array}{cccc}";
  out += "\\text{Problem:} & \\text{" + escape_latex(problem.name) + "} & & \\\\";
  out += "& & ";
  out += problem.sense == ProblemSense::Maximize ? "\\max" : "\\min";
  out += " \\quad \\displaystyle ";
  const OptText& custom = custom_latex(problem.objective);
  out += custom ? *custom : render_expression(PrintMode::Latex, problem.objective);
  out += " & \\\\";
  if (!problem.constraints.empty()) {
    out += "\\text{{s.t.}} & & & \\\\";
    for (const auto& [name, c] : problem.constraints) out += constraint_latex_row(c);
  }
  if (!problem.custom_penalty_terms.empty()) {
    out += "\\text{{penalty terms}} & & & \\\\";
    for (const auto& [name, t] : problem.custom_penalty_terms) out += penalty_term_latex_row(t);
  }
  const DecisionVarCollector::KindSets vars = collect_problem_decision_vars(problem);
  bool header = false;
  for (const auto& set : vars) {
    for (const DecisionVar& v : set) {
      if (!header) out += "\\text{{where}} & & & \\\\";
      header = true;
      out += decision_var_latex_row(v);
    }
  }
  out += "\\end{array}$$";
  return out;
}

}  // namespace tarvolin
