/*
 * Defines the names, child counts, leaf ordering and hashing for rewrite term kinds, builds and
 * compares tree terms, and flattens them into RewriteLang nodes that point to their children by
 * id. Tree terms (Term) own their children through shared pointers, while flat nodes hold child
 * ids in an IdList that keeps a few ids inline and moves to the heap when it outgrows them.
 * RewriteLang::from_op parses the operator text written in rule tables and op_text prints it back.
 * term_record turns a tree into a flat record in which every child comes before its parent.
 */
#include "constraint_hints/rewrite/ast/lang.h"

#include <cmath>
#include <limits>
#include <string>

#include "egraph/hash.h"
#include "egraph/symbol.h"
#include "print/number_text.h"
#include "util/depth.h"
#include "util/error.h"

namespace tarvolin::hints {

namespace {

// Indexed by the integer value of Kind in kind_name and from_op, so the order here must match the
// enum and hold kKindCount entries.
constexpr const char* kKindNames[kKindCount] = {
    "List", "Placeholder", "Element", "Range", "Subscript", "DecisionVar", "ArrayLength",
    "Abs", "Ceil", "Floor", "Ln", "Log10", "Log2", "Neg", "Recip",
    "Pow", "Mod", "Add", "Mul", "Min", "Max", "Sum", "Prod", "ComparisonExpr",
    "Not", "And", "Or", "Xor", "Constraint", "Forall",
    "Bool", "Float", "DataType", "DVarKind", "ComparisonOpKind", "Nothing", "StringLit"};

// The index is the ComparisonOpKind leaf code: from_op stores it and op_text reads it back, so
// codes run 0 to 5.
constexpr const char* kComparisonSymbols[] = {"==", "!=", "<", "<=", ">", ">="};

// Seeding with the length keeps texts that differ only in length apart before the bytes are mixed
// in.
std::uint64_t hash_text(std::string_view text) {
  std::uint64_t h = text.size();
  for (unsigned char c : text) h = egraph::hash_mix(h, c);
  return h;
}

}  // namespace

// Returns -1 for List, meaning any number of children; the default of 0 covers the leaf kinds.
// make_node and from_op both reject child lists whose size differs from a non-negative count.
int child_count(Kind kind) {
  switch (kind) {
    case Kind::List: return -1;
    case Kind::Placeholder: case Kind::DecisionVar: return 5;
    case Kind::Constraint: return 4;
    case Kind::Element: case Kind::Subscript: case Kind::Sum: case Kind::Prod:
    case Kind::ComparisonExpr: return 3;
    case Kind::Range: case Kind::ArrayLength: case Kind::Pow: case Kind::Mod: case Kind::Add:
    case Kind::Mul: case Kind::Min: case Kind::Max: case Kind::And: case Kind::Or: case Kind::Xor:
    case Kind::Forall: return 2;
    case Kind::Abs: case Kind::Ceil: case Kind::Floor: case Kind::Ln: case Kind::Log10:
    case Kind::Log2: case Kind::Neg: case Kind::Recip: case Kind::Not: return 1;
    default: return 0;
  }
}

// There is no bounds check, so kind must be below kKindCount.
const char* kind_name(Kind kind) { return kKindNames[static_cast<int>(kind)]; }

std::strong_ordering compare_floats(double a, double b) {
  const bool an = std::isnan(a), bn = std::isnan(b);
  if (an || bn) return an == bn ? std::strong_ordering::equal : (an ? std::strong_ordering::greater : std::strong_ordering::less);
  if (a < b) return std::strong_ordering::less;
  if (a > b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

// StringLit leaves order by their text rather than by intern number, so the order does not depend
// on which text was interned first. Equal codes return early without looking up the text. Nothing
// leaves carry no payload and are always equal.
std::strong_ordering compare_leaves(Kind kind, const Leaf& a, const Leaf& b) {
  switch (kind) {
    case Kind::Float: return compare_floats(a.number, b.number);
    case Kind::Nothing: return std::strong_ordering::equal;
    case Kind::StringLit:
      if (a.code == b.code) return std::strong_ordering::equal;
      return name_text(a.code) <=> name_text(b.code);
    default: return a.code <=> b.code;
  }
}

// StringLit hashes its text, in step with compare_leaves comparing text; Nothing always hashes to
// 0.
std::uint64_t hash_leaf(Kind kind, const Leaf& leaf) {
  switch (kind) {
    case Kind::Float: return egraph::canonical_double_bits(leaf.number);
    case Kind::Nothing: return 0;
    case Kind::StringLit: return hash_text(name_text(leaf.code));
    default: return leaf.code;
  }
}

std::uint32_t intern_name(std::string_view text) { return egraph::Symbol::intern(text).number(); }

// Throws InternalFault for a number that intern_name never returned.
std::string_view name_text(std::uint32_t number) {
  const auto symbol = egraph::Symbol::from_number(number);
  if (!symbol) throw InternalFault("unknown name number");
  return symbol->text();
}

// ---------------------------------------------------------------- terms

TermPtr make_node(Kind kind, std::vector<TermPtr> children) {
  // A List accepts any number of children; every other kind must receive exactly child_count of
  // them.
  const int count = child_count(kind);
  if (count >= 0 && static_cast<std::size_t>(count) != children.size()) throw InternalFault("impossible");
  auto term = std::make_shared<Term>();
  term->kind = kind;
  term->children = std::move(children);
  return term;
}

TermPtr make_leaf(Kind kind, Leaf leaf) {
  auto term = std::make_shared<Term>();
  term->kind = kind;
  term->leaf = leaf;
  return term;
}

TermPtr float_term(double value) { return make_leaf(Kind::Float, Leaf{value, 0}); }
TermPtr bool_term(bool value) { return make_leaf(Kind::Bool, Leaf{0.0, value ? 1u : 0u}); }
TermPtr code_term(Kind kind, std::uint32_t code) { return make_leaf(kind, Leaf{0.0, code}); }
TermPtr string_term(std::string_view text) { return make_leaf(Kind::StringLit, Leaf{0.0, intern_name(text)}); }
TermPtr nothing_term() {
  // Built once, then every call returns the same shared instance.
  static const TermPtr nothing = make_leaf(Kind::Nothing);
  return nothing;
}

// Callers must pass terms of the same kind. Children are compared in order through the callback,
// and when one list is a prefix of the other the shorter is less, so [1, 2] sorts before [1, 2,
// 3].
std::strong_ordering compare_payloads(const Term& a, const Term& b,
                                      std::strong_ordering (*compare_children)(const Term&, const Term&)) {
  if (is_leaf(a.kind)) return compare_leaves(a.kind, a.leaf, b.leaf);
  DepthGuard guard;
  const std::size_t n = std::min(a.children.size(), b.children.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_children(*a.children[i], *b.children[i]); c != 0) return c;
  }
  return a.children.size() <=> b.children.size();
}

std::strong_ordering compare_terms(const Term& a, const Term& b) {
  // When both arguments are the same object, this skips the walk over shared subterms.
  if (&a == &b) return std::strong_ordering::equal;
  if (a.kind != b.kind) return a.kind <=> b.kind;
  return compare_payloads(a, b, compare_terms);
}

// Leaves print their payload and lists use brackets; a two-child Add prints as Add(Float(1),
// Float(2)), with the number text taken from float_debug_text.
std::string debug_text(const Term& term) {
  DepthGuard guard;
  std::string out = kind_name(term.kind);
  switch (term.kind) {
    case Kind::Float: return out + "(" + float_debug_text(term.leaf.number) + ")";
    case Kind::Bool: return out + (term.leaf.code ? "(true)" : "(false)");
    case Kind::StringLit: return out + "(\"" + std::string(name_text(term.leaf.code)) + "\")";
    case Kind::Nothing: return out;
    case Kind::DataType: case Kind::DVarKind: case Kind::ComparisonOpKind:
      return out + "(" + std::to_string(term.leaf.code) + ")";
    default: break;
  }
  out += term.kind == Kind::List ? "[" : "(";
  for (std::size_t i = 0; i < term.children.size(); ++i) {
    if (i) out += ", ";
    out += debug_text(*term.children[i]);
  }
  out += term.kind == Kind::List ? "]" : ")";
  return out;
}

// ---------------------------------------------------------------- flat nodes

void IdList::assign(const egraph::Id* ids, std::size_t count) {
  // Up to kInline ids go into the inline slots, and the unused slots are zeroed. A longer list
  // gets a heap block of exactly count ids.
  if (count > std::numeric_limits<std::uint32_t>::max()) throw InternalFault("node has too many children");
  if (count <= kInline) {
    slots_ = {};
    std::copy_n(ids, count, slots_.begin());
  } else {
    auto* storage = new egraph::Id[count];
    std::copy_n(ids, count, storage);
    set_heap(storage, static_cast<std::uint32_t>(count));
  }
  size_ = static_cast<std::uint32_t>(count);
}

// Once the inline slots are full, the first spill copies them into a heap block of twice the size.
// After that, each time the block fills, its size doubles again.
void IdList::push_back(egraph::Id id) {
  if (size_ < kInline) {
    slots_[size_++] = id;
    return;
  }
  if (size_ == std::numeric_limits<std::uint32_t>::max()) throw InternalFault("node has too many children");
  if (size_ == capacity()) {
    // Doubling is capped at the 32-bit maximum so it cannot overflow; 8 ids grow to 16.
    const std::uint32_t grown = size_ > std::numeric_limits<std::uint32_t>::max() / 2
                                    ? std::numeric_limits<std::uint32_t>::max()
                                    : 2 * size_;
    auto* storage = new egraph::Id[grown];
    std::copy_n(data(), size_, storage);
    if (on_heap()) delete[] heap();
    set_heap(storage, grown);
  }
  // Past the inline slots the ids are on the heap: size_ + 1 > kInline.
  const std::uint32_t at = size_++;
  heap()[at] = id;
}

// Mixes the kind, the leaf hash, each child id in order, and finally the child count.
std::uint64_t RewriteLang::hash() const {
  std::uint64_t h = egraph::hash_mix(static_cast<std::uint64_t>(op), hash_leaf(op, leaf));
  for (egraph::Id id : ids) h = egraph::hash_mix(h, id);
  return egraph::hash_mix(h, ids.size());
}

// Orders by kind, then by leaf payload, then by child ids and finally by count. It compares ids
// only, not the subterms behind them.
std::strong_ordering operator<=>(const RewriteLang& a, const RewriteLang& b) {
  if (a.op != b.op) return a.op <=> b.op;
  if (is_leaf(a.op)) return compare_leaves(a.op, a.leaf, b.leaf);
  const std::size_t n = std::min(a.ids.size(), b.ids.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a.ids[i] != b.ids[i]) return a.ids[i] <=> b.ids[i];
  }
  return a.ids.size() <=> b.ids.size();
}

// Tries the kind names first, skipping leaf kinds other than Nothing because a bare name like
// Float carries no value. If the name matches but the child count is wrong, the result is nothing.
// The remaining forms are all leaves and take no children.
std::optional<RewriteLang> RewriteLang::from_op(std::string_view op, std::vector<egraph::Id> children) {
  RewriteLang node;
  node.ids = std::move(children);
  for (int k = 0; k < kKindCount; ++k) {
    const Kind kind = static_cast<Kind>(k);
    if (op != kKindNames[k] || (is_leaf(kind) && kind != Kind::Nothing)) continue;
    const int count = child_count(kind);
    if (count >= 0 && static_cast<std::size_t>(count) != node.ids.size()) return std::nullopt;
    node.op = kind;
    return node;
  }
  if (!node.ids.empty()) return std::nullopt;
  for (std::uint32_t c = 0; c < 6; ++c) {
    if (op == kComparisonSymbols[c]) {
      node.op = Kind::ComparisonOpKind;
      node.leaf.code = c;
      return node;
    }
  }
  if (op == "true" || op == "false") {
    node.op = Kind::Bool;
    node.leaf.code = op == "true";
    return node;
  }
  if (op == "+inf" || op == "-inf") {
    node.op = Kind::Float;
    node.leaf.number = op == "+inf" ? HUGE_VAL : -HUGE_VAL;
    return node;
  }
  // Small integers are all the rule tables write.
  std::size_t at = op.front() == '-' ? 1 : 0;
  if (at == op.size() || op.size() - at > 6) return std::nullopt;
  long value = 0;
  for (; at < op.size(); ++at) {
    if (op[at] < '0' || op[at] > '9') return std::nullopt;
    value = value * 10 + (op[at] - '0');
  }
  node.op = Kind::Float;
  node.leaf.number = static_cast<double>(op.front() == '-' ? -value : value);
  return node;
}

// Prints infinities, booleans and comparison symbols in the forms from_op reads. StringLit is
// printed in quotes, and DataType and DVarKind are printed with their code appended to the name.
std::string RewriteLang::op_text() const {
  switch (op) {
    case Kind::Float:
      if (std::isinf(leaf.number)) return leaf.number > 0 ? "+inf" : "-inf";
      return float_debug_text(leaf.number);
    case Kind::Bool: return leaf.code ? "true" : "false";
    case Kind::ComparisonOpKind: return leaf.code < 6 ? kComparisonSymbols[leaf.code] : "?";
    case Kind::StringLit: return "\"" + std::string(name_text(leaf.code)) + "\"";
    case Kind::DataType: return "DataType" + std::to_string(leaf.code);
    case Kind::DVarKind: return "DVarKind" + std::to_string(leaf.code);
    default: return kind_name(op);
  }
}

// Appends in post-order, so each child's id points to an earlier entry in record; for Add(x, y), x
// lands at 0, y at 1 and Add at 2 with ids [0, 1]. A subterm is appended again at each place it
// occurs, and the returned id is this term's own entry.
egraph::Id append_term_record(const Term& term, std::vector<RewriteLang>& record) {
  DepthGuard guard;
  RewriteLang node;
  node.op = term.kind;
  node.leaf = term.leaf;
  node.ids.reserve(term.children.size());
  for (const TermPtr& child : term.children) node.ids.push_back(append_term_record(*child, record));
  record.push_back(std::move(node));
  return static_cast<egraph::Id>(record.size() - 1);
}

// The root is the last entry of the returned record.
std::vector<RewriteLang> term_record(const Term& term) {
  std::vector<RewriteLang> record;
  append_term_record(term, record);
  return record;
}

}  // namespace tarvolin::hints
