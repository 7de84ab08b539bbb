/*
 * Computes, merges and re-materializes the analysis record of each class in the hint e-graph. make
 * builds the record of one new node from its children's records: first a type hint by node kind,
 * then a folded constant when the kind folds and its operands are constants, or else a term whose
 * cost adds up the children's costs. merge keeps the lesser record by compare_data, except that of
 * two differing constants the first stays. modify adds a constant class's literal back into the
 * class.
 */
#include "constraint_hints/rewrite/analysis/analysis.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "util/depth.h"

namespace tarvolin::hints {

namespace {

// The rank is the first key of compare_consts. Any kind not listed, Nothing among them, ranks
// last.
int const_rank(Kind kind) {
  switch (kind) {
    case Kind::Bool: return 0;
    case Kind::Float: return 1;
    case Kind::List: return 2;
    case Kind::Range: return 3;
    case Kind::DataType: return 4;
    case Kind::ComparisonOpKind: return 5;
    case Kind::StringLit: return 6;
    case Kind::DVarKind: return 7;
    default: return 8;
  }
}

// A saturating add: max minus 1 plus 5 gives max, so the cost of a deep term never wraps around to
// a small value.
std::uint64_t add_costs(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

const char* type_hint_name(TypeHint hint) {
  switch (hint) {
    case TypeHint::Scalar: return "Scalar";
    case TypeHint::Bool: return "Bool";
    case TypeHint::String: return "String";
    default: return "Any";
  }
}

// A Bool leaf keeps its truth in leaf.code, and any nonzero code counts as true.
std::optional<bool> bool_constant(const AnalysisData& data) {
  if (!data.is_const || data.value->kind != Kind::Bool) return std::nullopt;
  return data.value->leaf.code != 0;
}

// An integral float within the 64-bit range, as that integer.
std::optional<std::int64_t> integral_value(double x) {
  // NaN and both infinities fail the finiteness test; any fractional part fails the trunc test.
  if (!std::isfinite(x) || x - std::trunc(x) != 0.0) return std::nullopt;
  // -2^63 is exactly representable and accepted. 2^63 is rejected because it exceeds the int64
  // maximum.
  if (x < -9223372036854775808.0 || x >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(x);
}

// Folds only the unary kinds; make calls this only for those kinds and dereferences the result.
// Out-of-domain inputs still fold, for example Ln of -1 gives NaN and Recip of 0 gives infinity.
std::optional<double> fold_unary(Kind kind, double x) {
  switch (kind) {
    case Kind::Abs: return std::fabs(x);
    case Kind::Ceil: return std::ceil(x);
    case Kind::Floor: return std::floor(x);
    case Kind::Ln: return std::log(x);
    case Kind::Log10: return std::log10(x);
    case Kind::Log2: return std::log2(x);
    case Kind::Neg: return -x;
    case Kind::Recip: return 1.0 / x;
    default: return std::nullopt;
  }
}

// Ignores a NaN operand: pick_min(NaN, 3, true) gives 3. When both operands are NaN the result is
// y, which is NaN.
double pick_min(double x, double y, bool min) {
  if (std::isnan(x)) return y;
  if (std::isnan(y)) return x;
  return min ? (y < x ? y : x) : (y > x ? y : x);
}

std::optional<double> fold_binary(Kind kind, double x, double y) {
  switch (kind) {
    // Pow folds every pair, including pairs whose result is NaN or infinite.
    case Kind::Pow: return std::pow(x, y);
    case Kind::Add: return x + y;
    case Kind::Mul: return x * y;
    case Kind::Min: return pick_min(x, y, true);
    case Kind::Max: return pick_min(x, y, false);
    case Kind::Mod: {
      const auto a = integral_value(x), b = integral_value(y);
      // No remainder exists for a zero divisor, and the one of the most
      // negative integer by -1 overflows: such nodes stay unfolded.
      if (!a || !b || *b == 0 || (*b == -1 && *a == std::numeric_limits<std::int64_t>::min())) return std::nullopt;
      // C++ % truncates toward zero, so the sign follows the dividend: -7 mod 3 gives -1.
      // Non-integral operands such as 2.5 leave the node unfolded.
      return static_cast<double>(*a % *b);
    }
    default: return std::nullopt;
  }
}

TypeHint scalar_if(bool all_scalar) { return all_scalar ? TypeHint::Scalar : TypeHint::Any; }

}  // namespace

std::strong_ordering compare_consts(const Term& a, const Term& b) {
  const int ra = const_rank(a.kind), rb = const_rank(b.kind);
  if (ra != rb) return ra <=> rb;
  // compare_payloads is given compare_consts so that the items of lists and ranges are compared by
  // the same order.
  return compare_payloads(a, b, compare_consts);
}

std::strong_ordering compare_data(const AnalysisData& a, const AnalysisData& b) {
  if (a.cost != b.cost) return a.cost <=> b.cost;
  // Folded constants cost 0 and every non-leaf term costs at least 1, so this tie rule only splits
  // records of equal cost.
  if (a.is_const != b.is_const) return a.is_const ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = a.is_const ? compare_consts(*a.value, *b.value) : compare_terms(*a.value, *b.value); c != 0) return c;
  return a.type_hint <=> b.type_hint;
}

std::string debug_text(const AnalysisData& data) {
  return "AnalysisData { cost: " + std::to_string(data.cost) + ", value: " + (data.is_const ? "Const(" : "Term(") +
         debug_text(*data.value) + "), type_hint: " + type_hint_name(data.type_hint) + " }";
}

// The pointer refers into the term that data.value holds and stays valid only while that term
// lives.
const double* float_constant(const AnalysisData& data) {
  if (!data.is_const || data.value->kind != Kind::Float) return nullptr;
  return &data.value->leaf.number;
}

AnalysisData HintAnalysis::make(const HintGraph& graph, const RewriteLang& node) const {
  const Kind kind = node.op;
  // A leaf is a constant of cost 0 whose literal is a fresh leaf term. Bool, Float and StringLit
  // leaves carry a type hint; every other leaf is Any.
  if (is_leaf(kind)) {
    TypeHint hint = TypeHint::Any;
    if (kind == Kind::Bool) hint = TypeHint::Bool;
    if (kind == Kind::Float) hint = TypeHint::Scalar;
    if (kind == Kind::StringLit) hint = TypeHint::String;
    return {0, true, make_leaf(kind, node.leaf), hint};
  }
  std::vector<const AnalysisData*> kids;
  kids.reserve(node.ids.size());
  // The pointers refer to the records of the child classes in a graph that this call does not
  // change.
  for (egraph::Id id : node.ids) kids.push_back(&graph[id].data);
  const auto th = [&](std::size_t i) { return kids[i]->type_hint; };
  const auto all_scalar = [&] {
    for (const AnalysisData* k : kids) {
      if (k->type_hint != TypeHint::Scalar) return false;
    }
    return true;
  };
  const auto folded = [](TermPtr value, TypeHint hint) { return AnalysisData{0, true, std::move(value), hint}; };

  // Type hint by kind.
  TypeHint hint = TypeHint::Any;
  switch (kind) {
    case Kind::Placeholder: case Kind::Element: case Kind::Subscript: {
      // A Placeholder keeps ndim in child 3 (after name, dtype and jagged), while an Element or
      // Subscript keeps it in child 1. Any node of that class that is Float 0 makes the value
      // Scalar.
      const egraph::Id ndim = node.ids[kind == Kind::Placeholder ? 3 : 1];
      // A plain scan: while the graph is dirty a class's nodes need not be sorted.
      for (const RewriteLang& n : graph[ndim].nodes) {
        if (n.op == Kind::Float && n.leaf.number == 0.0) hint = TypeHint::Scalar;
      }
      break;
    }
    case Kind::DecisionVar:
      // Child 1 of a DecisionVar is its shape list; an empty List node anywhere in that class
      // marks a scalar variable.
      for (const RewriteLang& n : graph[node.ids[1]].nodes) {
        if (n.op == Kind::List && n.ids.empty()) hint = TypeHint::Scalar;
      }
      break;
    case Kind::ArrayLength: hint = TypeHint::Scalar; break;
    case Kind::Abs: case Kind::Ceil: case Kind::Floor: case Kind::Ln: case Kind::Log10: case Kind::Log2:
    case Kind::Neg: case Kind::Recip: case Kind::Pow: case Kind::Mod: case Kind::Add: case Kind::Mul:
    case Kind::Min: case Kind::Max: case Kind::Sum: case Kind::Prod:
      // The result is Scalar only when every child is Scalar. For example, Add(x, y) with y of
      // hint Any is Any.
      hint = scalar_if(all_scalar());
      break;
    case Kind::ComparisonExpr: hint = TypeHint::Bool; break;
    // Not of a child that is not Bool gets Any.
    case Kind::Not: hint = th(0) == TypeHint::Bool ? TypeHint::Bool : TypeHint::Any; break;
    case Kind::And: case Kind::Or: case Kind::Xor:
      hint = th(0) == TypeHint::Bool && th(1) == TypeHint::Bool ? TypeHint::Bool : TypeHint::Any;
      break;
    default: break;
  }

  // Folding.
  switch (kind) {
    case Kind::List: {
      std::vector<TermPtr> items;
      items.reserve(kids.size());
      for (const AnalysisData* k : kids) {
        // The scan stops at the first item that is not constant, so List(1, x) stays a term.
        if (!k->is_const) break;
        items.push_back(k->value);
      }
      if (items.size() == kids.size()) return folded(make_node(Kind::List, std::move(items)), hint);
      break;
    }
    case Kind::Range: {
      const double* s = float_constant(*kids[0]);
      const double* e = float_constant(*kids[1]);
      // A range folds only when both ends are Float constants; the ends' constant terms are reused
      // as they are.
      if (s && e) return folded(make_node(Kind::Range, {kids[0]->value, kids[1]->value}), hint);
      break;
    }
    case Kind::Abs: case Kind::Ceil: case Kind::Floor: case Kind::Ln: case Kind::Log10: case Kind::Log2:
    case Kind::Neg: case Kind::Recip:
      // fold_unary returns a value for every kind of this case, which makes the dereference hold.
      if (const double* x = float_constant(*kids[0])) return folded(float_term(*fold_unary(kind, *x)), hint);
      break;
    case Kind::Pow: case Kind::Mod: case Kind::Add: case Kind::Mul: case Kind::Min: case Kind::Max: {
      const double* x = float_constant(*kids[0]);
      const double* y = float_constant(*kids[1]);
      if (x && y) {
        // Mod may refuse to fold, and then the node stays a term.
        if (auto v = fold_binary(kind, *x, *y)) return folded(float_term(*v), hint);
      }
      break;
    }
    case Kind::Not:
      if (auto b = bool_constant(*kids[0])) return folded(bool_term(!*b), hint);
      break;
    case Kind::And: case Kind::Or: case Kind::Xor: {
      const auto a = bool_constant(*kids[0]), b = bool_constant(*kids[1]);
      if (a && b) {
        // Xor is the inequality of the two truth values.
        const bool v = kind == Kind::And ? (*a && *b) : kind == Kind::Or ? (*a || *b) : (*a != *b);
        return folded(bool_term(v), hint);
      }
      break;
    }
    default: break;
  }

  // A List costs one plus its item count plus its children's costs, so List(a, b) over two leaves
  // costs 3 while Add(a, b) costs 1.
  std::uint64_t cost = kind == Kind::List ? add_costs(1, kids.size()) : 1;
  std::vector<TermPtr> children;
  children.reserve(kids.size());
  for (const AnalysisData* k : kids) {
    cost = add_costs(cost, k->cost);
    children.push_back(k->value);
  }
  return {cost, false, make_node(kind, std::move(children)), hint};
}

// Returns {true, false} when a takes b's record, {false, true} when a is kept over a b that
// differs, and {false, false} when the two compare equal.
egraph::MergeResult HintAnalysis::merge(AnalysisData& a, AnalysisData b) const {
  // Rounding lets float rules join slightly different constants. Keeping the
  // smaller one would let a node like Mul(0.9999999999999999, self) lower its
  // own class's value without end, each step adding a literal: the first
  // constant stays.
  if (a.is_const && b.is_const && compare_consts(*a.value, *b.value) != 0) return {false, true};
  const auto order = compare_data(a, b);
  // A lesser a stays; an equal b changes nothing.
  if (order < 0) return {false, true};
  if (order == 0) return {false, false};
  a = std::move(b);
  return {true, false};
}

void HintAnalysis::modify(HintGraph& graph, egraph::Id id) const {
  const AnalysisData& data = graph[id].data;
  if (!data.is_const) return;
  // The term pointer is copied out before add_term changes the graph that `data` refers into.
  const TermPtr literal = data.value;
  const egraph::Id added = graph.add_term(term_record(*literal));
  graph.unite(id, added);
}

}  // namespace tarvolin::hints
