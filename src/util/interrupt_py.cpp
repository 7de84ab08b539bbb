// The module's process-wide interrupt check: the interpreter's pending
// signals, asked by a thread that holds the interpreter lock, or by one that
// has released it for a long computation (which takes it back briefly every
// AllowThreads::kTurn, so Ctrl-C still stops it and other threads run).
#include "python/errors.h"
#include "python/ref.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

Status signals_when_holding_the_lock() {
  if (thread_holds_gil()) return check_python_signals();
  if (AllowThreads* stretch = AllowThreads::active()) {
    return stretch->take_turn([] { return check_python_signals(); });
  }
  return Status();
}

struct InstallCheck {
  InstallCheck() { set_interrupt_check(&signals_when_holding_the_lock); }
} install_check;

}  // namespace
}  // namespace tarvolin::py
