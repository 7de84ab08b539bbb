// Jagged arrays: a tree of lists whose leaves are 64-bit floats and whose lists
// may differ in length, and the value pairing a tree with its number of levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "interpreter/dense_array.h"
#include "util/depth.h"
#include "util/error.h"

namespace tarvolin {

struct NestedVec {
  using List = std::vector<NestedVec>;
  // Index 0: Leaf, 1: Node.
  std::variant<double, List> v;

  NestedVec() : v(0.0) {}
  static NestedVec leaf(double value) { NestedVec n; n.v = value; return n; }
  static NestedVec node(List children) { NestedVec n; n.v = std::move(children); return n; }

  bool is_leaf() const { return v.index() == 0; }
  double leaf_value() const { return std::get<0>(v); }
  const List& children() const { return std::get<1>(v); }
  List& children() { return std::get<1>(v); }

  // Equal shapes and leaves equal under `==` (NaN equals nothing).
  static bool eq(const NestedVec& a, const NestedVec& b);
  // The same with NaN equal to NaN; `hash` agrees with it (-0.0 hashes as 0.0).
  static bool eq_total(const NestedVec& a, const NestedVec& b);
  static std::size_t hash(const NestedVec& n);
};

// The number of list levels above the leaves, or nothing when the lists
// disagree. Empty lists among non-empty siblings are skipped; a list of only
// empty lists has depth 2.
std::optional<std::uint64_t> nested_depth(const NestedVec& node);

// The shape of the tree when it is rectangular (every list non-empty, siblings
// of one shape), else nothing. A leaf has the empty shape.
std::optional<std::vector<std::uint64_t>> nested_dense_shape(const NestedVec& node);

// The tree as a dense array when it is rectangular.
std::optional<DenseArray> nested_to_dense_array(const NestedVec& node);

// "Leaf(1.0)", "Node([Leaf(1.0), Node([])])".
std::string debug_text(const NestedVec& node);

// Writes a tree: a leaf as `leaf(x)`, a list as `open`, its children separated
// by `separator`, `close`.
template <class Leaf>
void write_nested(const NestedVec& node, std::string& out, const char* open,
                  const char* separator, const char* close, Leaf leaf) {
  DepthGuard guard;
  if (node.is_leaf()) {
    out += leaf(node.leaf_value());
    return;
  }
  out += open;
  bool first = true;
  for (const NestedVec& child : node.children()) {
    if (!first) out += separator;
    first = false;
    write_nested(child, out, open, separator, close, leaf);
  }
  out += close;
}

struct JaggedArray {
  NestedVec data;
  std::uint64_t dim = 0;

  // The value of a tree with its depth; InterpreterError "Depth cannot
  // determined in JaggedArray" when it has none.
  static Result<JaggedArray> from_nested(NestedVec data);

  // The number at exactly `dim` indices, or nothing.
  std::optional<double> get(std::span<const std::uint64_t> index) const;
  // The length of the list at fewer than `dim` indices, or nothing.
  std::optional<std::uint64_t> size_at(std::span<const std::uint64_t> index) const;
};

// The node at the indices, walking down from `root`; nothing when a step
// leaves the tree.
const NestedVec* nested_at(const NestedVec& root, std::span<const std::uint64_t> index);

// "JaggedArray { data: Node([...]), dim: 2 }".
std::string debug_text(const JaggedArray& array);

}  // namespace tarvolin
