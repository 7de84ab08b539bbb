// The e-graph: hash-consed nodes grouped into e-classes, a union-find over
// class ids and an analysis whose data every class carries.
//
// Adding nodes and uniting classes leaves the graph dirty: congruence (equal
// nodes in one class), sorted node lists and the analysis fixed point are only
// restored by rebuild(). Searches need a rebuilt graph.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "egraph/language.h"
#include "egraph/memo.h"
#include "egraph/union_find.h"
#include "util/error.h"

namespace tarvolin::egraph {

template <Language L, class A>
class EGraph;

struct MergeResult {
  bool a_changed = false;  // the surviving data differs from what it was
  bool b_changed = false;  // the surviving data differs from the absorbed data
};

// The analysis contract. An analysis A has a type A::Data and
//
//  - `Data make(const EGraph&, const L& node)`: the data of a class that holds
//    only `node`, whose children are canonical. It may read the data and the
//    nodes of the child classes; it must not change the graph. A node is made
//    again only when a child's data changes, so what make reads of a child's
//    nodes must show in that child's data too (the invariant check finds
//    data that is no longer a fixed point).
//  - `MergeResult merge(Data& a, Data b)`: joins `b` into `a`, where `a`
//    belongs to the class that survives a union (or is a class's data and `b`
//    the data made again for one of its nodes). The join must not depend on
//    the order in which a class's nodes are joined (commutative, associative,
//    idempotent), and the flags must be exact: the engine recomputes the data
//    of the parents of a class only when a flag says its data changed.
//  - optionally `void modify(EGraph&, Id)`: called after a class was created
//    or its data changed. It may add nodes and unite classes, and must reach
//    a fixed point: called again on unchanged data it changes nothing.
//  - optionally `std::string describe(const Data&)`, used by dumps.
struct NoAnalysis {
  struct Data {
    friend bool operator==(const Data&, const Data&) = default;
  };
  template <class Graph, class Node>
  Data make(const Graph&, const Node&) const {
    return {};
  }
  MergeResult merge(Data&, Data) const { return {}; }
};

template <Language L, class Data>
struct EClass {
  Id id;
  // Sorted by the language's order and free of duplicates after a rebuild.
  std::vector<L> nodes;
  Data data;
  // The node entries that have this class as a child (engine bookkeeping).
  std::vector<Id> parents;

  // The run of nodes of one kind (the class must be rebuilt).
  std::span<const L> nodes_of_kind(std::uint32_t kind) const {
    const auto run = std::ranges::equal_range(nodes, kind, {}, [](const L& node) {
      return static_cast<std::uint32_t>(node.kind());
    });
    return {run.begin(), run.end()};
  }
};

template <Language L, class A = NoAnalysis>
class EGraph {
 public:
  using Language = L;
  using Analysis = A;
  using Data = typename A::Data;
  using Class = EClass<L, Data>;

  explicit EGraph(A analysis = A{})
      : analysis_(std::move(analysis)),
        entries_(std::make_unique<std::vector<L>>()) {}

  A& analysis() { return analysis_; }
  const A& analysis() const { return analysis_; }

  // Adds a node (its children mapped to their canonical ids) and returns the
  // canonical id of its class; a node already present gives its class.
  Id add(L node) {
    canonicalize(node);
    const std::uint64_t hash = node.hash();
    if (auto found = memo_find(node, hash)) return uf_.find_mut(*found);
    return insert_new(std::move(node), hash);
  }
  // As add, for a node the caller keeps and reuses: its children are made
  // canonical in place, and it is copied only when it is new.
  Id add_from(L& node) {
    canonicalize(node);
    const std::uint64_t hash = node.hash();
    if (auto found = memo_find(node, hash)) return uf_.find_mut(*found);
    return insert_new(L(node), hash);
  }

  // Adds a term record: nodes whose children are positions of earlier
  // entries, the root last. Returns the canonical id of the root's class.
  Id add_term(std::span<const L> record) {
    if (record.empty()) throw InternalFault("empty term record");
    std::vector<Id> ids;
    ids.reserve(record.size());
    for (const L& entry : record) {
      ids.push_back(add(map_children(entry, [&](Id position) {
        if (position >= ids.size()) throw InternalFault("term record refers to a later entry");
        return ids[position];
      })));
    }
    return uf_.find_mut(ids.back());
  }

