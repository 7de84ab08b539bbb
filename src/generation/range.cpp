/*
 * Turns size and value ranges into debug text such as "PySizeRange { start: Included(1), end:
 * Excluded(6) }" and checks them, failing with ValueError "Invalid range: " plus that text. Both
 * checks accept any range with an unbounded side; a bounded one must not start after it ends. The
 * built-in defaults are sizes 1 to 5 and values -1.0 to 1.0, with both ends included.
 */
#include "generation/range.h"

#include <limits>

#include "print/number_text.h"

namespace tarvolin {
namespace {

template <class T, class Text>
std::string bound_text(const Bound<T>& bound, Text text) {
  switch (bound.kind) {
    case BoundKind::Included: return "Included(" + text(bound.value) + ")";
    case BoundKind::Excluded: return "Excluded(" + text(bound.value) + ")";
    case BoundKind::Unbounded: break;
  }
  return "Unbounded";
}

template <class Range, class Text>
std::string range_text(const char* type, const Range& range, Text text) {
  return std::string(type) + " { start: " + bound_text(range.start, text) +
         ", end: " + bound_text(range.end, text) + " }";
}

Error invalid_range(std::string text) { return Error::value("Invalid range: " + std::move(text)); }

}  // namespace

std::string debug_text(const PySizeRange& range) {
  return range_text("PySizeRange", range, uint_text);
}

std::string debug_text(const PyValueRange& range) {
  return range_text("PyValueRange", range, float_debug_text);
}

Status check_range(const PySizeRange& range) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (range.start.kind == BoundKind::Unbounded || range.end.kind == BoundKind::Unbounded) {
    return Status();
  }
  std::uint64_t smallest = range.start.value;
  // Excluded(max) keeps max rather than wrapping to 0.
  if (range.start.kind == BoundKind::Excluded && smallest != kMax) ++smallest;
  std::uint64_t end = range.end.value;  // exclusive
  if (range.end.kind == BoundKind::Included) {
    // Included(max) has no exclusive end in 64 bits, and no start lies beyond it.
    if (end == kMax) return Status();
    ++end;
  }
  // e.g. Excluded(5) to Included(4): smallest is 6 and the exclusive end is 5, so the range is
  // rejected.
  if (smallest > end) return invalid_range(debug_text(range));
  return Status();
}

Status check_range(const PyValueRange& range) {
  if (range.start.kind == BoundKind::Unbounded || range.end.kind == BoundKind::Unbounded) {
    return Status();
  }
  // Written negated so that a NaN bound is rejected too.
  if (!(range.start.value <= range.end.value)) return invalid_range(debug_text(range));
  return Status();
}

PySizeRange default_size_range() {
  return {Bound<std::uint64_t>::included(1), Bound<std::uint64_t>::included(5)};
}

PyValueRange default_value_range() {
  return {Bound<double>::included(-1.0), Bound<double>::included(1.0)};
}

}  // namespace tarvolin
