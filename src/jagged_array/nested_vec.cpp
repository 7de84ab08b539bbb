/*
 * Recursive walks over NestedVec trees: plain and NaN-tolerant equality, hashing, depth
 * measurement, detection of a rectangular shape and flattening into a DenseArray, debug text, and
 * indexed lookup. JaggedArray pairs a tree with the depth found by nested_depth, and its get and
 * size_at descend through nested_at after checking the index length against that depth.
 * nested_to_dense_array first needs nested_dense_shape to succeed; only then does leaves_into
 * flatten the tree. Each recursive helper opens a DepthGuard on every level it enters.
 */
#include "jagged_array/nested_vec.h"

#include <utility>

#include "print/number_text.h"
#include "util/depth.h"
#include "util/hash.h"

namespace tarvolin {
namespace {

// `leaf_eq` decides only leaf equality, so eq and eq_total share one walk over the shapes; a leaf
// never equals a list, and lists must match in length and then child by child.
template <class LeafEq>
bool nested_equal(const NestedVec& a, const NestedVec& b, LeafEq leaf_eq) {
  DepthGuard guard;
  if (a.is_leaf() || b.is_leaf()) {
    return a.is_leaf() && b.is_leaf() && leaf_eq(a.leaf_value(), b.leaf_value());
  }
  const auto& x = a.children();
  const auto& y = b.children();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!nested_equal(x[i], y[i], leaf_eq)) return false;
  }
  return true;
}

// A tag of 0 marks a leaf; a tag of 1 plus the child count marks a list. So [[a],[b]] mixes
// 1,2,1,1,a,1,1,b while [[a,b]] mixes 1,1,1,2,a,b, and the two hash differently.
std::uint64_t hash_into(std::uint64_t state, const NestedVec& n) {
  DepthGuard guard;
  if (n.is_leaf()) return hash_mix(hash_mix(state, 0), hash_float_total(n.leaf_value()));
  state = hash_mix(hash_mix(state, 1), n.children().size());
  for (const NestedVec& child : n.children()) state = hash_into(state, child);
  return state;
}

// Whether the subtree at `level` matches `shape` from that level down.
bool shape_matches(const NestedVec& node, const std::vector<std::uint64_t>& shape,
                   std::size_t level) {
  DepthGuard guard;
  // A leaf is accepted only where the shape runs out, so a leaf found above the last level fails.
  if (node.is_leaf()) return level == shape.size();
  const auto& children = node.children();
  if (level >= shape.size() || shape[level] != children.size()) return false;
  for (const NestedVec& child : children) {
    if (!shape_matches(child, shape, level + 1)) return false;
  }
  return true;
}

// Leaves are appended depth first and left to right, which is row-major order for a rectangular
// tree.
void leaves_into(const NestedVec& node, std::vector<double>& out) {
  DepthGuard guard;
  if (node.is_leaf()) {
    out.push_back(node.leaf_value());
    return;
  }
  for (const NestedVec& child : node.children()) leaves_into(child, out);
}

}  // namespace

bool NestedVec::eq(const NestedVec& a, const NestedVec& b) {
  return nested_equal(a, b, [](double x, double y) { return x == y; });
}

bool NestedVec::eq_total(const NestedVec& a, const NestedVec& b) {
  // `x != x` holds only for NaN.
  return nested_equal(a, b, [](double x, double y) { return x == y || (x != x && y != y); });
}

std::size_t NestedVec::hash(const NestedVec& n) { return hash_into(0, n); }

// For [[1,2],[],[3]] the children give depths 1, skipped, 1, so the result is 2. For [[],[]] every
// child is skipped, giving 2, and [] gives 1. For [1,[2]] the depths 0 and 1 disagree, giving
// nothing.
std::optional<std::uint64_t> nested_depth(const NestedVec& node) {
  DepthGuard guard;
  if (node.is_leaf()) return 0;
  const auto& children = node.children();
  if (children.empty()) return 1;
  std::optional<std::uint64_t> common;
  for (const NestedVec& child : children) {
    if (!child.is_leaf() && child.children().empty()) continue;
    std::optional<std::uint64_t> depth = nested_depth(child);
    if (!depth || (common && *common != *depth)) return std::nullopt;
    common = depth;
  }
  // No counted child means every child was an empty list.
  if (!common) return 2;
  return *common + 1;
}

std::optional<std::vector<std::uint64_t>> nested_dense_shape(const NestedVec& node) {
  std::vector<std::uint64_t> shape;
  // The leftmost path fixes the shape; every other path must match it.
  const NestedVec* cursor = &node;
  while (!cursor->is_leaf()) {
    // An empty list anywhere on the leftmost path means there is no dense shape.
    if (cursor->children().empty()) return std::nullopt;
    shape.push_back(cursor->children().size());
    cursor = &cursor->children().front();
  }
  // For [[1,2],[3]] the leftmost path gives {2,2}, and the second child's length of 1 fails the
  // match.
  if (!shape_matches(node, shape, 0)) return std::nullopt;
  return shape;
}

std::optional<DenseArray> nested_to_dense_array(const NestedVec& node) {
  std::optional<std::vector<std::uint64_t>> shape = nested_dense_shape(node);
  if (!shape) return std::nullopt;
  std::vector<double> data;
  // A matched shape means leaves_into appends exactly the product of the shape.
  data.reserve(*checked_shape_size(*shape));
  leaves_into(node, data);
  return DenseArray(std::move(*shape), std::move(data));
}

std::string debug_text(const NestedVec& node) {
  std::string out;
  write_nested(node, out, "Node([", ", ", "])",
               [](double x) { return "Leaf(" + float_debug_text(x) + ")"; });
  return out;
}

Result<JaggedArray> JaggedArray::from_nested(NestedVec data) {
  std::optional<std::uint64_t> depth = nested_depth(data);
  if (!depth) return Error::interpreter("Depth cannot determined in JaggedArray");
  return JaggedArray{std::move(data), *depth};
}

const NestedVec* nested_at(const NestedVec& root, std::span<const std::uint64_t> index) {
  const NestedVec* node = &root;
  for (std::uint64_t i : index) {
    if (node->is_leaf() || i >= node->children().size()) return nullptr;
    node = &node->children()[i];
  }
  return node;
}

std::optional<double> JaggedArray::get(std::span<const std::uint64_t> index) const {
  // With dim 2 and data [[1,2],[],[3]], {2,0} gives 3, while {1,0} gives nothing because it steps
  // out of the empty list.
  if (index.size() != dim) return std::nullopt;
  const NestedVec* node = nested_at(data, index);
  if (node == nullptr || !node->is_leaf()) return std::nullopt;
  return node->leaf_value();
}

std::optional<std::uint64_t> JaggedArray::size_at(std::span<const std::uint64_t> index) const {
  // On the same data, {} gives 3, {0} gives 2 and {1} gives 0.
  if (index.size() >= dim) return std::nullopt;
  const NestedVec* node = nested_at(data, index);
  if (node == nullptr || node->is_leaf()) return std::nullopt;
  return node->children().size();
}

std::string debug_text(const JaggedArray& array) {
  return "JaggedArray { data: " + debug_text(array.data) + ", dim: " + uint_text(array.dim) + " }";
}

}  // namespace tarvolin
