// The per-object borrow flag: 0 free, n shared borrows, all bits set for the
// one exclusive borrow. A borrow that cannot be taken is refused at once;
// nothing waits. Python-free, so it is unit-tested on its own.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvolin::py {

class BorrowFlag {
 public:
  static constexpr std::uint64_t kFree = 0;
  static constexpr std::uint64_t kExclusive = ~std::uint64_t{0};

  BorrowFlag() = default;
  BorrowFlag(const BorrowFlag&) = delete;
  BorrowFlag& operator=(const BorrowFlag&) = delete;

  // Each acquire returns true when the borrow is refused.
  bool acquire_shared() {
    std::uint64_t v = word_.load(std::memory_order_relaxed);
    for (;;) {
      // Refused while exclusive; the count stops one short of the exclusive mark.
      if (v == kExclusive || v + 1 == kExclusive) return true;
      if (word_.compare_exchange_weak(v, v + 1, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
        return false;
      }
    }
  }
  void release_shared() { word_.fetch_sub(1, std::memory_order_release); }

  bool acquire_exclusive() {
    std::uint64_t expected = kFree;
    return !word_.compare_exchange_strong(expected, kExclusive, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }
  void release_exclusive() { word_.store(kFree, std::memory_order_release); }

  std::uint64_t load() const { return word_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> word_{kFree};
};

static_assert(sizeof(BorrowFlag) == 8, "the borrow flag is one 64-bit word");

}  // namespace tarvolin::py
