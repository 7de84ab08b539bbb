// The interrupt check of the Python module: pending signals are handled by
// the interpreter, and a raised KeyboardInterrupt travels back as an error.
#include <Python.h>

#include "python/errors.h"
#include "python/ref.h"
#include "util/interrupt.h"

namespace tarvolin::py {
namespace {

// Only a thread that holds the interpreter lock may ask; others never fail.
Status python_signal_check() {
  if (!thread_holds_gil()) return Status();
  if (PyErr_CheckSignals() != 0) return capture_python_error();
  return Status();
}

struct InstallCheck {
  InstallCheck() { set_interrupt_check(&python_signal_check); }
} install_check;

}  // namespace
}  // namespace tarvolin::py
