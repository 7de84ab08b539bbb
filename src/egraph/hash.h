// Fixed hashing for node languages: the same value hashes the same in every
// process and on every machine (no seeds, no addresses).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tarvolin::egraph {

// Folds `value` into `seed` (a 64-bit multiply-xorshift mix).
constexpr std::uint64_t hash_mix(std::uint64_t seed, std::uint64_t value) {
  std::uint64_t h = (seed ^ value) * 0x9E3779B97F4A7C15ULL;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ULL;
  h ^= h >> 32;
  return h;
}

// The bits of a double with -0.0 taken as 0.0 and every NaN as one NaN, so
// values that a language treats as one node hash alike.
inline std::uint64_t canonical_double_bits(double value) {
  if (std::isnan(value)) return 0x7FF8000000000000ULL;
  if (value == 0.0) return 0;
  return std::bit_cast<std::uint64_t>(value);
}

}  // namespace tarvolin::egraph
