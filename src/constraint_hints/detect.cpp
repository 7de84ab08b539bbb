/*
 * Runs hint detection in rounds. Each configured detector starts one step. Every round first
 * gathers the constraint indices that the live steps are certain to ask for and has the shared
 * graphs prepare them in one call. It then runs each step in order against the hints gathered so
 * far. A step's hints are appended at once, so later steps in the same round see them. A step that
 * returns a successor stays for the next round and a finished one is dropped; the loop ends when
 * no step is left or max_rounds is reached.
 */
#include "constraint_hints/detect.h"

#include <utility>

#include "constraint_hints/rewrite/one_hot/one_hot.h"
#include "constraint_hints/rewrite/sos1/sos1.h"

namespace tarvolin {

// Moves every hint of `more` to the end of `into`, one-hot hints first and then SOS1 hints,
// keeping their order; `more` keeps only moved-from elements.
void append_detected_hints(DetectedHints& into, DetectedHints&& more) {
  for (auto& h : more.one_hot) into.one_hot.push_back(std::move(h));
  for (auto& h : more.sos1) into.sos1.push_back(std::move(h));
}

}  // namespace tarvolin

namespace tarvolin::hints {

std::unique_ptr<HintDetector> make_hint_detector(HintName name) {
  // Every name other than OneHot gets the SOS1 detector.
  if (name == HintName::OneHot) return make_one_hot_detector();
  return make_sos1_detector();
}

HintDetectionConfig HintDetectionConfig::default_config() {
  const HintName names[] = {HintName::OneHot, HintName::SOS1};
  return HintDetectionConfig{}.with_hints(names);
}

// Moves initial_hints out of *this and copies max_rounds. Any detectors already held by *this are
// dropped, not kept alongside the new ones.
HintDetectionConfig HintDetectionConfig::with_hints(std::span<const HintName> names) && {
  HintDetectionConfig out;
  out.initial_hints = std::move(initial_hints);
  out.max_rounds = max_rounds;
  out.detectors.reserve(names.size());
  for (HintName name : names) out.detectors.push_back(make_hint_detector(name));
  return out;
}

Result<DetectedHints> detect_constraint_hints(HintDetectionConfig config, std::span<const Constraint> constraints) {
  // The graphs live only for this call, so this overload cannot tell the caller which constraints
  // were saturated.
  ConstraintGraphs graphs(constraints);
  return detect_constraint_hints(std::move(config), graphs);
}

Result<DetectedHints> detect_constraint_hints(HintDetectionConfig config, ConstraintGraphs& graphs) {
  const std::span<const Constraint> constraints = graphs.constraints();
  // The initial hints are the starting set; detected hints are appended after them.
  DetectedHints hints = std::move(config.initial_hints);
  std::vector<std::unique_ptr<DetectionStep>> steps;
  steps.reserve(config.detectors.size());
  // The steps start in detector order. The detectors stay in `config`, which outlives every step
  // in this function.
  for (auto& detector : config.detectors) steps.push_back(detector->start());

  StepInput input;
  input.constraints = constraints;
  input.graphs = &graphs;
  // With max_rounds at zero no step runs, and the initial hints come back unchanged.
  for (std::size_t round = 0; round < config.max_rounds && !steps.empty(); ++round) {
    // Saturation is the costly part; each run is the same on any thread.
    std::vector<std::size_t> requests;
    for (const auto& step : steps) {
      const std::vector<std::size_t> wanted = step->certain_requests(input);
      requests.insert(requests.end(), wanted.begin(), wanted.end());
    }
    // The requests of all steps are concatenated, duplicates included, before the single prepare
    // call.
    TV_CHECK(graphs.prepare(requests));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      TV_TRY(StepOutcome outcome, steps[i]->run(hints, input));
      append_detected_hints(hints, std::move(outcome.hints));
      // Compacts in place; kept never passes i. For example, with three steps where the second is
      // done, the two successors end up in slots 0 and 1.
      if (outcome.next) steps[kept++] = std::move(outcome.next);
    }
    steps.resize(kept);
  }
  return hints;
}

}  // namespace tarvolin::hints
