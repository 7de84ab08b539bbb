// A toy arithmetic language and a constant-folding analysis over it, shaped
// like the constraints the hint detector feeds the engine: constraints whose
// sides are sums over subscripted variables, products and literals.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "egraph/egraph.h"
#include "egraph/hash.h"
#include "egraph/rewrite.h"
#include "egraph/symbol.h"

namespace arith {

using tarvolin::egraph::Id;

// In this order: the node order compares the kind first.
enum class Op : std::uint8_t { List, Add, Mul, Neg, Sum, Sub, Constraint, Num, Sym, Cmp };

// Numbers as one total order: -0.0 equals 0.0, NaN equals NaN and is the greatest.
inline std::weak_ordering compare_numbers(double a, double b) {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) return a_nan <=> b_nan;
  if (a < b) return std::weak_ordering::less;
  if (b < a) return std::weak_ordering::greater;
  return std::weak_ordering::equivalent;
}

inline std::string number_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

inline constexpr std::string_view kSenses[] = {"==", "<=", ">="};

struct Arith {
  Op op = Op::Num;
  double num = 0.0;        // Num
  std::uint32_t word = 0;  // Sym: symbol number; Cmp: index into kSenses

  static Arith node(Op op, std::vector<Id> kids) {
    Arith made = leaf(op, 0.0, 0);
    made.count_ = static_cast<std::uint32_t>(kids.size());
    if (kids.size() <= made.few_.size()) {
      std::copy(kids.begin(), kids.end(), made.few_.begin());
    } else {
      made.many_ = std::move(kids);
    }
    return made;
  }
  static Arith leaf(Op op, double num, std::uint32_t word) {
    Arith made;
    made.op = op;
    made.num = num;
    made.word = word;
    return made;
  }
  static Arith number(double value) { return leaf(Op::Num, value, 0); }
  static Arith symbol(std::string_view name) {
    return leaf(Op::Sym, 0.0, tarvolin::egraph::Symbol::intern(name).number());
  }

  std::uint32_t kind() const { return static_cast<std::uint32_t>(op); }
  // Up to three children are held inline, so most nodes need no allocation.
  std::span<Id> children() { return count_ <= few_.size() ? std::span<Id>(few_.data(), count_) : std::span<Id>(many_); }
  std::span<const Id> children() const {
    return count_ <= few_.size() ? std::span<const Id>(few_.data(), count_) : std::span<const Id>(many_);
  }
  bool matches(const Arith& other) const {
    return op == other.op && count_ == other.count_ && payload_equal(other);
  }
  std::uint64_t hash() const {
    using tarvolin::egraph::hash_mix;
    std::uint64_t h = hash_mix(0, kind());
    for (Id kid : children()) h = hash_mix(h, kid);
    h = hash_mix(h, tarvolin::egraph::canonical_double_bits(num));
    return hash_mix(h, word);
  }
  friend bool operator==(const Arith& a, const Arith& b) {
    return a.op == b.op && a.payload_equal(b) && std::ranges::equal(a.children(), b.children());
  }
  friend std::weak_ordering operator<=>(const Arith& a, const Arith& b) {
    if (a.op != b.op) return a.op <=> b.op;
    if (const auto c = compare_numbers(a.num, b.num); c != 0) return c;
    if (a.word != b.word) return a.word <=> b.word;
    const auto x = a.children();
    const auto y = b.children();
    return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end(),
                                                  [](Id l, Id r) -> std::weak_ordering { return l <=> r; });
  }

  // Operators: List (any arity), Add, Mul, Neg, Sum (index list, operand),
  // Sub (variable, subscript list), Constraint (sense, left, right), numbers,
  // the senses ==, <=, >=, and any other word as a symbol.
  static std::optional<Arith> from_op(std::string_view token, std::vector<Id> children) {
    const auto with = [&](Op op, std::size_t arity) -> std::optional<Arith> {
      if (children.size() != arity) return std::nullopt;
      return node(op, std::move(children));
    };
    if (token == "List") return node(Op::List, std::move(children));
    if (token == "Add") return with(Op::Add, 2);
    if (token == "Mul") return with(Op::Mul, 2);
    if (token == "Neg") return with(Op::Neg, 1);
    if (token == "Sum") return with(Op::Sum, 2);
    if (token == "Sub") return with(Op::Sub, 2);
    if (token == "Constraint") return with(Op::Constraint, 3);
    if (!children.empty()) return std::nullopt;
    for (std::uint32_t i = 0; i < std::size(kSenses); ++i) {
      if (token == kSenses[i]) return leaf(Op::Cmp, 0.0, i);
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc() && end == token.data() + token.size()) return number(value);
    if (token.empty() || token.front() == '-' || token.front() == '+') return std::nullopt;
    return symbol(token);
  }

  std::string op_text() const {
    static constexpr std::string_view kNames[] = {"List", "Add", "Mul", "Neg", "Sum", "Sub", "Constraint"};
    switch (op) {
      case Op::Num:
        return number_text(num);
      case Op::Sym:
        return std::string(tarvolin::egraph::Symbol::from_number(word)->text());
      case Op::Cmp:
        return std::string(kSenses[word]);
      default:
        return std::string(kNames[static_cast<std::size_t>(op)]);
    }
  }

 private:
  bool payload_equal(const Arith& other) const {
    return compare_numbers(num, other.num) == 0 && word == other.word;
  }
  std::array<Id, 3> few_{};
  std::uint32_t count_ = 0;
  std::vector<Id> many_;
};

