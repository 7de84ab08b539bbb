/*
 * Compares JSON values by variant index first, then by the payload of that alternative, so nested
 * arrays and objects recurse through the vector and map equality operators.
 */
#include "old_sample_set/json_value.h"

namespace tarvolin::legacy {

bool operator==(const JsonNumber& a, const JsonNumber& b) {
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        return x == std::get<T>(b.value);
      },
      a.value);
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.value.index() != b.value.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // JsonNull has no payload to compare, so two nulls are equal by index alone.
        if constexpr (std::is_same_v<T, JsonNull>) {
          return true;
        } else {
          return x == std::get<T>(b.value);
        }
      },
      a.value);
}

}  // namespace tarvolin::legacy
