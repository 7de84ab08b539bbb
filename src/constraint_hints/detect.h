// The detection driver: detectors start steps, and rounds run the steps
// until each is done; a constraint is saturated once, when the first step
// asks for its graph, and shared by all steps.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "constraint_hints/saturate.h"
#include "constraint_hints/types.h"
#include "model/constraint.h"
#include "util/error.h"

namespace tarvolin::hints {

// What a step works on: the constraints, and their graphs, saturated on
// request and shared by all steps.
struct StepInput {
  ConstraintGraphs* graphs = nullptr;
  std::span<const Constraint> constraints;
};

class DetectionStep;

// `next` set: Continue with that step in this one's place; else Done.
struct StepOutcome {
  std::unique_ptr<DetectionStep> next;
  DetectedHints hints;
};

class DetectionStep {
 public:
  virtual ~DetectionStep() = default;
  // `so_far` holds the hints accumulated before this step.
  virtual Result<StepOutcome> run(const DetectedHints& so_far, const StepInput& input) = 0;
  // The constraints whose graphs run() asks for whatever it finds, in the
  // order it asks: the driver saturates those of a round side by side first.
  virtual std::vector<std::size_t> certain_requests(const StepInput&) const { return {}; }
};

// A detector outlives its steps, which may refer to its data.
class HintDetector {
 public:
  virtual ~HintDetector() = default;
  virtual std::unique_ptr<DetectionStep> start() = 0;
};

std::unique_ptr<HintDetector> make_hint_detector(HintName name);

struct HintDetectionConfig {
  std::vector<std::unique_ptr<HintDetector>> detectors;
  DetectedHints initial_hints;
  std::size_t max_rounds = 5;

  // Detectors for [OneHot, SOS1].
  static HintDetectionConfig default_config();
  // The same settings with one detector per name, in order.
  HintDetectionConfig with_hints(std::span<const HintName> names) &&;
};

// Runs the detectors over copies of the constraints (in the given order).
Result<DetectedHints> detect_constraint_hints(HintDetectionConfig config, std::span<const Constraint> constraints);
// The same over the given graphs, which then tell which constraints were
// saturated.
Result<DetectedHints> detect_constraint_hints(HintDetectionConfig config, ConstraintGraphs& graphs);

}  // namespace tarvolin::hints
