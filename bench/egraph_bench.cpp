// Saturates a few thousand small constraints of the shapes constraint-hint
// detection produces (one-hot sums, assignment rows, big-M pairs, knapsack
// rows, rearranged sides) with a rule set like the detector's, under its run
// settings, and keeps every saturated graph alive as detection does.
// Prints the time and the peak memory.
//
//   egraph_bench [constraints] [--keep]
//
// With --keep every saturated graph stays alive until the end, as detection
// keeps them; without it each graph is dropped after its run.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "arith.h"
#include "egraph/runner.h"

namespace {

using namespace arith;
using Runner = tarvolin::egraph::Runner<Arith, Fold>;

// Built afresh per constraint, as detection does.
std::vector<Rewrite> rules() {
  return {
      rule("constr-eq-symm", "Constraint(==, ?a, ?b)", "Constraint(==, ?b, ?a)"),
      rule("constr-le-ge", "Constraint(<=, ?a, ?b)", "Constraint(>=, ?b, ?a)"),
      rule("constr-ge-le", "Constraint(>=, ?a, ?b)", "Constraint(<=, ?b, ?a)"),
      rule("constr-trans", "Constraint(?p, Add(?a, ?b), ?c)", "Constraint(?p, ?a, Add(?c, Neg(?b)))"),
      rule("constr-cancel-add", "Constraint(?p, Add(?a, ?c), Add(?b, ?c))", "Constraint(?p, ?a, ?b)"),
      rule("add-comm", "Add(?a, ?b)", "Add(?b, ?a)"),
      rule("add-assoc-r", "Add(Add(?a, ?b), ?c)", "Add(?a, Add(?b, ?c))"),
      rule("add-assoc-l", "Add(?a, Add(?b, ?c))", "Add(Add(?a, ?b), ?c)"),
      rule("add-zero-r", "Add(?a, 0)", "?a"),
      rule("add-zero-l", "Add(0, ?a)", "?a"),
      rule("add-neg-cancel", "Add(?a, Neg(?a))", "0"),
      rule("neg-involutive", "Neg(Neg(?a))", "?a"),
      rule("neg-add", "Neg(Add(?a, ?b))", "Add(Neg(?a), Neg(?b))"),
      rule("mul-comm", "Mul(?a, ?b)", "Mul(?b, ?a)"),
      rule("mul-assoc-r", "Mul(Mul(?a, ?b), ?c)", "Mul(?a, Mul(?b, ?c))"),
      rule("mul-assoc-l", "Mul(?a, Mul(?b, ?c))", "Mul(Mul(?a, ?b), ?c)"),
      rule("mul-one-r", "Mul(?a, 1)", "?a"),
      rule("mul-one-l", "Mul(1, ?a)", "?a"),
      rule("mul-minus-one-l", "Mul(-1, ?a)", "Neg(?a)"),
      rule("mul-minus-one-l-rev", "Neg(?a)", "Mul(-1, ?a)"),
      rule("mul-zero-r", "Mul(?a, 0)", "0"),
      rule("mul-add-r", "Mul(?a, Add(?b, ?c))", "Add(Mul(?a, ?b), Mul(?a, ?c))"),
      rule("mul-add-rev", "Add(Mul(?a, ?b), Mul(?a, ?c))", "Mul(?a, Add(?b, ?c))"),
      rule("mul-neg", "Mul(?a, Neg(?b))", "Neg(Mul(?a, ?b))"),
      rule("double-add", "Add(?a, ?a)", "Mul(2, ?a)"),
      rule("mul-sum", "Mul(?a, Sum(?i, ?x))", "Sum(?i, Mul(?a, ?x))"),
      rule("mul-sum-rev", "Sum(?i, Mul(?a, ?x))", "Mul(?a, Sum(?i, ?x))"),
      rule("sum-zero", "Sum(?i, 0)", "0"),
  };
}

// The constraint shapes, numbered by k so that names and constants vary.
std::string constraint(std::size_t k) {
  const std::string n = std::to_string(k % 97 + 2);
  const std::string x = "x" + std::to_string(k % 13);
  const std::string y = "y" + std::to_string(k % 7);
  const std::string xi = "Sub(" + x + ", List(i))";
  const std::string yi = "Sub(" + y + ", List(i))";
  switch (k % 8) {
    case 0:  // one-hot
      return "Constraint(==, Sum(List(i), " + xi + "), 1)";
    case 1:  // assignment row with a forall index
      return "Constraint(==, Sum(List(j), Sub(" + x + ", List(i, j))), 1)";
    case 2:  // big-M
      return "Constraint(<=, " + yi + ", Mul(" + n + ", " + xi + "))";
    case 3:  // big-M moved to one side
      return "Constraint(<=, Add(" + yi + ", Neg(Mul(" + n + ", " + xi + "))), 0)";
    case 4:  // knapsack row
      return "Constraint(<=, Sum(List(i), Mul(Sub(w, List(i)), " + xi + ")), " + n + ")";
    case 5:  // scaled one-hot
      return "Constraint(==, Mul(2, Sum(List(i), " + xi + ")), 2)";
    case 6:  // literal first, terms in another order
      return "Constraint(>=, " + n + ", Add(Add(" + yi + ", Mul(3, " + xi + ")), Sub(z, List(i))))";
    default:  // a sum minus one
      return "Constraint(==, Add(Sum(List(i), " + xi + "), -1), 0)";
  }
}

// Processor time of this process, less sensitive to other load than wall time.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 3000;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep") {
      keep = true;
    } else {
      count = std::strtoull(argv[i], nullptr, 10);
    }
  }
  const double rss_before = peak_rss_mib();
  const tarvolin::egraph::RunLimits limits{.iterations = 30, .nodes = 10'000};
  std::vector<Graph> saturated;
  if (keep) saturated.reserve(count);
  std::map<std::string, std::size_t> reasons;
  std::size_t nodes = 0;
  std::size_t ids = 0;
  std::size_t classes = 0;
  std::size_t iterations = 0;
  double slowest = 0;
  std::chrono::nanoseconds search{}, apply{}, rebuild{};
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  for (std::size_t k = 0; k < count; ++k) {
    const auto one = std::chrono::steady_clock::now();
    Runner runner(Graph(), limits);
    runner.egraph().add_term(term(constraint(k)));
    const auto rule_set = rules();
    ++reasons[tarvolin::egraph::describe(runner.run(rule_set))];
    iterations += runner.iterations().size();
    for (const auto& it : runner.iterations()) {
      search += it.search_time;
      apply += it.apply_time;
      rebuild += it.rebuild_time;
    }
    nodes += runner.egraph().total_size();
    ids += runner.egraph().number_of_ids();
    classes += runner.egraph().number_of_classes();
    if (keep) saturated.push_back(runner.take_egraph());
    slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - one).count());
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("constraints        %zu (graphs %s)\n", count, keep ? "kept" : "dropped after each run");
  std::printf("total time         %.3f s wall, %.3f s processor\n", total, cpu_seconds() - cpu_start);
  std::printf("per constraint     %.3f ms mean, %.3f ms slowest\n", total * 1000 / static_cast<double>(count), slowest);
  const auto seconds = [](std::chrono::nanoseconds t) { return std::chrono::duration<double>(t).count(); };
  std::printf("search/apply/rebuild %.3f / %.3f / %.3f s\n", seconds(search), seconds(apply), seconds(rebuild));
  std::printf("iterations         %.2f mean\n", static_cast<double>(iterations) / static_cast<double>(count));
  std::printf("e-nodes            %zu (%.1f per constraint)\n", nodes, static_cast<double>(nodes) / static_cast<double>(count));
  std::printf("e-classes          %zu (%zu ids)\n", classes, ids);
  for (const auto& [reason, n] : reasons) std::printf("stopped: %-10s %zu\n", reason.c_str(), n);
  std::printf("peak memory        %.1f MiB (%.1f MiB before)\n", peak_rss_mib(), rss_before);
  return 0;
}
