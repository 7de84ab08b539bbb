// Long loops poll for a pending interrupt (Ctrl-C) every few thousand steps.
// The core knows nothing of Python: the module installs the check that asks
// the interpreter for pending signals; without one, polling never fails.
#pragma once

#include <cstdint>

#include "util/error.h"

namespace tarvolin {

using InterruptCheck = Status (*)();

// Installs the process-wide check (null removes it).
void set_interrupt_check(InterruptCheck check);

// Runs the installed check now.
Status check_interrupt();

// Counts loop steps and runs a check every kInterval of them: the one given,
// else the installed one.
class InterruptPoll {
 public:
  using Check = InterruptCheck;
  static constexpr std::uint32_t kInterval = 4096;

  InterruptPoll() = default;
  explicit InterruptPoll(Check check) : check_(check) {}

  Status step() {
    if (++count_ < kInterval) return Status();
    count_ = 0;
    return check_ != nullptr ? check_() : check_interrupt();
  }

 private:
  Check check_ = nullptr;
  std::uint32_t count_ = 0;
};

}  // namespace tarvolin
