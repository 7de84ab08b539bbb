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

// Counts loop steps and runs the check every kInterval of them.
class InterruptPoll {
 public:
  static constexpr std::uint32_t kInterval = 4096;
  Status step() {
    if (++count_ < kInterval) return Status();
    count_ = 0;
    return check_interrupt();
  }

 private:
  std::uint32_t count_ = 0;
};

}  // namespace tarvolin
