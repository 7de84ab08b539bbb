#include "model/problem.h"

#include <initializer_list>
#include <string_view>

#include "analysis/visitors.h"
#include "model/builders.h"
#include "model/element.h"
#include "print/printer.h"
#include "util/interrupt.h"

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

// The records of the other parts that one check needs. The new part's own
// names are gathered first; the other parts are then walked in the check's
// order until each of those names has its first record. The conflict walk
// looks up no other name, and a later record never replaces a first one, so
// walking further could not change the result: a part that only reuses known
// names costs a walk of a few parts, not of the whole problem.
class OtherParts {
 public:
  explicit OtherParts(std::initializer_list<const Expression*> new_part) {
    NameSetVisitor used;
    for (const Expression* e : new_part) used.walk_expr(*e);
    wanted_ = used.take();
  }

  bool complete() const { return names_.has_all_wanted(); }

  Status objective(const Problem& problem) { return walk(problem.objective); }
  // Every constraint but `replaced` (the stored one the new part replaces).
  Status constraints(const Problem& problem, const Constraint* replaced) {
    for (auto it = problem.constraints.begin(); it != problem.constraints.end() && !complete();
         ++it) {
      TV_CHECK(poll_.step());
      if (&it->second == replaced) continue;
      TV_CHECK(walk(it->second.left));
      TV_CHECK(walk(it->second.right));
    }
    return {};
  }
  Status penalty_terms(const Problem& problem, const CustomPenaltyTerm* replaced) {
    for (auto it = problem.custom_penalty_terms.begin();
         it != problem.custom_penalty_terms.end() && !complete(); ++it) {
      TV_CHECK(poll_.step());
      if (&it->second != replaced) TV_CHECK(walk(it->second.expression));
    }
    return {};
  }

  NameConflictVisitor conflict_visitor() { return NameConflictVisitor(names_.take()); }

 private:
  // The terms of a sum (or any commutative node) one by one, as the walk
  // would take them, so an objective built up term by term stops early too.
  Status walk(const Expression& e) {
    if (complete()) return {};
    const auto* terms = e.get_if<CommutativeOp>();
    if (terms == nullptr) {
      names_.walk_expr(e);
      return {};
    }
    for (const Expression& term : terms->terms) {
      if (complete()) break;
      TV_CHECK(poll_.step());
      names_.walk_expr(term);
    }
    return {};
  }

  NamedVars wanted_;
  NameSetVisitor names_{&wanted_};
  InterruptPoll poll_;
};

template <class Map>
const typename Map::mapped_type* stored_under(const Map& map, std::string_view name) {
  auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

Status report(const NameConflictVisitor& check) {
  if (std::optional<Error> error = check.conflict_error()) return std::move(*error);
  return {};
}

}  // namespace

Status check_objective_names(const Problem& problem, const Expression& expression) {
  OtherParts others({&expression});
  TV_CHECK(others.constraints(problem, nullptr));
  TV_CHECK(others.penalty_terms(problem, nullptr));
  TV_CHECK(others.objective(problem));
  NameConflictVisitor check = others.conflict_visitor();
  check.walk_expr(expression);
  return report(check);
}

Status check_constraint_names(const Problem& problem, const Constraint& constraint) {
  OtherParts others({&constraint.left, &constraint.right});
  TV_CHECK(others.objective(problem));
  TV_CHECK(others.constraints(problem, stored_under(problem.constraints, constraint.name)));
  TV_CHECK(others.penalty_terms(problem, nullptr));
  NameConflictVisitor check = others.conflict_visitor();
  check.walk_expr(constraint.left);
  TV_CHECK(report(check));
  check.walk_expr(constraint.right);
  return report(check);
}

Status check_penalty_term_names(const Problem& problem, const CustomPenaltyTerm& term) {
  OtherParts others({&term.expression});
  TV_CHECK(others.objective(problem));
  TV_CHECK(others.constraints(problem, nullptr));
  TV_CHECK(others.penalty_terms(problem, stored_under(problem.custom_penalty_terms, term.name)));
  NameConflictVisitor check = others.conflict_visitor();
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

Result<std::string> problem_latex(const Problem& problem) {
  InterruptPoll poll;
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
    for (const auto& [name, c] : problem.constraints) {
      TV_CHECK(poll.step());
      out += constraint_latex_row(c);
    }
  }
  if (!problem.custom_penalty_terms.empty()) {
    out += "\\text{{penalty terms}} & & & \\\\";
    for (const auto& [name, t] : problem.custom_penalty_terms) {
      TV_CHECK(poll.step());
      out += penalty_term_latex_row(t);
    }
  }
  const DecisionVarCollector::KindSets vars = collect_problem_decision_vars(problem);
  bool header = false;
  for (const auto& set : vars) {
    for (const DecisionVar& v : set) {
      TV_CHECK(poll.step());
      if (!header) out += "\\text{{where}} & & & \\\\";
      header = true;
      out += decision_var_latex_row(v);
    }
  }
  out += "\\end{array}$$";
  return out;
}

}  // namespace tarvolin
