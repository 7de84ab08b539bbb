// The timing records of a legacy sample set: the phases of solving, the steps
// of a run on the remote service, and both bundled with an overall total.
// Plain values; an absent time is nullopt.
#pragma once

#include <optional>
#include <string>

namespace tarvolin::legacy {

using OptionalTime = std::optional<double>;

struct SolvingTime {
  OptionalTime preprocess;
  OptionalTime solve;
  OptionalTime postprocess;

  SolvingTime clone() const { return *this; }
};

struct SystemTime {
  OptionalTime post_problem_and_instance_data;
  OptionalTime request_queue;
  OptionalTime fetch_problem_and_instance_data;
  OptionalTime fetch_result;
  OptionalTime deserialize_solution;

  SystemTime clone() const { return *this; }
};

struct MeasuringTime {
  SolvingTime solve;
  SystemTime system;
  OptionalTime total;

  MeasuringTime clone() const { return *this; }
};

// Field by field; two absent times are equal, present ones compare as
// floats (NaN equals nothing).
bool operator==(const SolvingTime& a, const SolvingTime& b);
bool operator==(const SystemTime& a, const SystemTime& b);
bool operator==(const MeasuringTime& a, const MeasuringTime& b);

// "SolvingTime(preprocess=1.5, solve=None, postprocess=2)" and the like.
std::string text(const SolvingTime& time);
std::string text(const SystemTime& time);
std::string text(const MeasuringTime& time);

}  // namespace tarvolin::legacy
