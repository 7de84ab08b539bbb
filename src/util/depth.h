// Guards recursive walks over trees against C stack exhaustion: past the
// limit a walk throws DepthLimitError, which the Python boundary raises as
// RecursionError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "util/interrupt.h"

namespace tarvolin {

// Counted in guard units; one level of an expression tree costs two or three.
inline constexpr std::size_t kMaxWalkDepth = 6000;

struct DepthLimitError : std::runtime_error {
  DepthLimitError()
      : std::runtime_error("expression is nested too deeply to be processed") {}
};

// The zone at the low end of this thread's stack that a walk must not enter: a
// margin kept free for the work between two guards. Threads started with a small
// stack reach it before the unit limit. Empty where the stack's extent is unknown.
struct StackReserve {
  std::uintptr_t low = 0;
  std::uintptr_t floor = 0;
  bool contains(std::uintptr_t address) const { return address >= low && address < floor; }
};
const StackReserve& stack_reserve();

// Every guarded level is also a step of the thread's interrupt poll, so every
// recursive walk (copies, comparisons, printing, analyses) stops on Ctrl-C:
// the check's error is thrown as Interrupted, which the boundary raises.
class DepthGuard {
 public:
  DepthGuard() : DepthGuard(1) {}
  // A walk whose frames are heavier charges several units per level.
  explicit DepthGuard(std::size_t units) : units_(units) {
    if (units_ > kMaxWalkDepth - depth_ ||
        stack_reserve().contains(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)))) {
      throw DepthLimitError();
    }
    poll_.step_or_throw();
    depth_ += units_;
  }
  ~DepthGuard() { depth_ -= units_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

  static std::size_t current() { return depth_; }

 private:
  std::size_t units_;
  static inline thread_local std::size_t depth_ = 0;
  static inline thread_local InterruptPoll poll_;
};

}  // namespace tarvolin
