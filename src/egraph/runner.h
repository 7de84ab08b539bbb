// Equality saturation: iterations of searching every rule, applying the
// matches and rebuilding, until nothing changes or a limit stops the run.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "egraph/scheduler.h"

namespace tarvolin::egraph {

enum class StopKind : std::uint8_t { Saturated, IterationLimit, NodeLimit, TimeLimit, Other };

struct StopReason {
  StopKind kind;
  // A hook's text for Other; empty otherwise.
  std::string message;
  friend bool operator==(const StopReason&, const StopReason&) = default;
};

// The iteration and node limits decide where a run ends. The time limit is
// a far safety net against runaway rule sets: wall-clock time depends on the
// machine and its load, so a run that it cuts short may end differently
// elsewhere.
struct RunLimits {
  std::size_t iterations = 30;
  // A run stops once the graph holds more nodes.
  std::size_t nodes = 10'000;
  std::chrono::nanoseconds time = std::chrono::seconds(60);

  // The first limit reached after `iterations_done` iterations, with `nodes`
  // in the graph and `elapsed` time spent, in the order iterations, nodes,
  // time. The runner asks before every iteration, and inside one after every
  // rule (nodes and time while applying, time while searching).
  std::optional<StopReason> check(std::size_t iterations_done, std::size_t nodes_now,
                                  std::chrono::nanoseconds elapsed) const;
};

// "saturated", "iteration limit", "node limit", "time limit", or the hook's text.
std::string describe(const StopReason& reason);

// Writes the duplicated-name warning for `names` to `out` when a name occurs
// more than once; returns whether it did.
bool warn_duplicate_rule_names(std::span<const std::string_view> names, std::ostream& out);

struct Iteration {
  std::size_t nodes = 0;    // at the start of the iteration
  std::size_t classes = 0;  // at the start of the iteration
  // Changes each rule's applier reported, in rule order.
  std::vector<std::size_t> applied;
  // Set when a limit ended the run inside this iteration.
  std::optional<StopReason> stop_reason;
  std::chrono::nanoseconds search_time{};
  std::chrono::nanoseconds apply_time{};
  std::chrono::nanoseconds rebuild_time{};
};

template <Language L, class A = NoAnalysis>
class Runner {
 public:
  using Graph = EGraph<L, A>;
  // Called before every iteration; a text stops the run with reason Other.
  using Hook = std::function<std::optional<std::string>(Runner&)>;
  // A monotonic clock: time elapsed since any fixed point.
  using Clock = std::function<std::chrono::nanoseconds()>;

  explicit Runner(Graph egraph = Graph(), RunLimits limits = {})
      : egraph_(std::move(egraph)),
        limits_(limits),
        scheduler_(std::make_unique<BackoffScheduler<L, A>>()),
        clock_([] { return std::chrono::steady_clock::now().time_since_epoch(); }) {}

  Runner& with_scheduler(std::unique_ptr<Scheduler<L, A>> scheduler) {
    scheduler_ = std::move(scheduler);
    return *this;
  }
  Runner& with_hook(Hook hook) {
    hooks_.push_back(std::move(hook));
    return *this;
  }
  Runner& with_clock(Clock clock) {
    clock_ = std::move(clock);
    return *this;
  }

  Graph& egraph() { return egraph_; }
  const Graph& egraph() const { return egraph_; }
  Graph take_egraph() { return std::move(egraph_); }
  Scheduler<L, A>& scheduler() { return *scheduler_; }
  const std::vector<Iteration>& iterations() const { return iterations_; }
  const std::optional<StopReason>& stop_reason() const { return stop_reason_; }

  // Runs until saturation or a limit; the graph is rebuilt afterwards. Warns
  // on standard error when rule names repeat, and runs regardless.
  const StopReason& run(std::span<const Rewrite<L, A>> rules);

 private:
  std::chrono::nanoseconds elapsed() const { return clock_() - start_; }
  // Inside an iteration the iteration count is not a limit.
  std::optional<StopReason> limit_inside(std::size_t nodes) const {
    return limits_.check(0, nodes, elapsed());
  }
  // One iteration; false when it changed nothing.
  bool run_one(std::span<const Rewrite<L, A>> rules, Iteration& record);

  Graph egraph_;
  RunLimits limits_;
  std::unique_ptr<Scheduler<L, A>> scheduler_;
  std::vector<Hook> hooks_;
  Clock clock_;
  std::chrono::nanoseconds start_{};
  std::vector<Iteration> iterations_;
  std::optional<StopReason> stop_reason_;
};

template <Language L, class A>
const StopReason& Runner<L, A>::run(std::span<const Rewrite<L, A>> rules) {
  std::vector<std::string_view> names;
  names.reserve(rules.size());
  for (const Rewrite<L, A>& rule : rules) names.push_back(rule.name());
  warn_duplicate_rule_names(names, std::cerr);
  stop_reason_.reset();
  start_ = clock_();
  egraph_.rebuild();
  while (!stop_reason_) {
    stop_reason_ = limits_.check(iterations_.size(), egraph_.total_size(), elapsed());
    for (std::size_t i = 0; i < hooks_.size() && !stop_reason_; ++i) {
      if (auto message = hooks_[i](*this)) stop_reason_ = StopReason{StopKind::Other, std::move(*message)};
    }
    if (stop_reason_) break;
    Iteration record;
    const bool changed = run_one(rules, record);
    iterations_.push_back(std::move(record));
    if (!stop_reason_ && !changed && scheduler_->can_stop(iterations_.size() - 1)) {
      stop_reason_ = StopReason{StopKind::Saturated, {}};
    }
  }
  return *stop_reason_;
}

template <Language L, class A>
bool Runner<L, A>::run_one(std::span<const Rewrite<L, A>> rules, Iteration& record) {
  const std::size_t iteration = iterations_.size();
  record.nodes = egraph_.total_size();
  record.classes = egraph_.number_of_classes();
  record.applied.assign(rules.size(), 0);
  const std::uint64_t version = egraph_.version();

  auto phase_start = clock_();
  std::vector<std::vector<SearchMatches>> matches(rules.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    matches[i] = scheduler_->search_rewrite(iteration, egraph_, rules[i]);
    // The graph does not grow while searching, so only time can run out.
    if ((stop_reason_ = limit_inside(0))) break;
  }
  record.search_time = clock_() - phase_start;

  phase_start = clock_();
  for (std::size_t i = 0; i < rules.size() && !stop_reason_; ++i) {
    record.applied[i] = scheduler_->apply_rewrite(iteration, egraph_, rules[i], matches[i]);
    std::vector<SearchMatches>().swap(matches[i]);
    stop_reason_ = limit_inside(egraph_.total_size());
  }
  record.apply_time = clock_() - phase_start;

  record.stop_reason = stop_reason_;
  phase_start = clock_();
  egraph_.rebuild();
  record.rebuild_time = clock_() - phase_start;
  return egraph_.version() != version;
}

}  // namespace tarvolin::egraph
