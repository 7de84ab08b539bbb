#include "util/interrupt.h"

#include <atomic>

namespace tarvolin {

namespace {
std::atomic<InterruptCheck> installed{nullptr};
}  // namespace

void install_interrupt_check(InterruptCheck check) {
  installed.store(check, std::memory_order_release);
}

Status check_interrupt() {
  InterruptCheck check = installed.load(std::memory_order_acquire);
  return check != nullptr ? check() : Status();
}

}  // namespace tarvolin
