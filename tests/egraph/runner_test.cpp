/*
 * Tests the rewrite runner on the arithmetic fixtures. Most tests build a runner around a checked
 * graph, add a start term, run a rule set, then inspect the stop reason, the per-iteration records
 * of applied counts, and the graph itself. Limits are set when the runner is built; the clock,
 * hook and scheduler are set with with_clock, with_hook and with_scheduler before run is called.
 * The limit check, the stop-reason text and the backoff scheduler are also tested on their own,
 * without a runner. Two full runs are compared as text to show that a run is deterministic.
 */
#include "egraph/runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "fixtures.h"

namespace arith {
namespace {

using tarvolin::egraph::BackoffScheduler;
using tarvolin::egraph::RunLimits;
using tarvolin::egraph::SimpleScheduler;
using tarvolin::egraph::StopKind;
using tarvolin::egraph::StopReason;

// Every test that wants the graph's own checks goes through this helper; run_record below builds
// over a plain Graph instead.
Runner checked_runner(RunLimits limits = {}) { return Runner(checked_graph(), limits); }

// A start term and the terms that must lie in the start term's class once the run has saturated.
struct GoalCase {
  const char* start;
  std::vector<const char*> goals;
};
class Saturation : public testing::TestWithParam<GoalCase> {};
// The root may have been merged during the run, so each goal is compared with the root's canonical
// id from find, not with the raw id that add returned.
TEST_P(Saturation, StartReachesEveryGoal) {
  Runner runner = checked_runner();
  const Id root = add(runner.egraph(), GetParam().start);
  const auto rules = toy_rules();
  runner.run(rules);
  const Graph& graph = runner.egraph();
  EXPECT_TRUE(graph.is_clean());
  for (const char* goal : GetParam().goals) {
    EXPECT_EQ(graph.lookup_term(term(goal)), graph.find(root)) << goal;
  }
}
// The goals need commutativity, regrouping plus folding of constants (2 and 3 become 5),
// distribution (2·(x+3) becomes 2x+6), identities that collapse to x, swapping a constraint's
// sides, and moving a term across a constraint (y + 10x <= 0 becomes y <= 0 + -(10x)).
INSTANTIATE_TEST_SUITE_P(
    Rules, Saturation,
    testing::Values(
        GoalCase{"Add(x, y)", {"Add(y, x)"}},
        GoalCase{"Add(Add(x, 2), 3)", {"Add(x, 5)", "Add(5, x)"}},
        GoalCase{"Mul(2, Add(x, 3))", {"Add(Mul(2, x), 6)", "Add(6, Mul(x, 2))"}},
        GoalCase{"Mul(Add(x, 0), 1)", {"x"}},
        GoalCase{"Constraint(==, Sum(List(i), Sub(x, List(i))), 1)",
                 {"Constraint(==, 1, Sum(List(i), Sub(x, List(i))))"}},
        GoalCase{"Constraint(<=, Add(y, Mul(10, x)), 0)",
                 {"Constraint(<=, y, Add(0, Neg(Mul(10, x))))", "Constraint(<=, y, Add(0, Neg(Mul(x, 10))))"}}));

TEST(Runner, SaturatesAndSaysSo) {
  Runner runner = checked_runner();
  add(runner.egraph(), "Add(x, y)");
  const auto rules = toy_rules();
  // A saturated stop carries empty text.
  EXPECT_EQ(runner.run(rules), (StopReason{StopKind::Saturated, {}}));
  EXPECT_EQ(runner.iterations().size(), 2u);  // one that adds Add(y, x), one that finds nothing new
  // applied is indexed by rule position: the first rule fires once in iteration 0 and finds
  // nothing in iteration 1.
  EXPECT_EQ(runner.iterations()[0].applied[0], 1u);
  EXPECT_EQ(runner.iterations()[1].applied[0], 0u);
}

TEST(Runner, StopsAtTheIterationLimit) {
  // A four-term sum does not saturate within two iterations, so the run stops on the limit and
  // keeps exactly two iteration records.
  Runner runner = checked_runner(RunLimits{.iterations = 2});
  add(runner.egraph(), "Add(Add(Add(a, b), c), d)");
  const auto rules = toy_rules();
  EXPECT_EQ(runner.run(rules).kind, StopKind::IterationLimit);
  EXPECT_EQ(runner.iterations().size(), 2u);
}

TEST(Runner, StopsAtTheNodeLimitInsideAnIteration) {
  // The node limit is checked while an iteration is still applying rules, not only between
  // iterations.
  Runner runner = checked_runner(RunLimits{.nodes = 40});
  add(runner.egraph(), "Add(Add(Add(Add(a, b), c), d), e)");
  const auto rules = toy_rules();
  EXPECT_EQ(runner.run(rules).kind, StopKind::NodeLimit);
  const auto& last = runner.iterations().back();
  ASSERT_TRUE(last.stop_reason);
  EXPECT_EQ(last.stop_reason->kind, StopKind::NodeLimit);
  // The size ends above 40 because the check follows growth, yet the graph is rebuilt and its
  // invariants still hold.
  EXPECT_GT(runner.egraph().total_size(), 40u);
  EXPECT_TRUE(runner.egraph().is_clean());
  EXPECT_EQ(runner.egraph().find_invariant_violation(), std::nullopt);
}

TEST(Runner, StopsAtTheTimeLimitBetweenRules) {
  // A clock that moves one millisecond per reading.
  auto now = std::make_shared<std::chrono::nanoseconds>(0);
  // The limit is 5 ms on a fake clock, so the run stops after a few clock readings and never
  // depends on real time.
  Runner runner = checked_runner(RunLimits{.time = std::chrono::milliseconds(5)});
  // The lambda holds a shared pointer, so each copy of the clock advances the same counter; +=
  // returns the new reading.
  runner.with_clock([now] { return *now += std::chrono::milliseconds(1); });
  add(runner.egraph(), "Add(x, y)");
  const auto rules = toy_rules();
  EXPECT_EQ(runner.run(rules).kind, StopKind::TimeLimit);
  ASSERT_EQ(runner.iterations().size(), 1u);
  // The reason is also stored on the iteration that was cut short.
  EXPECT_EQ(runner.iterations()[0].stop_reason, (StopReason{StopKind::TimeLimit, {}}));
  // Stopped while searching: nothing was applied, and the graph stays usable.
  EXPECT_EQ(runner.iterations()[0].applied, std::vector<std::size_t>(rules.size(), 0));
  EXPECT_TRUE(runner.egraph().is_clean());
}

TEST(Runner, AHookStopsTheRunWithItsText) {
  Runner runner = checked_runner();
  add(runner.egraph(), "Add(Add(Add(a, b), c), d)");
  // The hook returns text to stop the run, or nullopt to let it continue. Its check of size() == 1
  // shows the first iteration is already recorded when the hook first sees the runner.
  runner.with_hook([](Runner& r) -> std::optional<std::string> {
    if (r.iterations().size() == 1) return "stopped by hook";
    return std::nullopt;
  });
  const auto rules = toy_rules();
  const StopReason& reason = runner.run(rules);
  // A hook stop has kind Other and carries the hook's text, and describe returns that text as it
  // is.
  EXPECT_EQ(reason, (StopReason{StopKind::Other, "stopped by hook"}));
  EXPECT_EQ(tarvolin::egraph::describe(reason), "stopped by hook");
  EXPECT_EQ(runner.iterations().size(), 1u);
}

struct LimitCase {
  std::size_t iterations_done;
  std::size_t nodes;
  std::chrono::nanoseconds elapsed;
  // An empty value means no limit has been reached.
  std::optional<StopKind> reached;
};
class RunLimitCheck : public testing::TestWithParam<LimitCase> {};
TEST_P(RunLimitCheck, NamesTheFirstLimitReached) {
  // The cases fix the boundaries: 3 iterations stops, but 100 nodes or exactly 2 s does not,
  // because nodes and time must go past their limit. When several limits are reached, iterations
  // are reported before nodes, and nodes before time.
  const RunLimits limits{.iterations = 3, .nodes = 100, .time = std::chrono::seconds(2)};
  const auto reason = limits.check(GetParam().iterations_done, GetParam().nodes, GetParam().elapsed);
  // Maps the optional reason to an optional kind so both sides compare as optionals.
  EXPECT_EQ(reason ? std::optional(reason->kind) : std::nullopt, GetParam().reached);
}
INSTANTIATE_TEST_SUITE_P(
    Values, RunLimitCheck,
    testing::Values(LimitCase{2, 100, std::chrono::seconds(2), std::nullopt},
                    LimitCase{3, 0, std::chrono::seconds(0), StopKind::IterationLimit},
                    LimitCase{0, 101, std::chrono::seconds(0), StopKind::NodeLimit},
                    LimitCase{0, 0, std::chrono::seconds(2) + std::chrono::nanoseconds(1), StopKind::TimeLimit},
                    LimitCase{3, 101, std::chrono::seconds(3), StopKind::IterationLimit},
                    LimitCase{0, 101, std::chrono::seconds(3), StopKind::NodeLimit}));

struct DescribeCase {
  StopKind kind;
  const char* text;
};
class StopReasonText : public testing::TestWithParam<DescribeCase> {};
TEST_P(StopReasonText, NamesTheReason) {
  // Each built-in kind has a fixed name when its text is empty.
  EXPECT_EQ(tarvolin::egraph::describe(StopReason{GetParam().kind, {}}), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Kinds, StopReasonText,
                         testing::Values(DescribeCase{StopKind::Saturated, "saturated"},
                                         DescribeCase{StopKind::IterationLimit, "iteration limit"},
                                         DescribeCase{StopKind::NodeLimit, "node limit"},
                                         DescribeCase{StopKind::TimeLimit, "time limit"}));

TEST(BackoffScheduler, BansARuleOverItsLimitAndLetsItBackLater) {
  Graph graph = checked_graph();
  add(graph, "Add(Add(a, b), c)");
  // Rebuilt before searching, because this scheduler is driven directly and not through a runner.
  graph.rebuild();
  const Rewrite comm = rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)");
  // Add(Add(a, b), c) has two Add nodes, so add-comm finds 2 matches against a limit of 1 and is
  // banned from iteration 0 until 0 + 2.
  BackoffScheduler<Arith, Fold> scheduler(/*match_limit=*/1, /*ban_length=*/2);
  // Two matches exceed the limit of one: banned for iterations 0 and 1.
  EXPECT_TRUE(scheduler.search_rewrite(0, graph, comm).empty());
  // stats returns a pointer, so it is checked before it is dereferenced.
  ASSERT_NE(scheduler.stats("add-comm"), nullptr);
  EXPECT_EQ(scheduler.stats("add-comm")->times_banned, 1u);
  EXPECT_EQ(scheduler.stats("add-comm")->banned_until, 2u);
  EXPECT_TRUE(scheduler.search_rewrite(1, graph, comm).empty());
  // Back with a doubled limit of two.
  EXPECT_EQ(tarvolin::egraph::count_substs(scheduler.search_rewrite(2, graph, comm)), 2u);
  EXPECT_EQ(scheduler.stats("add-comm")->times_applied, 1u);
}

TEST(BackoffScheduler, ABannedRuleKeepsTheRunFromSaturating) {
  Graph graph = checked_graph();
  add(graph, "Add(Add(a, b), c)");
  graph.rebuild();
  const Rewrite comm = rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)");
  BackoffScheduler<Arith, Fold> scheduler(1, 5);
  EXPECT_TRUE(scheduler.search_rewrite(0, graph, comm).empty());
  // Nothing changed but a rule is banned: no stop, and the ban is lifted.
  EXPECT_FALSE(scheduler.can_stop(0));
  EXPECT_EQ(scheduler.stats("add-comm")->banned_until, 0u);
  EXPECT_TRUE(scheduler.can_stop(1));
}

TEST(BackoffScheduler, RunnerRecordsTheBanAndTheReturn) {
  Runner runner = checked_runner();
  runner.with_scheduler(std::make_unique<BackoffScheduler<Arith, Fold>>(1, 2));
  add(runner.egraph(), "Add(Add(a, b), c)");
  const std::vector<Rewrite> rules{rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)")};
  // The trace is: iteration 0 banned; the ban is lifted early because nothing changed; iteration 1
  // applies 2 at limit 2; the graph now has 4 Add nodes, which is over 2, so it is banned again;
  // the last iteration at limit 4 adds nothing, so the run saturates.
  EXPECT_EQ(runner.run(rules).kind, StopKind::Saturated);
  std::vector<std::size_t> applied;
  for (const auto& iteration : runner.iterations()) applied.push_back(iteration.applied[0]);
  // Banned (2 > 1), back at limit 2 (2 <= 2, both applied), banned (4 > 2),
  // back at limit 4 with nothing new.
  EXPECT_EQ(applied, (std::vector<std::size_t>{0, 2, 0, 0}));
}

TEST(Runner, SimpleSchedulerNeverBans) {
  Runner runner = checked_runner();
  runner.with_scheduler(std::make_unique<SimpleScheduler<Arith, Fold>>());
  add(runner.egraph(), "Add(Add(a, b), c)");
  const std::vector<Rewrite> rules{rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)")};
  EXPECT_EQ(runner.run(rules).kind, StopKind::Saturated);
  // With no limit, both matches are applied in the first iteration.
  EXPECT_EQ(runner.iterations()[0].applied[0], 2u);
}

TEST(Runner, WarnsAboutRepeatedRuleNames) {
  Runner runner = checked_runner();
  add(runner.egraph(), "Add(x, y)");
  // add-comm appears three times and mul-comm twice. Each repeated name is reported once with its
  // count, and the run still completes.
  const std::vector<Rewrite> rules{rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)"),
                                   rule("mul-comm", "Mul(?a, ?b)", "Mul(?b, ?a)"),
                                   rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)"),
                                   rule("mul-comm", "Mul(?a, ?b)", "Mul(?b, ?a)"),
                                   rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)")};
  // Only the output written during run is captured.
  testing::internal::CaptureStderr();
  const StopKind kind = runner.run(rules).kind;
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "WARNING: Duplicated rule names may affect rule reporting and scheduling.\n"
            "Rule 'add-comm' appears 3 times\n"
            "Rule 'mul-comm' appears 2 times\n");
  EXPECT_EQ(kind, StopKind::Saturated);
}

