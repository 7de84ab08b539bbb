// Insertion-ordered containers with hash lookup. Members keep the place of
// their first insertion; replacing a value keeps its place; removing a member
// moves the last member into the freed place. Iteration is by position only,
// so the hash order never reaches a result.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvolin::dataset {

// is_transparent lets index_.find take a std::string_view or string literal without building a
// std::string first; it works together with std::equal_to<> in KeyTraits<std::string>.
struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class K>
struct KeyTraits {
  using Hash = std::hash<K>;
  using Equal = std::equal_to<K>;
};
template <>
struct KeyTraits<std::string> {
  using Hash = StringHash;
  using Equal = std::equal_to<>;
};

// Invariant: index_ maps each key to its current position in members_, that is index_[members_[p]]
// == p for every p.
template <class K>
class OrderedSet {
 public:
  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  const std::vector<K>& members() const { return members_; }
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }
  const K& operator[](std::size_t i) const { return members_[i]; }

  // Returns the current place, which a later remove can change for the member that was last.
  template <class Q>
  std::optional<std::size_t> position(const Q& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  template <class Q>
  bool contains(const Q& key) const { return index_.find(key) != index_.end(); }

  // True when the key was not a member.
  bool insert(const K& key) {
    // The stored position is members_.size() before the push, which is the new member's place; a
    // key already present leaves both containers as they were.
    auto [it, added] = index_.try_emplace(key, members_.size());
    if (added) members_.push_back(key);
    return added;
  }
  // Swap removal; true when the key was a member.
  template <class Q>
  bool remove(const Q& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    // With members a, b, c, removing a moves c into place 0 and updates its index entry, giving c,
    // b. When the removed key is last, nothing moves.
    std::size_t at = it->second;
    index_.erase(it);
    if (at + 1 != members_.size()) {
      members_[at] = std::move(members_.back());
      // The moved key's index entry is looked up again, because erasing the removed key may have
      // invalidated other iterators.
      index_.find(members_[at])->second = at;
    }
    members_.pop_back();
    return true;
  }
  void reserve(std::size_t n) {
    members_.reserve(n);
    index_.reserve(n);
  }

 private:
  std::vector<K> members_;
  std::unordered_map<K, std::size_t, typename KeyTraits<K>::Hash, typename KeyTraits<K>::Equal>
      index_;
};

// The same scheme over key/value pairs, with no removal. Pointers returned by find point into
// entries_ and can be invalidated when set adds a new key and the vector grows.
template <class K, class V>
class OrderedMap {
 public:
  using Entry = std::pair<K, V>;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  template <class Q>
  const V* find(const Q& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  template <class Q>
  V* find(const Q& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  template <class Q>
  bool contains(const Q& key) const { return index_.find(key) != index_.end(); }
  template <class Q>
  std::optional<std::size_t> position(const Q& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  // The value at a position; the key stays.
  V& value_at(std::size_t i) { return entries_[i].second; }

  // Inserts or replaces; a replaced value keeps its place.
  V& set(const K& key, V value) {
    // A new key's position is entries_.size() before the emplace. An existing key gets its value
    // replaced in place.
    auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added) return entries_.emplace_back(key, std::move(value)).second;
    return entries_[it->second].second = std::move(value);
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<K, std::size_t, typename KeyTraits<K>::Hash, typename KeyTraits<K>::Equal>
      index_;
};

// The same for small dense numbers (ids handed out from 0): the index is a
// vector by id instead of a hash map.
template <class Id>
class DenseIdIndex {
 public:
  // This value in a slot means the id is absent.
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
  // Ids past the end of the vector count as absent, and the lookup does not grow it.
  std::size_t find(Id id) const { return id < slots_.size() ? slots_[id] : kAbsent; }
  void set(Id id, std::size_t position) {
    // Grows to id + 1 slots filled with kAbsent, so memory follows the largest id, not the count:
    // set(1000, 0) makes 1001 slots.
    if (id >= slots_.size()) slots_.resize(static_cast<std::size_t>(id) + 1, kAbsent);
    slots_[id] = position;
  }
  // Expects an id below the slot count; OrderedIdSet::remove calls it only after find has found
  // the id.
  void erase(Id id) { slots_[id] = kAbsent; }

 private:
  std::vector<std::size_t> slots_;
};

template <class Id>
class OrderedIdSet {
 public:
  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  const std::vector<Id>& members() const { return members_; }
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }
  Id operator[](std::size_t i) const { return members_[i]; }

  std::optional<std::size_t> position(Id id) const {
    std::size_t at = index_.find(id);
    if (at == DenseIdIndex<Id>::kAbsent) return std::nullopt;
    return at;
  }
  bool contains(Id id) const { return index_.find(id) != DenseIdIndex<Id>::kAbsent; }
  bool insert(Id id) {
    if (contains(id)) return false;
    index_.set(id, members_.size());
    members_.push_back(id);
    return true;
  }
  // Swap removal as in OrderedSet: the last member moves into the freed place and its slot is set
  // to that place.
  bool remove(Id id) {
    std::size_t at = index_.find(id);
    if (at == DenseIdIndex<Id>::kAbsent) return false;
    index_.erase(id);
    if (at + 1 != members_.size()) {
      members_[at] = members_.back();
      index_.set(members_[at], at);
    }
    members_.pop_back();
    return true;
  }

 private:
  std::vector<Id> members_;
  DenseIdIndex<Id> index_;
};

template <class Id, class V>
class OrderedIdMap {
 public:
  using Entry = std::pair<Id, V>;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  const V* find(Id id) const {
    std::size_t at = index_.find(id);
    return at == DenseIdIndex<Id>::kAbsent ? nullptr : &entries_[at].second;
  }
  bool contains(Id id) const { return index_.find(id) != DenseIdIndex<Id>::kAbsent; }
  V& set(Id id, V value) {
    std::size_t at = index_.find(id);
    if (at != DenseIdIndex<Id>::kAbsent) return entries_[at].second = std::move(value);
    index_.set(id, entries_.size());
    return entries_.emplace_back(id, std::move(value)).second;
  }

 private:
  std::vector<Entry> entries_;
  DenseIdIndex<Id> index_;
};

}  // namespace tarvolin::dataset
