// Long loops in core code ask, every few thousand steps, whether the caller
// wants them to stop (the Python glue answers with a pending Ctrl-C). A poll
// runs the check it is given, or else the process-wide one the module
// installs; without either it never stops a loop. Walks that fail by throwing
// use step_or_throw(); the boundary raises the error an Interrupted carries.
#pragma once

#include <cstddef>
#include <utility>

#include "util/error.h"

namespace tarvolin {

using InterruptCheck = Status (*)();

// Installs the process-wide check (null removes it).
void set_interrupt_check(InterruptCheck check);
// Runs the process-wide check now. Its error (whatever the handler raised)
// is marked fatal: it ends the call, never a reason to try another road.
Status check_interrupt();
// The same for a given check.
Status run_interrupt_check(InterruptCheck check);

// The check's error thrown through a walk that fails by throwing.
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
    return check_ != nullptr ? run_interrupt_check(check_) : check_interrupt();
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
