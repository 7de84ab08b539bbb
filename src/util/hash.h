// Small hash building blocks for hand-written hashes.
#pragma once

#include <bit>
#include <cstdint>

namespace tarvolin {

inline std::uint64_t hash_mix(std::uint64_t state, std::uint64_t v) {
  return state ^ (v + 0x9e3779b97f4a7c15ULL + (state << 6) + (state >> 2));
}

// Spreads a hash's bits over the whole word (the SplitMix64 finalizer), for
// tables indexed by its low bits.
inline std::uint64_t hash_finalize(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A float's hash where -0.0 hashes as 0.0 and every NaN alike.
inline std::uint64_t hash_float_total(double d) {
  if (d == 0.0) d = 0.0;
  if (d != d) return 0x7ff8000000000000ULL;
  return std::bit_cast<std::uint64_t>(d);
}

}  // namespace tarvolin
