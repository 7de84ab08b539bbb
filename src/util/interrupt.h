// Lets long loops stop promptly when the user interrupts (Ctrl-C). Core code
// has no Python: the Python layer installs its check when the module is
// imported (install_interrupt_check), and a loop over many items keeps an
// InterruptPoll and calls step() once per item. Every kStride steps that runs
// the poll's check (the one given to it, else the installed one), and an
// error it answers (a captured KeyboardInterrupt, say) is returned for the
// loop to pass on. Walks that fail by throwing use step_or_throw().
#pragma once

#include <cstddef>
#include <utility>

#include "util/error.h"

namespace tarvolin {

// Answers an error when the work must stop; must be cheap and never throw.
using InterruptCheck = Status (*)();

// Installs the check of every poll made without one (nullptr: none). Set
// once, before any loop runs.
void install_interrupt_check(InterruptCheck check);

// Runs the installed check now; ok when none is installed.
Status check_interrupt();

// Carries the check's error through a walk that fails by throwing; the
// boundary catches it and raises `error`.
struct Interrupted {
  Error error;
};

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
  void step_or_throw() {
    Status status = step();
    if (!status.ok()) throw Interrupted{std::move(status).error()};
  }

 private:
  Check check_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace tarvolin
