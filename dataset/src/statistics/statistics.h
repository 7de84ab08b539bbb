// The statistics tables of the two benchmark collections, stored as JSON texts
// (generated from the published CSVs by scripts/gen_statistics.py) and parsed
// on every request.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dataset/src/ordered.h"
#include "util/error.h"

namespace tarvolin::dataset {

// Six counts in field order; the field names differ between the collections.
struct Stat {
  std::array<std::uint64_t, 6> counts{};
};
using StatTable = OrderedMap<std::string, Stat>;

// variable, constraint, binary, integer, continuous, non_zero.
extern const std::array<const char*, 6> kMiplibStatFields;
// variables, constraints, binary, integer, continuous, non_zero.
extern const std::array<const char*, 6> kQplibStatFields;

std::string_view miplib_statistics_text();
std::string_view qplib_statistics_text();

// One JSON object of instance records, each holding every field once with a
// non-negative integer. A name given twice keeps its last record, in the place
// of its first. Errors are ValueErrors ending in " at line L column C".
Result<StatTable> parse_statistics(std::string_view text, const std::array<const char*, 6>& fields);

inline Result<StatTable> parse_miplib_statistics() {
  return parse_statistics(miplib_statistics_text(), kMiplibStatFields);
}
inline Result<StatTable> parse_qplib_statistics() {
  return parse_statistics(qplib_statistics_text(), kQplibStatFields);
}

}  // namespace tarvolin::dataset
