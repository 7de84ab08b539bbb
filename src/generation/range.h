// Ranges of random instance data: a size range (admissible lengths) and a
// value range (an interval of element values), each with two ends.
#pragma once

#include <cstdint>
#include <string>

#include "util/error.h"

namespace tarvolin {

enum class BoundKind : std::uint8_t { Included, Excluded, Unbounded };

template <class T>
struct Bound {
  BoundKind kind = BoundKind::Unbounded;
  T value{};

  static Bound included(T v) { return {BoundKind::Included, v}; }
  static Bound excluded(T v) { return {BoundKind::Excluded, v}; }
  static Bound unbounded() { return {}; }
  bool operator==(const Bound&) const = default;
};

struct PySizeRange {
  Bound<std::uint64_t> start;
  Bound<std::uint64_t> end;
  bool operator==(const PySizeRange&) const = default;
};

struct PyValueRange {
  Bound<double> start;
  Bound<double> end;
};

// "PySizeRange { start: Included(5), end: Excluded(3) }",
// "PyValueRange { start: Included(2.0), end: Unbounded }".
std::string debug_text(const PySizeRange& range);
std::string debug_text(const PyValueRange& range);

// ValueError "Invalid range: " + debug text when the exclusive end lies below
// the smallest admitted size (an empty range such as [3, 3) passes), or when
// both ends of a value range are bounded and not start <= end.
Status check_range(const PySizeRange& range);
Status check_range(const PyValueRange& range);

// The built-in ranges: sizes 1 to 5, values in [-1.0, 1.0].
PySizeRange default_size_range();
PyValueRange default_value_range();

}  // namespace tarvolin
