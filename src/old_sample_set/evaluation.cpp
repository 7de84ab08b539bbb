/*
 * Equality, text forms and feasible or infeasible sample selection for the legacy Evaluation.
 * Equality compares floats with ==. fmt_str leaves out constraint_forall and constraint_values,
 * which fmt_repr includes. Both index functions go through total_violations, which sums each
 * sample position over all constraints and refuses empty or ragged data. positions_where then
 * keeps the positions whose total does or does not pass the rtol/atol test against zero.
 */
#include "old_sample_set/evaluation.h"

#include <cmath>
#include <cstddef>

#include "model/debug_text.h"
#include "print/number_text.h"

namespace tarvolin::legacy {
namespace {

bool same_floats(const FloatList& a, const FloatList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // With !(==), NaN differs from itself, so an evaluation holding NaN is unequal to itself; -0.0
    // equals 0.0.
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool same_float_maps(const FloatListMap& a, const FloatListMap& b) {
  if (a.size() != b.size()) return false;
  // Both maps are walked in their iteration order, key then list; the size check above keeps j
  // within b.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !same_floats(i->second, j->second)) return false;
  }
  return true;
}

std::string float_list_text(const FloatList& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += float_debug_text(values[i]);
  }
  return out + "]";
}

std::string index_tuples_text(const std::vector<IndexTuple>& tuples) {
  std::string out = "[";
  for (std::size_t i = 0; i < tuples.size(); ++i) {
    if (i > 0) out += ", ";
    out += "[";
    for (std::size_t j = 0; j < tuples[i].size(); ++j) {
      if (j > 0) out += ", ";
      out += uint_text(tuples[i][j]);
    }
    out += "]";
  }
  return out + "]";
}

template <class Map, class Print>
std::string map_text(const Map& map, Print print) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : map) {
    if (!first) out += ", ";
    first = false;
    // Keys are quoted with debug_quote, so "a\nb" prints as "a\\nb" between quotes.
    out += debug_quote(name) + ": " + print(value);
  }
  return out + "}";
}

std::string float_map_text(const FloatListMap& map) { return map_text(map, float_list_text); }

std::string map_list_text(const std::vector<FloatListMap>& maps) {
  std::string out = "[";
  for (std::size_t i = 0; i < maps.size(); ++i) {
    if (i > 0) out += ", ";
    out += float_map_text(maps[i]);
  }
  return out + "]";
}

// The total violation of every sample position.
Result<std::vector<double>> total_violations(const Evaluation& evaluation) {
  const FloatListMap& violations = evaluation.constraint_violations;
  if (violations.empty()) return Error::value("constraint violation is empty");
  // The sample count comes from the first list, and every other list must match it.
  const std::size_t samples = violations.begin()->second.size();
  std::size_t values = 0;
  bool ragged = false;
  for (const auto& [name, list] : violations) {
    values += list.size();
    ragged = ragged || list.size() != samples;
  }
  // Lists of unequal length are refused even when their sum fits the
  // matrix, so no value is credited to another constraint or sample.
  if (ragged) {
    // Lists of lengths 3 and 2 give 5 < 2 * 3, so OutOfBounds; lengths 3 and 4 give 7 >= 6, so
    // IncompatibleShape.
    if (values < violations.size() * samples) {
      return Error::value("ShapeError/OutOfBounds: out of bounds indexing");
    }
    return Error::value("ShapeError/IncompatibleShape: incompatible shapes");
  }
  std::vector<double> totals(samples, 0.0);
  for (const auto& [name, list] : violations) {
    for (std::size_t j = 0; j < samples; ++j) totals[j] += list[j];
  }
  return totals;
}

bool close_to_zero(double total, double rtol, double atol) {
  // This is the isclose test with 0 as the reference: |t| <= rtol * |t| + atol. With rtol 1e-5 and
  // atol 1e-8, 1e-9 passes and 1e-7 fails.
  return std::fabs(total) * rtol + atol >= std::fabs(0.0 - total);
}

Result<std::vector<std::uint64_t>> positions_where(const Evaluation& evaluation, double rtol,
                                                   double atol, bool feasible) {
  TV_TRY(std::vector<double> totals, total_violations(evaluation));
  std::vector<std::uint64_t> out;
  for (std::size_t j = 0; j < totals.size(); ++j) {
    // The result is ascending sample positions, and errors from total_violations propagate.
    if (close_to_zero(totals[j], rtol, atol) == feasible) out.push_back(j);
  }
  return out;
}

}  // namespace

bool operator==(const Evaluation& a, const Evaluation& b) {
  if (!same_floats(a.energy, b.energy) || !same_floats(a.objective, b.objective) ||
      !same_float_maps(a.constraint_violations, b.constraint_violations) ||
      a.constraint_forall != b.constraint_forall ||
      a.constraint_values.size() != b.constraint_values.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.constraint_values.size(); ++i) {
    if (!same_float_maps(a.constraint_values[i], b.constraint_values[i])) return false;
  }
  return same_float_maps(a.penalty, b.penalty);
}

// Only energy, objective, violations and penalty are printed here.
std::string fmt_str(const Evaluation& evaluation) {
  return "Evaluation(energy=" + float_list_text(evaluation.energy) +
         ", objective=" + float_list_text(evaluation.objective) +
         ", constraint_violations=" + float_map_text(evaluation.constraint_violations) +
         ", penalty=" + float_map_text(evaluation.penalty) + ")";
}

std::string fmt_repr(const Evaluation& evaluation) {
  return "Evaluation(energy=" + float_list_text(evaluation.energy) +
         ", objective=" + float_list_text(evaluation.objective) +
         ", constraint_violations=" + float_map_text(evaluation.constraint_violations) +
         ", constraint_forall=" + map_text(evaluation.constraint_forall, index_tuples_text) +
         ", constraint_values=" + map_list_text(evaluation.constraint_values) +
         ", penalty=" + float_map_text(evaluation.penalty) + ")";
}

Result<std::vector<std::uint64_t>> feasible_indices(const Evaluation& evaluation, double rtol,
                                                    double atol) {
  return positions_where(evaluation, rtol, atol, true);
}

Result<std::vector<std::uint64_t>> infeasible_indices(const Evaluation& evaluation, double rtol,
                                                      double atol) {
  return positions_where(evaluation, rtol, atol, false);
}

}  // namespace tarvolin::legacy
