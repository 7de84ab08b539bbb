// The generator of random instance data and its sampling rules, fixed bit for
// bit so that a seed reproduces the same data on every machine: xoshiro256**
// seeded by SplitMix64, or by 32 bytes of operating-system entropy.
#pragma once

#include <array>
#include <cstdint>

#include "generation/range.h"
#include "util/error.h"

namespace tarvolin {

class Xoshiro256 {
 public:
  static Xoshiro256 from_seed(std::uint64_t seed);
  // OSError "from_os_rng failed: ..." when the source fails; all-zero
  // entropy gives the state of seed 0.
  static Result<Xoshiro256> from_os();
  static Xoshiro256 from_state(const std::array<std::uint64_t, 4>& state);

  std::uint64_t next();

 private:
  std::array<std::uint64_t, 4> s_{};
};

// Uniform in [low, high]; low <= high.
std::uint64_t sample_uniform_int(Xoshiro256& rng, std::uint64_t low, std::uint64_t high);
// ValueError "cannot sample empty range" when no value is admitted.
Result<std::uint64_t> sample_size_range(Xoshiro256& rng, const PySizeRange& range);
Result<double> sample_value_range(Xoshiro256& rng, const PyValueRange& range);
Result<double> sample_uniform_inclusive(Xoshiro256& rng, double low, double high);
Result<double> sample_uniform_half_open(Xoshiro256& rng, double low, double high);

}  // namespace tarvolin
