// Saturation of one constraint: its term in an e-graph of its own, rewritten
// with the rule set until nothing changes or a limit stops the run.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "egraph/runner.h"
#include "model/constraint.h"
#include "util/error.h"

namespace tarvolin::hints {

struct ConstraintEGraph {
  Constraint constraint;
  HintGraph egraph;
  egraph::Id root = 0;  // canonicalise through the graph before use
  // How the run ended and after how many iterations.
  egraph::StopReason stop{egraph::StopKind::Saturated, {}};
  std::size_t iterations = 0;
};

// 30 iterations, 10,000 nodes. The wall-clock limit stays at the engine's
// far safety net, so what is found does not depend on the machine's load.
egraph::RunLimits saturation_limits();

// One constraint saturated. Only a pending interrupt (Ctrl-C) fails it.
Result<ConstraintEGraph> saturate_constraint(const Constraint& constraint);

// What a constraint's term holds that saturation never adds: no rule builds
// a Sum or a decision variable from a term without one, and none turns an
// equality into an inequality or back. A constraint whose term lacks what a
// detector's pattern needs cannot match it, saturated or not.
struct TermFeatures {
  bool equality = false;
  bool sum = false;
  bool binary_variable = false;
};
TermFeatures term_features(const Constraint& constraint);

// The graphs of a list of constraints, each saturated when it is first asked
// for and kept for later requests: saturation is by far the costliest part
// of detection, and constraints no detector can match are never saturated.
class ConstraintGraphs {
 public:
  explicit ConstraintGraphs(std::span<const Constraint> constraints);
  std::size_t size() const { return constraints_.size(); }
  const Constraint& constraint(std::size_t k) const { return constraints_[k]; }
  const TermFeatures& features(std::size_t k) const { return features_[k]; }
  // The saturated graph of constraint k.
  Result<const ConstraintEGraph*> graph(std::size_t k);
  bool is_saturated(std::size_t k) const { return graphs_.at(k) != nullptr; }

 private:
  std::span<const Constraint> constraints_;
  std::vector<TermFeatures> features_;
  std::vector<std::unique_ptr<ConstraintEGraph>> graphs_;
};

}  // namespace tarvolin::hints
