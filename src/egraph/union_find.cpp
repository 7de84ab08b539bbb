/*
 * Grows the parent and size arrays together, one new root per make_set, and joins roots by tree
 * size. unite_roots expects two distinct current roots, as find returns them. Only the surviving
 * root's size is updated.
 */
#include "egraph/union_find.h"

#include <limits>

#include "util/error.h"

namespace tarvolin::egraph {

Id UnionFind::make_set() {
  if (parents_.size() >= std::numeric_limits<Id>::max()) throw InternalFault("e-class ids exhausted");
  const auto id = static_cast<Id>(parents_.size());
  parents_.push_back(id);
  sizes_.push_back(1);
  return id;
}

void UnionFind::unknown_id() { throw InternalFault("unknown e-class id"); }

std::pair<Id, Id> UnionFind::unite_roots(Id a, Id b) {
  const bool a_wins = sizes_[a] > sizes_[b] || (sizes_[a] == sizes_[b] && a < b);
  const Id root = a_wins ? a : b;
  const Id absorbed = a_wins ? b : a;
  parents_[absorbed] = root;
  sizes_[root] += sizes_[absorbed];  // at most the number of ids, which fits
  return {root, absorbed};
}

}  // namespace tarvolin::egraph
