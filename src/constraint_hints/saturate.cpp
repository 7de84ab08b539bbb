#include "constraint_hints/saturate.h"

#include <optional>
#include <string>

#include "constraint_hints/rewrite/ast/convert.h"
#include "constraint_hints/rules.h"
#include "util/interrupt.h"

namespace tarvolin::hints {

egraph::RunLimits saturation_limits() {
  egraph::RunLimits limits;
  limits.iterations = 30;
  limits.nodes = 10'000;
  return limits;
}

Result<ConstraintEGraph> saturate_constraint(const Constraint& constraint) {
  TV_CHECK(check_interrupt());
  egraph::Runner<RewriteLang, HintAnalysis> runner(HintGraph(), saturation_limits());
  const egraph::Id root = runner.egraph().add_term(term_record(*constraint_to_term(constraint)));
  std::optional<Error> interrupted;
  runner.with_hook([&](auto&) -> std::optional<std::string> {
    Status status = check_interrupt();
    if (status.ok()) return std::nullopt;
    interrupted = std::move(status).error();
    return "interrupted";
  });
  egraph::StopReason stop = runner.run(hint_rules());
  if (interrupted) return std::move(*interrupted);
  const std::size_t iterations = runner.iterations().size();
  return ConstraintEGraph{constraint, runner.take_egraph(), root, std::move(stop), iterations};
}

TermFeatures term_features(const Constraint& constraint) {
  TermFeatures features;
  features.equality = constraint.sense == ConstraintSense::Equal;
  const TermPtr root = constraint_to_term(constraint);
  // An explicit stack: terms can be deeper than the call stack allows.
  std::vector<const Term*> stack{root.get()};
  while (!stack.empty()) {
    const Term& term = *stack.back();
    stack.pop_back();
    if (term.kind == Kind::Sum) features.sum = true;
    if (term.kind == Kind::DecisionVar && term.children.at(2)->kind == Kind::DVarKind &&
        term.children[2]->leaf.code == static_cast<std::uint32_t>(DecisionVarKind::Binary)) {
      features.binary_variable = true;
    }
    for (const TermPtr& child : term.children) stack.push_back(child.get());
  }
  return features;
}

ConstraintGraphs::ConstraintGraphs(std::span<const Constraint> constraints)
    : constraints_(constraints), graphs_(constraints.size()) {
  features_.reserve(constraints.size());
  for (const Constraint& constraint : constraints) features_.push_back(term_features(constraint));
}

Result<const ConstraintEGraph*> ConstraintGraphs::graph(std::size_t k) {
  if (k >= graphs_.size()) throw InternalFault("constraint graph index out of range");
  if (!graphs_[k]) {
    TV_TRY(ConstraintEGraph saturated, saturate_constraint(constraints_[k]));
    graphs_[k] = std::make_unique<ConstraintEGraph>(std::move(saturated));
  }
  return static_cast<const ConstraintEGraph*>(graphs_[k].get());
}

}  // namespace tarvolin::hints
