// Long loops in core code ask, every few thousand steps, whether the caller
// wants them to stop (the Python glue answers with a pending Ctrl-C). A poll
// runs the check it is given, or else the process-wide one the module
// installs; without either it never stops a loop.
#pragma once

#include <cstddef>

#include "util/error.h"

namespace tarvolin {

using InterruptCheck = Status (*)();

// Installs the process-wide check (null removes it).
void set_interrupt_check(InterruptCheck check);
// Runs the process-wide check now.
Status check_interrupt();

class InterruptPoll {
 public:
  using Check = InterruptCheck;
  static constexpr std::size_t kStride = 4096;

  InterruptPoll() = default;
  explicit InterruptPoll(Check check) : check_(check) {}

  // One step of a loop; every kStride steps the check runs and its error ends the loop.
  Status step() {
    if (++count_ % kStride != 0) return Status();
    return check_ != nullptr ? check_() : check_interrupt();
  }

 private:
  Check check_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace tarvolin
