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

Result<std::vector<ConstraintEGraph>> saturate_constraints(std::span<const Constraint> constraints) {
  std::vector<ConstraintEGraph> out;
  out.reserve(constraints.size());
  for (const Constraint& constraint : constraints) {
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
    runner.run(hint_rules());
    if (interrupted) return std::move(*interrupted);
    out.push_back(ConstraintEGraph{constraint, runner.take_egraph(), root});
  }
  return out;
}

}  // namespace tarvolin::hints
