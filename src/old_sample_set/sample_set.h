// The legacy sample set: solutions, their evaluation, the measured times and
// free-form metadata, held by value.
#pragma once

#include <cstdint>
#include <vector>

#include "old_sample_set/evaluation.h"
#include "old_sample_set/json_value.h"
#include "old_sample_set/record.h"
#include "old_sample_set/timing.h"
#include "util/error.h"

namespace tarvolin::legacy {

struct SampleSet {
  Record record;
  Evaluation evaluation;
  MeasuringTime measuring_time;
  JsonObject metadata;

  SampleSet clone() const { return *this; }
};

bool operator==(const SampleSet& a, const SampleSet& b);

// The samples at the positions, in order; ValueError when a position is
// beyond the record or a per-sample list of the evaluation.
Result<SampleSet> select(const SampleSet& set, const std::vector<std::uint64_t>& positions);

// The selections by feasibility of the total constraint violation.
Result<SampleSet> feasible(const SampleSet& set, double rtol, double atol);
Result<SampleSet> infeasible(const SampleSet& set, double rtol, double atol);
Result<SampleSet> lowest(const SampleSet& set, double rtol, double atol);

// The record made dense; everything else copied.
Result<SampleSet> to_dense(const SampleSet& set);

// Joins the sets one after another: one set is returned as it is; two or more
// are joined into an empty set (default measuring time, no metadata).
// ValueError for no set, a dense record among several, or constraint_forall
// maps that differ.
Result<SampleSet> concatenate(std::vector<SampleSet> sets);

}  // namespace tarvolin::legacy
