// The rewrite language of constraint-hint detection: 37 node kinds, as terms
// (immutable trees whose subterms may be shared) and as flat nodes (children
// replaced by e-class ids) stored in the e-graph.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "egraph/language.h"

namespace tarvolin::hints {

enum class Kind : std::uint8_t {
  List, Placeholder, Element, Range, Subscript, DecisionVar, ArrayLength,
  Abs, Ceil, Floor, Ln, Log10, Log2, Neg, Recip,
  Pow, Mod, Add, Mul, Min, Max, Sum, Prod, ComparisonExpr,
  Not, And, Or, Xor, Constraint, Forall,
  Bool, Float, DataType, DVarKind, ComparisonOpKind, Nothing, StringLit
};
inline constexpr int kKindCount = 37;

// Children a node of the kind has: -1 for List (any number), 0 for leaves.
int child_count(Kind kind);
inline bool is_leaf(Kind kind) { return kind >= Kind::Bool; }
const char* kind_name(Kind kind);

// The payload of a leaf: `number` for Float; `code` for Bool (0/1), the
// DataType, DVarKind and ComparisonOpKind codes, and the name number of a
// StringLit (a process-wide interned symbol).
struct Leaf {
  double number = 0.0;
  std::uint32_t code = 0;
};

// Floats: -0.0 equals 0.0, every NaN equals every NaN and is the greatest.
std::strong_ordering compare_floats(double a, double b);
// Leaves of one kind. Names compare by their text, so the order does not
// depend on the order in which names were first interned.
std::strong_ordering compare_leaves(Kind kind, const Leaf& a, const Leaf& b);
// compare_leaves(kind, a, b) == 0. Names are interned, so two names are the
// same text exactly when they have the same number.
inline bool same_leaf(Kind kind, const Leaf& a, const Leaf& b) {
  switch (kind) {
    case Kind::Float: return a.number == b.number || (a.number != a.number && b.number != b.number);
    case Kind::Nothing: return true;
    default: return a.code == b.code;
  }
}
std::uint64_t hash_leaf(Kind kind, const Leaf& leaf);

std::uint32_t intern_name(std::string_view text);
std::string_view name_text(std::uint32_t number);

// ---------------------------------------------------------------- terms

struct Term;
using TermPtr = std::shared_ptr<const Term>;

// A term is never changed once built, so equal parts may be shared: a copy
// of a pointer stands for a deep copy.
struct Term {
  Kind kind = Kind::Nothing;
  Leaf leaf;
  std::vector<TermPtr> children;
};

TermPtr make_node(Kind kind, std::vector<TermPtr> children);
TermPtr make_leaf(Kind kind, Leaf leaf = {});
TermPtr float_term(double value);
TermPtr bool_term(bool value);
TermPtr code_term(Kind kind, std::uint32_t code);
TermPtr string_term(std::string_view text);
TermPtr nothing_term();

// Two terms of one kind by their payloads: leaves by value, children pairwise
// by `compare_children` (a shorter list first).
std::strong_ordering compare_payloads(const Term& a, const Term& b,
                                      std::strong_ordering (*compare_children)(const Term&, const Term&));

// The total order of terms: kind first, then payload (children in order, a
// shorter list first).
std::strong_ordering compare_terms(const Term& a, const Term& b);
inline bool same_term(const Term& a, const Term& b) { return compare_terms(a, b) == 0; }
// "Add(BinOpArgs { left: Float(1.0), right: StringLit(\"x\") })"-like diagnostics.
std::string debug_text(const Term& term);

// ---------------------------------------------------------------- flat nodes

// The child ids of a flat node. Up to five (every fixed arity) are held in
// the node itself; only longer Lists take heap storage. Nodes are copied into
// class lists, entries and rule instances, and the matcher reads the children
// of every node it tries, so keeping them in place saves an allocation per
// copy and a memory access per node tried.
class IdList {
 public:
  static constexpr std::uint32_t kInline = 5;

