// The rewrite language of constraint-hint detection: 37 node kinds, as terms
// (immutable trees whose subterms may be shared) and as flat nodes (children
// replaced by e-class ids) stored in the e-graph.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
bool is_leaf(Kind kind);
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

struct RewriteLang {
  Kind op = Kind::Nothing;
  Leaf leaf;
  std::vector<egraph::Id> ids;

  std::uint32_t kind() const { return static_cast<std::uint32_t>(op); }
  std::span<egraph::Id> children() { return ids; }
  std::span<const egraph::Id> children() const { return ids; }
  // Same kind, same list length, same leaf value; children left out.
  bool matches(const RewriteLang& other) const;
  std::uint64_t hash() const;
  friend bool operator==(const RewriteLang& a, const RewriteLang& b) { return (a <=> b) == 0; }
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