TEST(Runner, UniqueRuleNamesWriteNothing) {
  Runner runner = checked_runner();
  add(runner.egraph(), "Add(x, y)");
  const auto rules = toy_rules();
  testing::internal::CaptureStderr();
  runner.run(rules);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Everything a run produces that a user can see, as text.
std::string run_record(const char* start) {
  // Built on a plain Graph with a node limit, so the run record ends at a fixed size.
  Runner runner(Graph(), RunLimits{.nodes = 400});
  const Id root = add(runner.egraph(), start);
  auto rules = toy_rules();
  // Reverse associativity is added so the graph keeps growing until it reaches the node limit, as
  // the last test checks.
  rules.push_back(rule("add-assoc-rev", "Add(?a, Add(?b, ?c))", "Add(Add(?a, ?b), ?c)"));
  std::string out = tarvolin::egraph::describe(runner.run(rules)) + "\n";
  for (const auto& iteration : runner.iterations()) {
    for (std::size_t count : iteration.applied) out += std::to_string(count) + " ";
    out += "\n";
  }
  // search_class returns an optional; a missing result is counted as zero matches.
  const auto matches = pattern("Add(?a, ?b)").search_class(runner.egraph(), root);
  // The root's canonical id is included, so any change in how classes are numbered shows up in the
  // record.
  out += "root e" + std::to_string(runner.egraph().find(root)) + " matches " +
         std::to_string(matches ? matches->substs.size() : 0) + "\n";
  return out + runner.egraph().dump();
}

TEST(Runner, TwoRunsGiveByteIdenticalResults) {
  const char* start =
      "Constraint(<=, Add(Add(Add(Add(Add(a, b), c), d), Mul(3, Add(x, 2))), Sum(List(i), Sub(z, List(i)))), 7)";
  const std::string first = run_record(start);
  const std::string second = run_record(start);
  // Any order that varied from one run to the next would change the ids, the counts or the dump,
  // and break equality.
  EXPECT_EQ(first, second);
  // The first line of the record is the describe text of the stop reason.
  EXPECT_EQ(first.substr(0, first.find('\n')), "node limit");
}

}  // namespace
}  // namespace arith
