// What the engine requires of a node language.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::egraph {

// An e-class id. Ids are handed out in order from 0 and are never reused; a
// union leaves both ids valid, one of them canonical.
using Id = std::uint32_t;

// A node language: one node is a kind, a payload and the ids of its children.
//
//  - `kind()`: the number that tells node kinds apart;
//  - `children()`: the child ids as one contiguous sequence; the engine
//    rewrites them in place with their canonical ids;
//  - `matches(other)`: whether two nodes are the same operator, children left
//    out (the kind, the payload of a leaf, the length of a variadic node);
//  - `==` and `hash()`: equal nodes (children included) are stored once, so
//    they must agree; `hash()` must be fixed (see hash.h);
//  - a total order (`<`) that compares the kind first, by ascending `kind()`:
//    the nodes of a class are kept sorted by it, and the nodes of one kind
//    form one run.
template <class L>
concept Language = std::copyable<L> && std::totally_ordered<L> &&
                   requires(L& node, const L& cnode) {
                     { cnode.kind() } -> std::convertible_to<std::uint32_t>;
                     { node.children() } -> std::same_as<std::span<Id>>;
                     { cnode.children() } -> std::same_as<std::span<const Id>>;
                     { cnode.matches(cnode) } -> std::same_as<bool>;
                     { cnode.hash() } -> std::same_as<std::uint64_t>;
                   };

// A language with a text form, for pattern texts and dumps: `from_op` makes
// the node of an operator token with the given children (nothing when the
// token or the child count is not one of the language's), `op_text` gives
// the token back.
template <class L>
concept TextLanguage = Language<L> && requires(const L& node, std::string_view op,
                                               std::vector<Id> children) {
  { L::from_op(op, std::move(children)) } -> std::same_as<std::optional<L>>;
  { node.op_text() } -> std::convertible_to<std::string>;
};

// A node with every child id replaced by `map(id)`.
template <Language L, class Map>
L map_children(L node, Map&& map) {
  for (Id& child : node.children()) child = map(child);
  return node;
}

}  // namespace tarvolin::egraph
