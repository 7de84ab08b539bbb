#include "util/depth.h"

#include <pthread.h>

#include "util/sanitizer.h"

namespace tarvolin {

namespace {

// Room kept free for the deepest stretch of work between two guards (printing
// a node, a Python callback of a replacement), and the share of a small stack
// kept free instead. Frames instrumented by AddressSanitizer are several times
// larger, so such a build keeps more.
constexpr std::uintptr_t kStackMargin = kAddressSanitized ? 1024 * 1024 : 256 * 1024;
constexpr std::size_t kSmallStackKeptEighths = kAddressSanitized ? 7 : 4;

StackReserve compute_stack_reserve() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return {};
  void* low = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!known || low == nullptr) return {};
  const auto base = reinterpret_cast<std::uintptr_t>(low);
  // A small stack keeps a share of itself free instead (half, in a plain build).
  const std::uintptr_t share = size / 8 * kSmallStackKeptEighths;
  const std::uintptr_t margin = share < kStackMargin ? share : kStackMargin;
  // Code running on a stack of its own (a coroutine's, say) lies outside this
  // zone and is limited by the unit count alone.
  return {base, base + margin};
}

}  // namespace

const StackReserve& stack_reserve() {
  static thread_local const StackReserve reserve = compute_stack_reserve();
  return reserve;
}

}  // namespace tarvolin
