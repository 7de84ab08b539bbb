// Random instance data for every input of a problem's schema: lengths drawn
// from a size range, values from a value range, shapes computed from the data
// generated before them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generation/random.h"
#include "generation/range.h"
#include "interpreter/interpreter.h"
#include "schema/schema.h"
#include "util/error.h"

namespace tarvolin {

struct RangeParameter {
  PySizeRange size = default_size_range();
  PyValueRange value = default_value_range();
};

// Placeholder name -> its own parameter; names that are not inputs are ignored.
using GenerationOptions = std::map<std::string, RangeParameter, std::less<>>;

// One element value; an INTEGER placeholder's value is truncated toward zero
// into 0 .. 2^64 - 1 (NaN and negatives give 0).
Result<double> draw_element_value(Xoshiro256& rng, const RangeParameter& parameter,
                                  bool integer);

// A shape value as a length: a whole number from 0 to 2^64 (2^64 gives
// 2^64 - 1), else ModelingError "Expected an integer, but got {}".
Result<std::uint64_t> shape_entry_to_size(double value);

// One placeholder's value: a scalar without sizes, else a rectangular or a
// jagged array whose open axes are drawn from the size range. A jagged array
// keeps `sizes.size()` as its dimension even where its lists come out empty.
Result<InstanceDataValue> generate_placeholder_value(Xoshiro256& rng, bool integer,
                                                     const std::vector<std::optional<std::uint64_t>>* sizes,
                                                     bool jagged, const RangeParameter& parameter);

// The data of every input, in the generation order of the schema; the
// generator is seeded from `seed` when given, else from the operating system.
Result<InstanceDataMap> generate_instance_data(const ProblemSchema& schema,
                                               std::optional<std::uint64_t> seed,
                                               const RangeParameter& default_parameter,
                                               const GenerationOptions& options);

}  // namespace tarvolin
