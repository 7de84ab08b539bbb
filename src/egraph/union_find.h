// Union-find over e-class ids.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "egraph/language.h"

namespace tarvolin::egraph {

class UnionFind {
 public:
  Id make_set();
  std::size_t size() const { return parents_.size(); }

  Id find(Id id) const {
    if (id >= parents_.size()) unknown_id();
    while (parents_[id] != id) id = parents_[id];
    return id;
  }
  // As find, halving the path on the way.
  Id find_mut(Id id) {
    if (id >= parents_.size()) unknown_id();
    while (parents_[id] != id) {
      parents_[id] = parents_[parents_[id]];
      id = parents_[id];
    }
    return id;
  }

  // Joins two distinct roots and returns {root, absorbed}. The root is the one
  // with the larger tree, on a tie the smaller id, so the outcome depends only
  // on the sequence of unions.
  std::pair<Id, Id> unite_roots(Id a, Id b);

 private:
  [[noreturn]] static void unknown_id();

  std::vector<Id> parents_;
  std::vector<std::uint32_t> sizes_;
};

}  // namespace tarvolin::egraph
