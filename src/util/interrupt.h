// Long loops poll for a pending interrupt (Ctrl-C) every few thousand steps.
// The core knows nothing of Python: the module installs the check that asks
// the interpreter for pending signals; a loop may also be handed a check of
// its own. Without any, polling never fails.
#pragma once

#include <cstddef>

#include "util/error.h"

namespace tarvolin {

using InterruptCheck = Status (*)();

// Installs the process-wide check (null removes it).
void set_interrupt_check(InterruptCheck check);

// Runs the installed check now.
Status check_interrupt();

class InterruptPoll {
 public:
  using Check = InterruptCheck;
  static constexpr std::size_t kStride = 4096;

  // Polls the process-wide check.
  InterruptPoll() = default;
  // Polls the given check instead.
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
