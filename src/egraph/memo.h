// The hash-consing table of an e-graph: node entry ids keyed by their nodes,
// which live elsewhere (the table only stores ids and hashes).
//
// Open addressing with linear probing. Each slot keeps the key's hash, so a
// probe reads a node only when the hashes agree and growing never hashes a
// node again. The table is only ever searched, never listed, so its layout
// cannot reach any result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "egraph/language.h"
#include "util/error.h"

namespace tarvolin::egraph {

class NodeMemo {
 public:
  std::size_t size() const { return size_; }

  // The slot holding a key for which `same(entry)` holds, among those of
  // hash `hash`; nothing when none does.
  template <class Same>
  std::optional<std::size_t> find(std::uint64_t hash, Same&& same) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t h = fold(hash);
    for (std::size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.entry == kEmpty) return std::nullopt;
      if (slot.hash == h && same(slot.entry)) return i;
    }
  }
  Id entry_at(std::size_t slot) const { return slots_[slot].entry; }

  // Adds a key that the table does not hold.
  void insert(std::uint64_t hash, Id entry) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    place(Slot{fold(hash), entry});
    ++size_;
  }

  // Removes the key in `slot` (as found by `find`), moving later keys of the
  // same probe run back so that no probe stops short of them.
  void erase_at(std::size_t slot) {
    std::size_t hole = slot;
    for (std::size_t i = (hole + 1) & mask_; slots_[i].entry != kEmpty; i = (i + 1) & mask_) {
      const std::size_t home = slots_[i].hash & mask_;
      // The key in i stays unless the hole lies on its way from home to i.
      const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
      if (stays) continue;
      slots_[hole] = slots_[i];
      hole = i;
    }
    slots_[hole].entry = kEmpty;
    --size_;
  }

 private:
  static constexpr Id kEmpty = std::numeric_limits<Id>::max();
  struct Slot {
    std::uint32_t hash;
    Id entry = kEmpty;
  };

  static std::uint32_t fold(std::uint64_t hash) { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }

  void place(Slot slot) {
    std::size_t i = slot.hash & mask_;
    while (slots_[i].entry != kEmpty) i = (i + 1) & mask_;
    slots_[i] = slot;
  }

  void grow() {
    const std::size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
    // Home slots come from the 32 stored hash bits.
    if (capacity > (std::size_t{1} << 32)) throw InternalFault("node table is full");
    std::vector<Slot> old(capacity);
    old.swap(slots_);
    mask_ = capacity - 1;
    for (const Slot& slot : old) {
      if (slot.entry != kEmpty) place(slot);
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tarvolin::egraph
