// Saturates every constraint of a problem written by `to_protobuf` (see
// bench/hints.py) as constraint-hint detection does, one constraint at a
// time, and prints for each whether a detector asks for its graph, the
// iterations, nodes and classes of its run, how the run ended, its time and a
// digest of the saturated graph (every class, node and analysis datum, so two
// builds that take the same steps print the same digest); then the time of
// detecting both hint kinds over the whole problem.
//
//   hint_saturation MODEL [THREADS]   (THREADS: saturation threads, default by CPUs)

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "constraint_hints/detect.h"
#include "constraint_hints/rewrite/one_hot/one_hot.h"
#include "constraint_hints/saturate.h"
#include "protobuf/model_protobuf.h"

namespace {

using namespace tarvolin;
// CPU time of the process: the machine may be shared.
struct Clock {
  using time_point = double;
  static double now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }
};

double seconds_since(Clock::time_point start) { return Clock::now() - start; }

// FNV-1a over the graph's dump.
std::uint64_t digest(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: hint_saturation MODEL [THREADS]\n");
    return 2;
  }
  if (argc == 3) hints::set_saturation_threads(std::strtoul(argv[2], nullptr, 10));
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto model = protobuf::model_from_protobuf(bytes);
  if (!model.ok() || !std::holds_alternative<Problem>(*model)) {
    std::fprintf(stderr, "%s holds no problem\n", argv[1]);
    return 1;
  }
  std::vector<Constraint> constraints;
  for (const auto& [name, constraint] : std::get<Problem>(*model).constraints) constraints.push_back(constraint);

  std::printf("%-16s %-6s %10s %6s %7s %7s  %-15s %-16s %8s\n", "constraint", "asked", "iterations", "nodes",
              "classes", "limit", "stop", "digest", "seconds");
  std::map<std::string, int> stops;
  double total = 0;
  std::vector<double> asked_times;
  // The constraints that detection saturates.
  hints::ConstraintGraphs detected(constraints);
  if (!hints::detect_constraint_hints(hints::HintDetectionConfig::default_config(), detected).ok()) return 1;
  hints::clear_stored_saturations();  // the timed detections below start afresh
  for (std::size_t k = 0; k < constraints.size(); ++k) {
    const Constraint& constraint = constraints[k];
    const bool asked = detected.is_saturated(k);
    const auto start = Clock::now();
    auto saturated = hints::saturate_constraint(constraint);
    const double spent = seconds_since(start);
    if (!saturated.ok()) return 1;
    if (asked) {
      total += spent;
      asked_times.push_back(spent);
    }
    const std::string stop = egraph::describe(saturated->saturated->stop);
    stops[stop] += 1;
    std::printf("%-16s %-6s %10zu %6zu %7zu %7zu  %-15s %016llx %8.4f\n", constraint.name.c_str(),
                asked ? "yes" : "no", saturated->saturated->iterations, saturated->egraph().total_size(),
                saturated->egraph().number_of_classes(), hints::saturation_limits().nodes, stop.c_str(),
                static_cast<unsigned long long>(digest(saturated->egraph().dump())), spent);
  }
  std::printf("runs by stop reason:");
  for (const auto& [stop, count] : stops) std::printf(" %s %d;", stop.c_str(), count);
  std::sort(asked_times.begin(), asked_times.end());
  std::printf("\nsaturating the constraints a detector may ask for, each alone: %.3f s, median %.4f s\n", total,
              asked_times.empty() ? 0.0 : asked_times[asked_times.size() / 2]);
  // The first detection saturates each canonical term once; the second
  // takes the stored runs.
  // Saturations run side by side on up to hints::saturation_threads()
  // threads: the CPU time is that of all of them, the wall time is shorter.
  for (const char* which : {"first", "second"}) {
    const auto start = Clock::now();
    const auto wall_start = std::chrono::steady_clock::now();
    auto found = hints::detect_constraint_hints(hints::HintDetectionConfig::default_config(), constraints);
    if (!found.ok()) return 1;
    const double spent = seconds_since(start);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    std::printf("%s detection of both kinds: %.3f s CPU (%.4f s per constraint), %.3f s wall on %zu threads, "
                "%zu one-hot and %zu SOS1 hints\n",
                which, spent, spent / static_cast<double>(constraints.size()), wall, hints::saturation_threads(),
                found->one_hot.size(), found->sos1.size());
  }
  return 0;
}
