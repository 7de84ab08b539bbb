// Long loops in core code ask, every few thousand steps, whether the caller
// wants them to stop (the Python glue answers with a pending Ctrl-C).
#pragma once

#include <cstddef>

#include "util/error.h"

namespace tarvolin {

class InterruptPoll {
 public:
  using Check = Status (*)();
  static constexpr std::size_t kStride = 4096;

  InterruptPoll() = default;
  explicit InterruptPoll(Check check) : check_(check) {}

  // One step of a loop; every kStride steps the check runs and its error ends the loop.
  Status step() {
    if (check_ == nullptr || ++count_ % kStride != 0) return Status();
    return check_();
  }

 private:
  Check check_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace tarvolin
