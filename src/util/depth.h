// Guards recursive walks over trees against C stack exhaustion: past the
// limit a walk throws DepthLimitError, which the Python boundary raises as
// RecursionError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tarvolin {

// Counted in guard units; one level of an expression tree costs two or three.
inline constexpr std::size_t kMaxWalkDepth = 6000;

struct DepthLimitError : std::runtime_error {
  DepthLimitError()
      : std::runtime_error("expression is nested too deeply to be processed") {}
};

// The lowest stack address a walk on this thread may reach, with a margin kept
// free for the work between two guards; 0 where the stack's extent is unknown.
// Threads started with a small stack reach it before the unit limit.
std::uintptr_t stack_floor();

class DepthGuard {
 public:
  DepthGuard() : DepthGuard(1) {}
  // A walk whose frames are heavier charges several units per level.
  explicit DepthGuard(std::size_t units) : units_(units) {
    if (units_ > kMaxWalkDepth - depth_ ||
        reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < stack_floor()) {
      throw DepthLimitError();
    }
    depth_ += units_;
  }
  ~DepthGuard() { depth_ -= units_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  static std::size_t current() { return depth_; }

 private:
  std::size_t units_;
  static inline thread_local std::size_t depth_ = 0;
};

}  // namespace tarvolin
