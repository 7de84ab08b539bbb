/*
 * Sums and accumulates timing records. total adds the six solving-time parts, and for a measuring
 * time also whichever optional system-time parts are set. add_assign adds one measuring time into
 * another field by field, as concat does for two sets that share a run. Solving-time parts are
 * plain doubles and are always added, while unset system-time parts are skipped.
 */
#include "sample_set/records.h"

namespace tarvolin::sample_set {

namespace {

// An unset `other` leaves `into` unchanged; an unset `into` takes `other`'s value, e.g. unset plus
// 2.0 gives 2.0; two set values are summed.
void add_optional(std::optional<double>& into, const std::optional<double>& other) {
  if (!other) return;
  into = into ? *into + *other : *other;
}

}  // namespace

double total(const SolvingTime& t) {
  return t.compiling_time + t.transpiling_time + t.preprocess_time + t.solving_time +
         t.decoding_time + t.postprocess_time;
}

double total(const MeasuringTime& time) {
  double sum = total(time.solving_time);
  const SystemTime& s = time.system_time;
  // Walking pointers to the five optional parts lets one test skip each unset part.
  for (const std::optional<double>* part :
       {&s.posting_time, &s.request_queuing_time, &s.fetching_problem_time,
        &s.fetching_result_time, &s.deserialize_time}) {
    if (*part) sum += **part;
  }
  return sum;
}

void add_assign(MeasuringTime& into, const MeasuringTime& other) {
  SolvingTime& a = into.solving_time;
  const SolvingTime& b = other.solving_time;
  a.compiling_time += b.compiling_time;
  a.transpiling_time += b.transpiling_time;
  a.preprocess_time += b.preprocess_time;
  a.solving_time += b.solving_time;
  a.decoding_time += b.decoding_time;
  a.postprocess_time += b.postprocess_time;
  SystemTime& x = into.system_time;
  const SystemTime& y = other.system_time;
  add_optional(x.posting_time, y.posting_time);
  add_optional(x.request_queuing_time, y.request_queuing_time);
  add_optional(x.fetching_problem_time, y.fetching_problem_time);
  add_optional(x.fetching_result_time, y.fetching_result_time);
  add_optional(x.deserialize_time, y.deserialize_time);
}

}  // namespace tarvolin::sample_set
