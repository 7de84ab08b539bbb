// The kind of a variable in an experimental sample set, one byte.
#pragma once

#include <cstdint>

namespace tarvolin {

enum class VarType : std::uint8_t { Continuous = 0, Integer = 1, Binary = 2 };

}  // namespace tarvolin
