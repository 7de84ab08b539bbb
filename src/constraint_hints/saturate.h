// Saturation of one constraint: its term in an e-graph of its own, rewritten
// with the rule set until nothing changes or a limit stops the run.
#pragma once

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
};

// 30 iterations, 10,000 nodes. The wall-clock limit stays at the engine's
// far safety net, so what is found does not depend on the machine's load.
egraph::RunLimits saturation_limits();

// One saturated graph per constraint, in order. Only a pending interrupt
// (Ctrl-C) fails it.
Result<std::vector<ConstraintEGraph>> saturate_constraints(std::span<const Constraint> constraints);

}  // namespace tarvolin::hints
