#include "util/depth.h"

#include <pthread.h>

namespace tarvolin {

namespace {

// Room left below the floor for the deepest stretch of work between two
// guards (printing a node, a Python callback of a replacement).
constexpr std::uintptr_t kStackMargin = 256 * 1024;

std::uintptr_t compute_stack_floor() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!known || low == nullptr) return 0;
  const auto base = reinterpret_cast<std::uintptr_t>(low);
  // A stack smaller than twice the margin keeps half of itself free instead.
  const std::uintptr_t margin = size / 2 < kStackMargin ? size / 2 : kStackMargin;
  return base + margin;
}

}  // namespace

std::uintptr_t stack_floor() {
  static thread_local const std::uintptr_t floor = compute_stack_floor();
  return floor;
}

}  // namespace tarvolin
