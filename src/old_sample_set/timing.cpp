/*
 * Compares and prints the timing records field by field. Each comparison and each text is built
 * from two helpers that treat an absent time consistently: two absent times are equal, and an
 * absent time prints as None. MeasuringTime combines the other two records and adds its total.
 */
#include "old_sample_set/timing.h"

#include "print/number_text.h"

namespace tarvolin::legacy {
namespace {

// Presence must match first. Two absent times are then equal, while present ones compare as
// doubles, so NaN equals nothing.
bool same_time(const OptionalTime& a, const OptionalTime& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || *a == *b;
}

// An absent time prints as None, in the same style as Python's repr.
std::string time_text(const OptionalTime& time) {
  return time ? float_display_text(*time) : std::string("None");
}

}  // namespace

bool operator==(const SolvingTime& a, const SolvingTime& b) {
  return same_time(a.preprocess, b.preprocess) && same_time(a.solve, b.solve) &&
         same_time(a.postprocess, b.postprocess);
}

bool operator==(const SystemTime& a, const SystemTime& b) {
  return same_time(a.post_problem_and_instance_data, b.post_problem_and_instance_data) &&
         same_time(a.request_queue, b.request_queue) &&
         same_time(a.fetch_problem_and_instance_data, b.fetch_problem_and_instance_data) &&
         same_time(a.fetch_result, b.fetch_result) &&
         same_time(a.deserialize_solution, b.deserialize_solution);
}

// Compares the nested records with their own operators, then the optional total.
bool operator==(const MeasuringTime& a, const MeasuringTime& b) {
  return a.solve == b.solve && a.system == b.system && same_time(a.total, b.total);
}

std::string text(const SolvingTime& time) {
  return "SolvingTime(preprocess=" + time_text(time.preprocess) +
         ", solve=" + time_text(time.solve) + ", postprocess=" + time_text(time.postprocess) +
         ")";
}

std::string text(const SystemTime& time) {
  return "SystemTime(post_problem_and_instance_data=" +
         time_text(time.post_problem_and_instance_data) +
         ", request_queue=" + time_text(time.request_queue) +
         ", fetch_problem_and_instance_data=" + time_text(time.fetch_problem_and_instance_data) +
         ", fetch_result=" + time_text(time.fetch_result) +
         ", deserialize_solution=" + time_text(time.deserialize_solution) + ")";
}

// Nests the texts of both records, giving e.g. "MeasuringTime(solve=SolvingTime(...),
// system=SystemTime(...), total=None)".
std::string text(const MeasuringTime& time) {
  return "MeasuringTime(solve=" + text(time.solve) + ", system=" + text(time.system) +
         ", total=" + time_text(time.total) + ")";
}

}  // namespace tarvolin::legacy