// A representative term. Terms are immutable and shared between the data of
// a class and its parents, so a class costs one term node, not a full copy.
struct Term;
using TermPtr = std::shared_ptr<const Term>;
struct Term {
  Arith head;  // operator and payload; its ids are unused
  std::vector<TermPtr> kids;
};

inline std::weak_ordering compare_terms(const Term& a, const Term& b) {
  if (&a == &b) return std::weak_ordering::equivalent;
  if (const auto c = a.head <=> b.head; c != 0) return c;
  for (std::size_t i = 0; i < a.kids.size() && i < b.kids.size(); ++i) {
    if (const auto c = compare_terms(*a.kids[i], *b.kids[i]); c != 0) return c;
  }
  return a.kids.size() <=> b.kids.size();
}

inline std::string term_text(const Term& term) {
  std::string out = term.head.op_text();
  if (term.kids.empty()) return out;
  out += '(';
  for (std::size_t i = 0; i < term.kids.size(); ++i) {
    if (i > 0) out += ", ";
    out += term_text(*term.kids[i]);
  }
  return out + ')';
}

// Each class keeps its folded constant, or else its cheapest term, and
// whether it is a scalar.
struct FoldData {
  std::optional<double> constant;
  std::uint64_t cost = 0;
  TermPtr term;  // for a constant, its literal
  bool scalar = false;
};

// Constants first (smallest first), then terms by cost and term order, then
// non-scalars before scalars.
inline std::weak_ordering compare_data(const FoldData& a, const FoldData& b) {
  if (a.constant.has_value() != b.constant.has_value()) {
    return a.constant.has_value() ? std::weak_ordering::less : std::weak_ordering::greater;
  }
  if (a.constant) {
    if (const auto c = compare_numbers(*a.constant, *b.constant); c != 0) return c;
  } else {
    if (a.cost != b.cost) return a.cost <=> b.cost;
    if (const auto c = compare_terms(*a.term, *b.term); c != 0) return c;
  }
  return a.scalar <=> b.scalar;
}

struct Fold {
  using Data = FoldData;
  using Graph = tarvolin::egraph::EGraph<Arith, Fold>;

  Data make(const Graph& egraph, const Arith& node) const {
    Data data;
    if (node.op == Op::Num) {
      data.constant = node.num;
      data.scalar = true;
      data.term = std::make_shared<const Term>(Term{node, {}});
      return data;
    }
    std::vector<double> constants;
    bool scalar = true;
    const auto kids = node.children();
    for (Id kid : kids) {
      const Data& child = egraph[kid].data;
      if (child.constant) constants.push_back(*child.constant);
      scalar = scalar && child.scalar;
    }
    const bool arithmetic = node.op == Op::Add || node.op == Op::Mul || node.op == Op::Neg;
    data.scalar = arithmetic && scalar;
    if (node.op == Op::Sub) {
      // Reads the nodes of a child class, not only its data.
      for (const Arith& subs : egraph[kids[1]].nodes) data.scalar = data.scalar || subs.op == Op::List;
    }
    if (arithmetic && constants.size() == kids.size()) {
      data.constant = node.op == Op::Add   ? constants[0] + constants[1]
                      : node.op == Op::Mul ? constants[0] * constants[1]
                                           : -constants[0];
      data.term = std::make_shared<const Term>(Term{Arith::number(*data.constant), {}});
      return data;
    }
    auto term = std::make_shared<Term>();
    term->head = Arith::leaf(node.op, node.num, node.word);
    data.cost = 1;
    for (Id kid : kids) {
      const Data& child = egraph[kid].data;
      term->kids.push_back(child.term);
      data.cost += child.cost;
    }
    data.term = std::move(term);
    return data;
  }

  tarvolin::egraph::MergeResult merge(Data& a, Data b) const {
    const auto order = compare_data(a, b);
    if (order == 0) return {false, false};
    if (order < 0) return {false, true};
    a = std::move(b);
    return {true, false};
  }

  // Puts the literal of a folded constant into its class.
  void modify(Graph& egraph, Id id) const {
    if (const auto constant = egraph[id].data.constant) egraph.unite(id, egraph.add(Arith::number(*constant)));
  }

  std::string describe(const Data& data) const {
    if (data.constant) return "const " + number_text(*data.constant);
    return "cost " + std::to_string(data.cost) + " " + term_text(*data.term) + (data.scalar ? " scalar" : "");
  }
};

using Graph = tarvolin::egraph::EGraph<Arith, Fold>;
using Pattern = tarvolin::egraph::Pattern<Arith, Fold>;
using Rewrite = tarvolin::egraph::Rewrite<Arith, Fold>;

// Texts written by the tests themselves: a bad one is a fault of the test.
inline Pattern pattern(std::string_view text) {
  auto parsed = Pattern::parse(text);
  if (!parsed) throw std::runtime_error(parsed.error().message);
  return std::move(parsed).value();
}

// The term record of a text without variables.
inline std::vector<Arith> term(std::string_view text) {
  std::vector<Arith> record;
  const Pattern parsed = pattern(text);
  for (const auto& entry : parsed.entries()) record.push_back(std::get<Arith>(entry));
  return record;
}

inline Rewrite rule(std::string_view name, std::string_view from, std::string_view to) {
  auto made = Rewrite::parse(name, from, to);
  if (!made) throw std::runtime_error(made.error().message);
  return std::move(made).value();
}

}  // namespace arith
