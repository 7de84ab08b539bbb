// Guards recursive walks over trees against C stack exhaustion: past the
// limit a walk throws DepthLimitError, which the Python boundary raises as
// RecursionError.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace tarvolin {

// Counted in guard units; one level of an expression tree costs two or three.
inline constexpr std::size_t kMaxWalkDepth = 6000;

struct DepthLimitError : std::runtime_error {
  DepthLimitError()
      : std::runtime_error("expression is nested too deeply to be processed") {}
};

class DepthGuard {
 public:
  DepthGuard() {
    if (++depth_ > kMaxWalkDepth) {
      --depth_;
      throw DepthLimitError();
    }
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  static std::size_t current() { return depth_; }

 private:
  static inline thread_local std::size_t depth_ = 0;
};

}  // namespace tarvolin
