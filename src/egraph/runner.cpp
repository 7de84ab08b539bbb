/*
 * Holds the runner's non-template helpers: the limit test used before and inside each iteration,
 * the text for a stop reason, and the duplicate rule-name warning that `Runner::run` writes before
 * it starts.
 */
#include "egraph/runner.h"

#include <map>
#include <ostream>
#include <utility>

namespace tarvolin::egraph {

std::optional<StopReason> RunLimits::check(std::size_t iterations_done, std::size_t nodes_now,
                                           std::chrono::nanoseconds elapsed) const {
  // Checked first, so when several limits are reached at once the iteration limit is reported.
  if (iterations_done >= iterations) return StopReason{StopKind::IterationLimit, {}};
  // Strictly greater: with the default 10,000, a graph of exactly 10,000 nodes keeps running and
  // 10,001 stops.
  if (nodes_now > nodes) return StopReason{StopKind::NodeLimit, {}};
  if (elapsed > time) return StopReason{StopKind::TimeLimit, {}};
  return std::nullopt;
}

std::string describe(const StopReason& reason) {
  switch (reason.kind) {
    case StopKind::Saturated:
      return "saturated";
    case StopKind::IterationLimit:
      return "iteration limit";
    case StopKind::NodeLimit:
      return "node limit";
    case StopKind::TimeLimit:
      return "time limit";
    case StopKind::Other:
      break;
  }
  // Only `Other` reaches here, so it yields the hook's message.
  return reason.message;
}

bool warn_duplicate_rule_names(std::span<const std::string_view> names, std::ostream& out) {
  // Names in order of first appearance with their counts.
  std::vector<std::pair<std::string_view, std::size_t>> counts;
  // Maps each name to its index in `counts`, so the report follows first appearance rather than
  // the map's sorted order.
  std::map<std::string_view, std::size_t> position;
  for (std::string_view name : names) {
    const auto [found, added] = position.try_emplace(name, counts.size());
    if (added) {
      counts.emplace_back(name, 1);
    } else {
      ++counts[found->second].second;
    }
  }
  bool warned = false;
  for (const auto& [name, count] : counts) {
    if (count < 2) continue;
    // The header is written once, just before the first duplicated name.
    if (!warned) out << "WARNING: Duplicated rule names may affect rule reporting and scheduling.\n";
    warned = true;
    out << "Rule '" << name << "' appears " << count << " times\n";
  }
  return warned;
}

}  // namespace tarvolin::egraph
