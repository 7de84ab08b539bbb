// Lets long loops stop promptly when the user interrupts (Ctrl-C). Core code
// has no Python, so the Python layer installs the check when the module is
// imported. A loop over many items keeps an InterruptPoll and calls step()
// once per item; every kInterruptInterval steps that runs the check, and an
// error it answers (a captured KeyboardInterrupt, say) is returned for the
// loop to pass on. Walks that fail by throwing use step_or_throw().
#pragma once

#include <cstdint>
#include <utility>

#include "util/error.h"

namespace tarvolin {

inline constexpr std::uint32_t kInterruptInterval = 4096;

// Answers an error when the work must stop; must be cheap and never throw.
using InterruptCheck = Status (*)();

// Installs the check (nullptr: none). Set once, before any loop runs.
void install_interrupt_check(InterruptCheck check);

// Runs the installed check now; ok when none is installed.
Status check_interrupt();

// Carries the check's error through a walk that fails by throwing; the walk's
// caller catches it and returns `error`.
struct Interrupted {
  Error error;
};

class InterruptPoll {
 public:
  Status step() {
    if (++steps_ < kInterruptInterval) return Status();
    steps_ = 0;
    return check_interrupt();
  }
  void step_or_throw() {
    Status status = step();
    if (!status.ok()) throw Interrupted{std::move(status).error()};
  }

 private:
  std::uint32_t steps_ = 0;
};

}  // namespace tarvolin
