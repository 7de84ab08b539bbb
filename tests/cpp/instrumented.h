// Whether this test program is instrumented by AddressSanitizer. Such builds
// saturate many times slower, so tables whose cases repeat the same
// saturation work run a share of their cases there; the plain build runs all.
#pragma once

namespace tarvolin::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kInstrumented = true;
#else
inline constexpr bool kInstrumented = false;
#endif
#else
inline constexpr bool kInstrumented = false;
#endif

}  // namespace tarvolin::testing
