// What evaluating a model gave for every sample of a legacy sample set.
// Lengths of the per-sample lists are never cross-checked when built.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "util/error.h"

namespace tarvolin::legacy {

using FloatList = std::vector<double>;
using IndexTuple = std::vector<std::uint64_t>;
// Maps ordered by name (UTF-8 bytes).
using FloatListMap = std::map<std::string, FloatList>;
using IndexTupleMap = std::map<std::string, std::vector<IndexTuple>>;

struct Evaluation {
  FloatList energy;
  FloatList objective;
  FloatListMap constraint_violations;
  // Per constraint its index tuples, one per expansion (not per sample).
  IndexTupleMap constraint_forall;
  // One map per sample.
  std::vector<FloatListMap> constraint_values;
  FloatListMap penalty;

  Evaluation clone() const { return *this; }
};

bool operator==(const Evaluation& a, const Evaluation& b);

// Short form (str): energy, objective, constraint_violations, penalty.
std::string fmt_str(const Evaluation& evaluation);
// Long form (repr): all six fields.
std::string fmt_repr(const Evaluation& evaluation);

// Sample positions whose total violation is (not) within the tolerances.
// ValueError when there is no constraint or the violation lists do not all
// have one value per sample.
Result<std::vector<std::uint64_t>> feasible_indices(const Evaluation& evaluation, double rtol,
                                                    double atol);
Result<std::vector<std::uint64_t>> infeasible_indices(const Evaluation& evaluation, double rtol,
                                                      double atol);

}  // namespace tarvolin::legacy
