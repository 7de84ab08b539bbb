/*
 * Keeps the process-wide check in an atomic pointer; running any check marks the error it returns
 * as fatal.
 */
#include "util/interrupt.h"

#include <atomic>

namespace tarvolin {
namespace {
std::atomic<InterruptCheck> installed_check{nullptr};
}  // namespace

void set_interrupt_check(InterruptCheck check) {
  // Release pairs with the acquire load below, so writes made before installing are visible to
  // whoever loads the check.
  installed_check.store(check, std::memory_order_release);
}

Status run_interrupt_check(InterruptCheck check) {
  Status status = check();
  if (!status.ok()) status.error().fatal = true;
  return status;
}

Status check_interrupt() {
  InterruptCheck check = installed_check.load(std::memory_order_acquire);
  return check != nullptr ? run_interrupt_check(check) : Status();
}

}  // namespace tarvolin
