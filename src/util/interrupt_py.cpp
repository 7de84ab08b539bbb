// The module's process-wide interrupt check: the interpreter's pending
// signals, asked only by a thread that holds the interpreter lock.
#include "python/errors.h"
#include "python/ref.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

Status signals_when_holding_the_lock() {
  if (!thread_holds_gil()) return Status();
  return check_python_signals();
}

struct InstallCheck {
  InstallCheck() { set_interrupt_check(&signals_when_holding_the_lock); }
} install_check;

}  // namespace
}  // namespace tarvolin::py
