// Built with -ffp-contract=off: a fused multiply-add would change the bits of
// the values a seed gives.
#include "generation/random.h"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace tarvolin {
namespace {

// kOneExponent is the bit pattern of 1.0, which puts any 52 mantissa bits in [1, 2);
// kTwoPowMinus53 is 2^-53.
constexpr double kMax = std::numeric_limits<double>::max();
constexpr std::uint64_t kOneExponent = 0x3FF0000000000000ULL;
constexpr double kTwoPowMinus53 = 1.0 / 9007199254740992.0;

// k must lie in 1..63 for both shifts to be defined; the calls use 7 and 45.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

// Advances the caller's state, so repeated calls from one seed give successive words.
std::uint64_t splitmix64(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// [0, 1) with 52 random bits.
double fraction52(std::uint64_t x) { return std::bit_cast<double>((x >> 12) | kOneExponent) - 1.0; }
// [0, 1) with 53 random bits.
double fraction53(std::uint64_t x) { return static_cast<double>(x >> 11) * kTwoPowMinus53; }
// (0, 1].
double upper_fraction53(std::uint64_t x) {
  // Adding 1 to the 53-bit integer moves its range from 0..2^53-1 to 1..2^53, hence (0, 1].
  return static_cast<double>((x >> 11) + 1) * kTwoPowMinus53;
}
// (0, 1).
double open_fraction(std::uint64_t x) {
  // The [1, 2) value minus (1 - 2^-53) lands in [2^-53, 1 - 2^-53], so it is never 0 or 1.
  return std::bit_cast<double>((x >> 12) | kOneExponent) - (1.0 - kTwoPowMinus53);
}

Error empty_range() { return Error::value("cannot sample empty range"); }

Result<double> sample_uniform(Xoshiro256& rng, double low, double high, bool inclusive) {
  const double width = high - low;
  // A finite width below the largest double can be scaled directly; e.g. low -1, high 1 and t 0.25
  // give -1 + 2 * 0.25 = -0.5.
  if (std::isfinite(width) && width < kMax) {
    if (inclusive ? !(low <= high) : !(low < high)) return empty_range();
    return low + width * fraction52(rng.next());
  }
  // When high - low overflows, as for -max to max, interpolating between the ends avoids forming
  // the width.
  const double t = fraction52(rng.next());
  return t * high + (1.0 - t) * low;
}

}  // namespace

Xoshiro256 Xoshiro256::from_seed(std::uint64_t seed) {
  Xoshiro256 rng;
  for (auto& word : rng.s_) word = splitmix64(seed);
  return rng;
}

Xoshiro256 Xoshiro256::from_state(const std::array<std::uint64_t, 4>& state) {
  Xoshiro256 rng;
  rng.s_ = state;
  return rng;
}

Result<Xoshiro256> Xoshiro256::from_os() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked, so the loop continues where it stopped and
  // retries after an interrupting signal.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error(ErrorKind::OSError, std::string("from_os_rng failed: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  std::array<std::uint64_t, 4> state{};
  bool all_zero = true;
  for (std::size_t w = 0; w < 4; ++w) {
    for (std::size_t b = 0; b < 8; ++b) {
      // Bytes are read little-endian into each word, independent of the machine's byte order.
      state[w] |= static_cast<std::uint64_t>(bytes[w * 8 + b]) << (8 * b);
    }
    all_zero = all_zero && state[w] == 0;
  }
  // An all-zero state would stay zero forever under next and return only zeros.
  return all_zero ? from_seed(0) : from_state(state);
}

std::uint64_t Xoshiro256::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