  // The class of a node or term record already present, without adding.
  std::optional<Id> lookup(L node) const {
    for (Id& child : node.children()) child = uf_.find(child);
    const auto found = memo_find(node, node.hash());
    if (!found) return std::nullopt;
    return uf_.find(*found);
  }
  std::optional<Id> lookup_term(std::span<const L> record) const {
    if (record.empty()) return std::nullopt;
    std::vector<Id> ids;
    ids.reserve(record.size());
    for (const L& entry : record) {
      L node = entry;
      for (Id& child : node.children()) {
        if (child >= ids.size()) throw InternalFault("term record refers to a later entry");
        child = ids[child];
      }
      const auto id = lookup(std::move(node));
      if (!id) return std::nullopt;
      ids.push_back(*id);
    }
    return ids.back();
  }

  // Unites the classes of a and b; true when they were apart. The surviving
  // class keeps the analysis data merge gives it.
  bool unite(Id a, Id b) {
    a = uf_.find_mut(a);
    b = uf_.find_mut(b);
    if (a == b) return false;
    const auto [root, absorbed] = uf_.unite_roots(a, b);
    const std::unique_ptr<Class> owned = std::move(classes_[absorbed]);
    Class& gone = *owned;
    --live_classes_;
    ++version_;
    clean_ = false;
    pending_.insert(pending_.end(), gone.parents.begin(), gone.parents.end());
    touched_.push_back(root);
    Class& kept = *classes_[root];
    const MergeResult merged = analysis_.merge(kept.data, std::move(gone.data));
    if (merged.a_changed) {
      analysis_pending_.insert(analysis_pending_.end(), kept.parents.begin(), kept.parents.end());
    }
    if (merged.b_changed) {
      analysis_pending_.insert(analysis_pending_.end(), gone.parents.begin(), gone.parents.end());
    }
    append(kept.nodes, std::move(gone.nodes));
    append(kept.parents, std::move(gone.parents));
    modify(root);
    return true;
  }

  Id find(Id id) const { return uf_.find(id); }

  // The class of any id issued before.
  const Class& operator[](Id id) const { return *classes_[uf_.find(id)]; }

  // Restores congruence, the analysis fixed point and the sorted node lists.
  // With checking on, verifies every invariant afterwards.
  void rebuild() {
    process_pending();
    rebuild_classes();
    clean_ = true;
    if (checking_) check_invariants();
  }

  bool is_clean() const { return clean_; }
  // Distinct nodes stored.
  std::size_t total_size() const { return memo_.size(); }
  std::size_t number_of_classes() const { return live_classes_; }
  // Ids handed out so far, one per node ever added.
  std::size_t number_of_ids() const { return uf_.size(); }
  // Grows with every node added and every union that joined two classes.
  std::uint64_t version() const { return version_; }

  // The live classes in ascending id order. A plain iterator rather than a
  // views pipeline, which clang 14 cannot compile against libstdc++ 12.
  class ClassRange {
   public:
    using Slots = std::vector<std::unique_ptr<Class>>;
    class iterator {
     public:
      iterator(typename Slots::const_iterator at, typename Slots::const_iterator end)
          : at_(at), end_(end) {
        skip_empty();
      }
      const Class& operator*() const { return **at_; }
      iterator& operator++() {
        ++at_;
        skip_empty();
        return *this;
      }
      bool operator!=(const iterator& other) const { return at_ != other.at_; }

     private:
      void skip_empty() {
        while (at_ != end_ && *at_ == nullptr) ++at_;
      }
      typename Slots::const_iterator at_, end_;
    };
    explicit ClassRange(const Slots& slots) : slots_(slots) {}
    iterator begin() const { return iterator(slots_.begin(), slots_.end()); }
    iterator end() const { return iterator(slots_.end(), slots_.end()); }

   private:
    const Slots& slots_;
  };
  ClassRange classes() const { return ClassRange(classes_); }

  // False when the class of `id` holds no node of `kind` (rebuilt graph); a
  // true answer may still find none. One word per class, read before
  // scanning a class's nodes, keeps failing matches off the node lists.
  bool may_hold_kind(Id id, std::uint32_t kind) const {
    return (kind_bits_[uf_.find(id)] & kind_bit(kind)) != 0;
  }

