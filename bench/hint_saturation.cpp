// Saturates every constraint of a problem written by `to_protobuf` (see
// bench/hints.py) as constraint-hint detection does, one constraint at a
// time, and prints for each whether a detector asks for its graph, the
// iterations, nodes and classes of its run, how the run ended and its time;
// then the time of detecting both hint kinds over the whole problem.
//
//   hint_saturation MODEL

#include <chrono>
#include <cstdio>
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
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hint_saturation MODEL\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto model = protobuf::model_from_protobuf(bytes);
  if (!model.ok() || !std::holds_alternative<Problem>(*model)) {
    std::fprintf(stderr, "%s holds no problem\n", argv[1]);
    return 1;
  }
  std::vector<Constraint> constraints;
  for (const auto& [name, constraint] : std::get<Problem>(*model).constraints) constraints.push_back(constraint);

  std::printf("%-16s %-6s %10s %6s %7s %7s  %-15s %8s\n", "constraint", "asked", "iterations", "nodes", "classes",
              "limit", "stop", "seconds");
  std::map<std::string, int> stops;
  double total = 0;
  for (const Constraint& constraint : constraints) {
    const hints::TermFeatures features = hints::term_features(constraint);
    const bool asked = hints::may_be_one_hot(features) || (!features.equality && features.binary_variable);
    const auto start = Clock::now();
    auto saturated = hints::saturate_constraint(constraint);
    const double spent = seconds_since(start);
    if (!saturated.ok()) return 1;
    if (asked) total += spent;
    const std::string stop = egraph::describe(saturated->saturated->stop);
    stops[stop] += 1;
    std::printf("%-16s %-6s %10zu %6zu %7zu %7zu  %-15s %8.4f\n", constraint.name.c_str(), asked ? "yes" : "no",
                saturated->saturated->iterations, saturated->egraph().total_size(), saturated->egraph().number_of_classes(),
                hints::saturation_limits().nodes, stop.c_str(), spent);
  }
  std::printf("runs by stop reason:");
  for (const auto& [stop, count] : stops) std::printf(" %s %d;", stop.c_str(), count);
  std::printf("\nsaturating the constraints a detector may ask for: %.3f s\n", total);
  const auto start = Clock::now();
  auto found = hints::detect_constraint_hints(hints::HintDetectionConfig::default_config(), constraints);
  if (!found.ok()) return 1;
  std::printf("detection of both kinds: %.3f s, %zu one-hot and %zu SOS1 hints\n", seconds_since(start),
              found->one_hot.size(), found->sos1.size());
  return 0;
}
