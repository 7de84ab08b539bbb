// The conversion of a legacy sample set (column-wise: one list per variable,
// constraint and penalty, indexed by sample) into an experimental one (one
// sample per position).
#pragma once

#include "old_sample_set/sample_set.h"
#include "sample_set/records.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin::sample_set {

// One sample per entry of the evaluation's objective, each with a fresh run
// id, CONTINUOUS variables and its constraint and penalty violations; a fresh
// set id, `set_info` as given, everything else empty. A per-sample list too
// short for a position, or a constraint missing from `constraint_forall` or
// from a sample's values, is a ValueError naming it.
Result<SampleSet> from_old_sample_set(const legacy::SampleSet& old, InfoMap set_info,
                                      InterruptPoll& poll);

}  // namespace tarvolin::sample_set