  // The nodes of `kind` in the class of `id` (rebuilt graph): the same run as
  // the class's nodes_of_kind, found in the index of runs that the rebuild
  // made rather than by a search through the class's nodes.
  std::span<const L> nodes_of_kind(Id id, std::uint32_t kind) const {
    if (!clean_) throw InternalFault("reading node runs of an e-graph that is not rebuilt");
    const RunSlice slice = run_slices_[uf_.find(id)];
    for (std::uint32_t r = slice.first; r < slice.first + slice.count; ++r) {
      if (kind_runs_[r].kind == kind) return {kind_runs_[r].begin, kind_runs_[r].size};
    }
    return {};
  }

  // Ascending ids of the classes that hold a node of `kind` (rebuilt graph).
  const std::vector<Id>& classes_with_kind(std::uint32_t kind) const {
    static const std::vector<Id> kNone;
    const auto found = by_kind_.find(kind);
    return found == by_kind_.end() ? kNone : found->second;
  }

  // Checking runs the full invariant check after every rebuild; it is on in
  // debug builds.
  void set_checking(bool on) { checking_ = on; }
  bool checking() const { return checking_; }

  // The first broken invariant, or nothing.
  std::optional<std::string> find_invariant_violation() const;
  void check_invariants() const {
    if (auto violation = find_invariant_violation()) throw InternalFault("e-graph invariant: " + *violation);
  }

  // One line per class: its id, its nodes and (when the analysis describes
  // it) its data.
  std::string dump() const
    requires TextLanguage<L>;

 private:
  // The memo holds entry ids and looks them up by their nodes, so a node is
  // not stored a third time as a key.
  std::optional<std::size_t> memo_slot(const L& node, std::uint64_t hash) const {
    return memo_.find(hash, [&](Id entry) { return (*entries_)[entry] == node; });
  }
  // The entry the memo maps `node` to.
  std::optional<Id> memo_find(const L& node, std::uint64_t hash) const {
    const auto slot = memo_slot(node, hash);
    if (!slot) return std::nullopt;
    return memo_.entry_at(*slot);
  }
  // Whether the memo maps the node of `entry` to that entry.
  bool memo_keys(Id entry) const {
    const L& node = (*entries_)[entry];
    return memo_find(node, node.hash()) == entry;
  }

  static std::uint64_t kind_bit(std::uint32_t kind) { return std::uint64_t{1} << (kind % 64); }

  template <class T>
  static void append(std::vector<T>& to, std::vector<T>&& from) {
    if (to.size() < from.size()) std::swap(to, from);
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  }

  // Makes a class for a canonical node that the memo does not hold.
  Id insert_new(L node, std::uint64_t hash) {
    Data data = analysis_.make(std::as_const(*this), node);
    const Id id = uf_.make_set();
    for (Id child : node.children()) classes_[child]->parents.push_back(id);
    classes_.push_back(std::make_unique<Class>(Class{id, {node}, std::move(data), {}}));
    entries_->push_back(std::move(node));
    memo_.insert(hash, id);
    touched_.push_back(id);
    ++live_classes_;
    ++version_;
    clean_ = false;
    modify(id);
    return uf_.find_mut(id);
  }

  void canonicalize(L& node) {
    for (Id& child : node.children()) child = uf_.find_mut(child);
  }
  L canonical(const L& node) const {
    return map_children(node, [this](Id child) { return uf_.find(child); });
  }

  void modify(Id id) {
    if constexpr (requires(A& a, EGraph& g) { a.modify(g, id); }) analysis_.modify(*this, id);
  }

  void process_pending() {
    while (!pending_.empty() || !analysis_pending_.empty()) {
      while (!pending_.empty()) {
        const Id entry = pending_.back();
        pending_.pop_back();
        repair(entry);
      }
      while (!analysis_pending_.empty()) {
        const Id entry = analysis_pending_.back();
        analysis_pending_.pop_back();
        L node = (*entries_)[entry];
        canonicalize(node);
        Data data = analysis_.make(std::as_const(*this), node);
        const Id id = uf_.find_mut(entry);
        if (analysis_.merge(classes_[id]->data, std::move(data)).a_changed) {
          const std::vector<Id>& parents = classes_[id]->parents;
          analysis_pending_.insert(analysis_pending_.end(), parents.begin(), parents.end());
          modify(id);
        }
      }
    }
  }

