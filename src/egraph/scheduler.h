// Schedulers decide which rewrites search and apply in an iteration.
#pragma once

#include <cstddef>
#include <limits>
#include <map>
#include <vector>

#include "egraph/rewrite.h"

namespace tarvolin::egraph {

template <Language L, class A = NoAnalysis>
class Scheduler {
 public:
  using Graph = EGraph<L, A>;
  virtual ~Scheduler() = default;

  // Asked when an iteration changed nothing: true lets the run stop as
  // saturated. A scheduler that held rules back answers false and lets them
  // run again.
  virtual bool can_stop(std::size_t iteration) { return true; }

  virtual std::vector<SearchMatches> search_rewrite(std::size_t iteration, const Graph& egraph,
                                                    const Rewrite<L, A>& rewrite) {
    return rewrite.search(egraph);
  }

  // Returns the number of changes the applier reported.
  virtual std::size_t apply_rewrite(std::size_t iteration, Graph& egraph, const Rewrite<L, A>& rewrite,
                                    const std::vector<SearchMatches>& matches) {
    return rewrite.apply(egraph, matches).size();
  }
};

// Every rule searches and applies in every iteration.
template <Language L, class A = NoAnalysis>
class SimpleScheduler final : public Scheduler<L, A> {};

// A rule that finds more matches than its threshold is banned for a while,
// and both grow with every ban: after n bans the threshold is match_limit * 2^n
// and the ban lasts ban_length * 2^n iterations. Bookkeeping is by rule name.
template <Language L, class A = NoAnalysis>
class BackoffScheduler final : public Scheduler<L, A> {
 public:
  using Graph = EGraph<L, A>;
  static constexpr std::size_t kDefaultMatchLimit = 1000;
  static constexpr std::size_t kDefaultBanLength = 5;

  struct RuleStats {
    std::size_t times_applied = 0;
    std::size_t banned_until = 0;
    std::size_t times_banned = 0;
  };

  explicit BackoffScheduler(std::size_t match_limit = kDefaultMatchLimit, std::size_t ban_length = kDefaultBanLength)
      : match_limit_(match_limit), ban_length_(ban_length) {}

  const RuleStats* stats(std::string_view rule_name) const {
    const auto found = stats_.find(Symbol::intern(rule_name).number());
    return found == stats_.end() ? nullptr : &found->second;
  }

  bool can_stop(std::size_t iteration) override {
    bool banned = false;
    for (auto& [name, stats] : stats_) {
      if (stats.banned_until > iteration) {
        stats.banned_until = iteration;
        banned = true;
      }
    }
    return !banned;
  }

  std::vector<SearchMatches> search_rewrite(std::size_t iteration, const Graph& egraph,
                                            const Rewrite<L, A>& rewrite) override {
    RuleStats& stats = stats_[rewrite.name_symbol().number()];
    if (iteration < stats.banned_until) return {};
    const std::size_t threshold = scaled(match_limit_, stats.times_banned);
    std::vector<SearchMatches> matches =
        rewrite.search(egraph, threshold == kNoLimit ? kNoLimit : threshold + 1);
    if (count_substs(matches) > threshold) {
      const std::size_t ban = scaled(ban_length_, stats.times_banned);
      stats.times_banned += 1;
      stats.banned_until = ban > kNoLimit - iteration ? kNoLimit : iteration + ban;
      return {};
    }
    stats.times_applied += 1;
    return matches;
  }

 private:
  // value * 2^doublings, saturating.
  static std::size_t scaled(std::size_t value, std::size_t doublings) {
    for (std::size_t i = 0; i < doublings; ++i) {
      if (value > kNoLimit / 2) return kNoLimit;
      value *= 2;
    }
    return value;
  }

  std::size_t match_limit_;
  std::size_t ban_length_;
  // Keyed by the name's symbol number; only looked up, never listed.
  std::map<std::uint32_t, RuleStats> stats_;
};

}  // namespace tarvolin::egraph
