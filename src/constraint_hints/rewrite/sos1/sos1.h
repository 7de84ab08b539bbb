// SOS1 detection. Stage 1: sum over an index of a fully subscripted binary
// variable, at most 1; each such constraint is a candidate and a hint.
// Stage 2 (the next round): for each candidate, the first constraint of the
// form y[s] <= x[s] * u for every index element, y non-binary with a
// nonnegative numeric lower bound and upper bound u, gives a second hint.
#pragma once

#include <memory>
#include <optional>

#include "constraint_hints/detect.h"

namespace tarvolin::hints {

// Stage 1 for one constraint: a hint with one Binary item, or nothing.
std::optional<Sos1Hint> sos1_search(const ConstraintEGraph& entry);

// Stage 2 for one candidate: a hint with the BigM items found, or nothing.
Result<std::optional<Sos1Hint>> sos1_check_candidate(ConstraintGraphs& graphs, const Sos1Hint& candidate);
// The constraint whose graph that check asks for first, if any.
std::optional<std::size_t> first_big_m_request(const ConstraintGraphs& graphs, const Sos1Hint& candidate);

std::unique_ptr<HintDetector> make_sos1_detector();

}  // namespace tarvolin::hints