  // Brings the memo key of one node entry up to date; a key already taken by
  // another entry means the two are congruent and their classes are united.
  void repair(Id entry) {
    L& current = (*entries_)[entry];
    L updated = current;
    canonicalize(updated);
    if (updated == current) return;
    touched_.push_back(entry);
    const auto old = memo_slot(current, current.hash());
    if (!old || memo_.entry_at(*old) != entry) {
      // A duplicate of the entry that the memo holds, in its class since it
      // was found: that entry is repaired alike. Keying the duplicate instead
      // would leave a key that the parent lists, pruned of duplicates, no
      // longer repair.
      current = std::move(updated);
      return;
    }
    memo_.erase_at(*old);
    const std::uint64_t hash = updated.hash();
    const auto existing = memo_find(updated, hash);
    current = std::move(updated);
    if (!existing) {
      memo_.insert(hash, entry);
    } else {
      unite(*existing, entry);
    }
  }

  // Canonicalises, sorts and deduplicates the classes touched since the last
  // rebuild, then indexes every class by the kinds of its nodes.
  void rebuild_classes() {
    for (Id& id : touched_) id = uf_.find_mut(id);
    std::ranges::sort(touched_);
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    for (Id id : touched_) {
      Class& c = *classes_[id];
      for (L& node : c.nodes) canonicalize(node);
      std::ranges::sort(c.nodes);
      c.nodes.erase(std::unique(c.nodes.begin(), c.nodes.end()), c.nodes.end());
      // Entries that the memo does not know map to another entry's node.
      std::erase_if(c.parents, [this](Id entry) { return !memo_keys(entry); });
      std::ranges::sort(c.parents);
      c.parents.erase(std::unique(c.parents.begin(), c.parents.end()), c.parents.end());
    }
    touched_.clear();
    by_kind_.clear();
    kind_bits_.assign(classes_.size(), 0);
    run_slices_.assign(classes_.size(), RunSlice{});
    kind_runs_.clear();
    for (const std::unique_ptr<Class>& slot : classes_) {
      if (!slot) continue;
      const Class& c = *slot;
      run_slices_[c.id].first = static_cast<std::uint32_t>(kind_runs_.size());
      for (std::size_t i = 0; i < c.nodes.size(); ++i) {
        const auto kind = static_cast<std::uint32_t>(c.nodes[i].kind());
        if (i > 0 && kind == kind_runs_.back().kind) {
          ++kind_runs_.back().size;
          continue;
        }
        by_kind_[kind].push_back(c.id);
        kind_bits_[c.id] |= kind_bit(kind);
        kind_runs_.push_back({kind, 1, c.nodes.data() + i});
      }
      run_slices_[c.id].count = static_cast<std::uint32_t>(kind_runs_.size()) - run_slices_[c.id].first;
    }
  }

