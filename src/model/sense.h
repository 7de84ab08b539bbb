// The senses of a problem and of a constraint, one byte each.
#pragma once

#include <cstdint>

namespace tarvolin {

enum class ProblemSense : std::uint8_t { Minimize = 0, Maximize = 1 };
enum class ConstraintSense : std::uint8_t { Equal = 0, LessThanEqual = 1, GreaterThanEqual = 2 };

}  // namespace tarvolin