std::uint64_t sample_uniform_int(Xoshiro256& rng, std::uint64_t low, std::uint64_t high) {
  // For high below 2^32 a 32-bit draw is used: the high half of draw * range is the result. When
  // the low half is near overflow, a second draw is added to it and its carry raises the result.
  if (high < (std::uint64_t{1} << 32)) {
    const std::uint32_t range = static_cast<std::uint32_t>(high - low + 1);
    // A range of 0 means low 0 and high 2^32 - 1, so every 32-bit value is allowed.
    if (range == 0) return rng.next() >> 32;
    const std::uint64_t product = (rng.next() >> 32) * range;
    std::uint64_t hi = product >> 32;
    const std::uint64_t lo = product & 0xFFFFFFFFULL;
    if (lo > (std::uint64_t{1} << 32) - range) {
      const std::uint64_t extra = ((rng.next() >> 32) * range) >> 32;
      if (lo + extra > 0xFFFFFFFFULL) ++hi;
    }
    // e.g. low 1, high 5 gives range 5; a draw of 2^31 gives product 5 * 2^31, hi 2 and lo 2^31,
    // no second draw, and result 3.
    return low + hi;
  }
  const std::uint64_t range = high - low + 1;
  // Zero here means the full 64-bit range, so a raw draw is returned.
  if (range == 0) return rng.next();
  const unsigned __int128 product = static_cast<unsigned __int128>(rng.next()) * range;
  std::uint64_t hi = static_cast<std::uint64_t>(product >> 64);
  const std::uint64_t lo = static_cast<std::uint64_t>(product);
  if (lo > 0 - range) {
    const std::uint64_t extra =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(rng.next()) * range) >> 64);
    if (lo > std::numeric_limits<std::uint64_t>::max() - extra) ++hi;
  }
  return low + hi;
}

// Each bound becomes an inclusive integer end; e.g. Included(1) to Excluded(6) samples from [1,
// 5], and Excluded(max) as a start is empty.
Result<std::uint64_t> sample_size_range(Xoshiro256& rng, const PySizeRange& range) {
  constexpr std::uint64_t kMaxSize = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t low = 0;
  std::uint64_t high = kMaxSize;
  switch (range.start.kind) {
    case BoundKind::Included: low = range.start.value; break;
    case BoundKind::Excluded:
      if (range.start.value == kMaxSize) return empty_range();
      low = range.start.value + 1;
      break;
    case BoundKind::Unbounded: break;
  }
  switch (range.end.kind) {
    case BoundKind::Included: high = range.end.value; break;
    case BoundKind::Excluded:
      if (range.end.value == 0) return empty_range();
      high = range.end.value - 1;
      break;
    case BoundKind::Unbounded: break;
  }
  if (high < low) return empty_range();
  return sample_uniform_int(rng, low, high);
}

Result<double> sample_uniform_inclusive(Xoshiro256& rng, double low, double high) {
  return sample_uniform(rng, low, high, true);
}

Result<double> sample_uniform_half_open(Xoshiro256& rng, double low, double high) {
  return sample_uniform(rng, low, high, false);
}

Result<double> sample_value_range(Xoshiro256& rng, const PyValueRange& range) {
  const double s = range.start.value;
  const double e = range.end.value;
  const BoundKind end = range.end.kind;
  switch (range.start.kind) {
    case BoundKind::Included:
      if (end == BoundKind::Included) {
        if (s > e) return empty_range();
        return sample_uniform_inclusive(rng, s, e);
      }
      if (end == BoundKind::Excluded) {
        if (s >= e) return empty_range();
        return sample_uniform_half_open(rng, s, e);
      }
      // An open end is taken as the largest finite double.
      return sample_uniform_inclusive(rng, s, kMax);
    case BoundKind::Excluded: {
      if (end != BoundKind::Unbounded && s >= e) return empty_range();
      const std::uint64_t x = rng.next();
      if (end == BoundKind::Excluded) {
        const double u = open_fraction(x);
        return e * u + s * (1.0 - u);
      }
      // u in (0, 1] never gives s itself and gives top at 1, so the start stays excluded and an
      // included end stays reachable.
      const double u = upper_fraction53(x);
      const double top = end == BoundKind::Included ? e : kMax;
      return top * u + s * (1.0 - u);
    }
    case BoundKind::Unbounded:
      if (end == BoundKind::Included) return sample_uniform_inclusive(rng, -kMax, e);
      if (end == BoundKind::Excluded) {
        if (e == std::numeric_limits<double>::infinity()) return empty_range();
        return sample_uniform_half_open(rng, -kMax, e);
      }
      // With no bound on either side the value is a 53-bit fraction in [0, 1), not a spread over
      // all doubles.
      return fraction53(rng.next());
  }
  return empty_range();
}

}  // namespace tarvolin