  A analysis_;
  UnionFind uf_;
  // Every node added, by the id it created, in its latest canonical form.
  std::unique_ptr<std::vector<L>> entries_;
  // By id; empty for ids whose class was absorbed.
  std::vector<std::unique_ptr<Class>> classes_;
  NodeMemo memo_;
  // Classes (by any of their ids) whose node lists need canonicalising.
  std::vector<Id> touched_;
  std::vector<Id> pending_;
  std::vector<Id> analysis_pending_;
  std::map<std::uint32_t, std::vector<Id>> by_kind_;
  // By class id: a bit per kind (modulo 64) held by the class's nodes.
  std::vector<std::uint64_t> kind_bits_;
  // The runs of one kind in the classes' node lists, class after class, and
  // by class id the part of them that is the class's. A run points into its
  // class's node list, which stays put until the graph next changes; only a
  // rebuilt graph reads them, and every rebuild makes them afresh.
  struct KindRun {
    std::uint32_t kind;
    std::uint32_t size;
    const L* begin;
  };
  struct RunSlice {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
  };
  std::vector<KindRun> kind_runs_;
  std::vector<RunSlice> run_slices_;
  std::size_t live_classes_ = 0;
  std::uint64_t version_ = 0;
  bool clean_ = true;
#ifdef NDEBUG
  bool checking_ = false;
#else
  bool checking_ = true;
#endif
};

template <Language L, class A>
std::optional<std::string> EGraph<L, A>::find_invariant_violation() const {
  const auto where = [](Id id) { return "class " + std::to_string(id) + ": "; };
  if (!clean_) return "the graph is not rebuilt";
  if (!pending_.empty() || !analysis_pending_.empty()) return "work is pending";
  std::size_t live = 0;
  std::size_t nodes = 0;
  std::map<std::uint32_t, std::vector<Id>> by_kind;
  for (Id id = 0; id < classes_.size(); ++id) {
    if (!classes_[id]) {
      if (uf_.find(id) == id) return where(id) + "a root without a class";
      continue;
    }
    const Class& c = *classes_[id];
    ++live;
    if (uf_.find(id) != id || c.id != id) return where(id) + "a class that is not canonical";
    if (c.nodes.empty()) return where(id) + "no nodes";
    nodes += c.nodes.size();
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      const L& node = c.nodes[i];
      if (i > 0 && !(c.nodes[i - 1] < node)) return where(id) + "nodes not sorted or repeated";
      if (i > 0 && c.nodes[i - 1].kind() > node.kind()) return where(id) + "nodes not sorted by kind first";
      for (Id child : node.children()) {
        if (child >= classes_.size() || !classes_[child]) return where(id) + "a child that is not canonical";
      }
      const auto found = memo_find(node, node.hash());
      if (!found || uf_.find(*found) != id) return where(id) + "a node the memo does not map to it";
      if (by_kind[static_cast<std::uint32_t>(node.kind())].empty() ||
          by_kind[static_cast<std::uint32_t>(node.kind())].back() != id) {
        by_kind[static_cast<std::uint32_t>(node.kind())].push_back(id);
      }
    }
    if constexpr (std::copy_constructible<Data>) {
      for (const L& node : c.nodes) {
        Data copy = c.data;
        if (analysis_.merge(copy, analysis_.make(*this, node)).a_changed) {
          return where(id) + "analysis data is not a fixed point of its nodes";
        }
      }
    }
  }
  if (live != live_classes_) return "the class count is off";
  // Each class node is a key of its own class, so equal sizes leave no other key.
  if (nodes != memo_.size()) return "the memo holds nodes that no class holds";
  if (by_kind != by_kind_) return "the index of classes by kind is stale";
  if (kind_bits_.size() != classes_.size()) return "the kind bits are stale";
  for (const auto& [kind, ids] : by_kind) {
    for (Id id : ids) {
      if ((kind_bits_[id] & kind_bit(kind)) == 0) return where(id) + "a kind missing from its kind bits";
    }
  }
  // Every node is listed as a parent of each of its children.
  std::vector<std::vector<L>> parent_nodes(classes_.size());
  for (const std::unique_ptr<Class>& slot : classes_) {
    if (!slot) continue;
    for (Id entry : slot->parents) parent_nodes[slot->id].push_back(canonical((*entries_)[entry]));
    std::ranges::sort(parent_nodes[slot->id]);
  }
  for (const std::unique_ptr<Class>& slot : classes_) {
    if (!slot) continue;
    for (const L& node : slot->nodes) {
      for (Id child : node.children()) {
        if (!std::ranges::binary_search(parent_nodes[child], node)) {
          return where(slot->id) + "a node missing from the parents of class " + std::to_string(child);
        }
      }
    }
  }
  return std::nullopt;
}

template <Language L, class A>
std::string EGraph<L, A>::dump() const
  requires TextLanguage<L>
{
  std::string out;
  for (const Class& c : classes()) {
    out += "e" + std::to_string(c.id) + ":";
    for (const L& node : c.nodes) {
      out += ' ';
      out += node.op_text();
      const auto children = node.children();
      if (children.empty()) continue;
      out += '(';
      for (std::size_t i = 0; i < children.size(); ++i) {
        if (i > 0) out += ", ";
        out += 'e' + std::to_string(children[i]);
      }
      out += ')';
    }
    if constexpr (requires { { analysis_.describe(c.data) } -> std::convertible_to<std::string>; }) {
      out += "  [" + std::string(analysis_.describe(c.data)) + "]";
    }
    out += '\n';
  }
  return out;
}

}  // namespace tarvolin::egraph