  IdList() = default;
  IdList(std::initializer_list<egraph::Id> ids) { assign(ids.begin(), ids.size()); }
  IdList(const std::vector<egraph::Id>& ids) { assign(ids.data(), ids.size()); }  // NOLINT: from_op's children
  IdList(const IdList& other) { assign(other.data(), other.size_); }
  IdList(IdList&& other) noexcept : size_(other.size_), slots_(other.slots_) { other.size_ = 0; }
  IdList& operator=(const IdList& other) {
    if (this == &other) return *this;
    if (!on_heap() && !other.on_heap()) {
      size_ = other.size_;
      slots_ = other.slots_;
      return *this;
    }
    IdList copy(other);
    return *this = std::move(copy);
  }
  IdList& operator=(IdList&& other) noexcept {
    if (this == &other) return *this;
    release();
    size_ = other.size_;
    slots_ = other.slots_;
    other.size_ = 0;
    return *this;
  }
  ~IdList() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  egraph::Id* data() { return on_heap() ? heap() : slots_.data(); }
  const egraph::Id* data() const { return on_heap() ? heap() : slots_.data(); }
  egraph::Id* begin() { return data(); }
  egraph::Id* end() { return data() + size_; }
  const egraph::Id* begin() const { return data(); }
  const egraph::Id* end() const { return data() + size_; }
  egraph::Id& operator[](std::size_t i) { return data()[i]; }
  egraph::Id operator[](std::size_t i) const { return data()[i]; }
  egraph::Id at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("child index out of range");
    return data()[i];
  }
  void reserve(std::size_t) {}  // grows on demand; kept for vector-like callers
  void push_back(egraph::Id id);

  friend bool operator==(const IdList& a, const IdList& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend std::strong_ordering operator<=>(const IdList& a, const IdList& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  // Past kInline ids the slots hold the heap pointer and, after it, the
  // heap's capacity.
  static constexpr std::size_t kPointerBytes = sizeof(egraph::Id*);
  static constexpr std::size_t kPointerSlots = (kPointerBytes + sizeof(egraph::Id) - 1) / sizeof(egraph::Id);
  static_assert(kPointerSlots + 1 <= kInline);
  static_assert(kPointerSlots * sizeof(egraph::Id) >= kPointerBytes);
  bool on_heap() const { return size_ > kInline; }
  egraph::Id* heap() const {
    egraph::Id* pointer;
    std::memcpy(&pointer, slots_.data(), sizeof pointer);
    return pointer;
  }
  std::uint32_t capacity() const { return on_heap() ? slots_[kPointerSlots] : kInline; }
  void set_heap(egraph::Id* pointer, std::uint32_t capacity) {
    std::memcpy(slots_.data(), &pointer, sizeof pointer);
    slots_[kPointerSlots] = capacity;
  }
  void assign(const egraph::Id* ids, std::size_t count);
  void release() {
    if (on_heap()) delete[] heap();
    size_ = 0;
  }

  std::uint32_t size_ = 0;
  std::array<egraph::Id, kInline> slots_{};
};

struct RewriteLang {
  Kind op = Kind::Nothing;
  Leaf leaf;
  IdList ids;

  std::uint32_t kind() const { return static_cast<std::uint32_t>(op); }
  std::span<egraph::Id> children() { return {ids.data(), ids.size()}; }
  std::span<const egraph::Id> children() const { return {ids.data(), ids.size()}; }
  // Same kind, same list length, same leaf value; children left out.
  bool matches(const RewriteLang& other) const {
    return op == other.op && ids.size() == other.ids.size() && (!is_leaf(op) || same_leaf(op, leaf, other.leaf));
  }
  std::uint64_t hash() const;
  // The same answer as `(a <=> b) == 0`, without reading any name's text.
  friend bool operator==(const RewriteLang& a, const RewriteLang& b) {
    if (a.op != b.op) return false;
    if (is_leaf(a.op)) return same_leaf(a.op, a.leaf, b.leaf);
    return a.ids == b.ids;
  }
  friend std::strong_ordering operator<=>(const RewriteLang& a, const RewriteLang& b);

  // Pattern text: kind names with children ("Add(?a, ?b)"), leaves as one
  // token: numbers ("0", "-1", "+inf"), "true"/"false", comparison symbols
  // ("==", "<="), "Nothing".
  static std::optional<RewriteLang> from_op(std::string_view op, std::vector<egraph::Id> children);
  std::string op_text() const;
};

// A term as a children-first node list (every occurrence of a subterm gets
// its own entries); returns the position of the root, which is last.
egraph::Id append_term_record(const Term& term, std::vector<RewriteLang>& record);
std::vector<RewriteLang> term_record(const Term& term);

}  // namespace tarvolin::hints
