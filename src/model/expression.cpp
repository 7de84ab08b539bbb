/*
 * Implements the parts of the expression tree that are not inline: the display names of the kind
 * enums, deep copy and release of Expression and ConditionalExpr, structural equality and a
 * matching hash. Copies, comparisons and hashes walk the tree recursively, and each level holds a
 * DepthGuard while it does so. Destruction takes the other route, through release_nested. Each
 * record's equality compares only some of its fields. The hasher mixes only fields that equality
 * also compares, so equal values always hash equal.
 */
#include "model/expression.h"

#include <bit>
#include <cmath>
#include <functional>

namespace tarvolin {

// ---------------------------------------------------------------- kind names

const char* kind_name(DataType k) { return k == DataType::Float ? "Float" : "Integer"; }

// The array is indexed by the enum's numeric value, so its order must match the declaration order
// of DecisionVarKind; the other table-based overloads below follow the same rule.
const char* kind_name(DecisionVarKind k) {
  static const char* const names[] = {"Binary", "Integer", "Continuous", "SemiInteger",
                                      "SemiContinuous"};
  return names[static_cast<int>(k)];
}
const char* kind_name(UnaryOpKind k) {
  static const char* const names[] = {"Abs", "Ceil", "Floor", "Ln", "Log10", "Log2"};
  return names[static_cast<int>(k)];
}
// Only two kinds exist, so any value other than Pow is named Mod.
const char* kind_name(BinaryOpKind k) { return k == BinaryOpKind::Pow ? "Pow" : "Mod"; }
const char* kind_name(CommutativeOpKind k) {
  static const char* const names[] = {"Add", "Mul", "Min", "Max"};
  return names[static_cast<int>(k)];
}
const char* kind_name(ReductionOpKind k) { return k == ReductionOpKind::Sum ? "Sum" : "Prod"; }
const char* kind_name(ComparisonOpKind k) {
  static const char* const names[] = {"Equal",         "NotEqual",    "LessThan",
                                      "LessThanEqual", "GreaterThan", "GreaterThanEqual"};
  return names[static_cast<int>(k)];
}
const char* kind_name(LogicalOpKind k) {
  static const char* const names[] = {"And", "Or", "Xor"};
  return names[static_cast<int>(k)];
}

// ---------------------------------------------------------------- copy and destruction

namespace {

// Copies a payload straight into `target`, so that no temporary of the (large)
// variant sits in each frame of a deep copy.
template <class Variant>
void copy_payload(Variant& target, const Variant& source) {
  // Every level of a deep copy passes through here, so each tree level holds its own guard while
  // its children are copied.
  DepthGuard guard;
  std::visit([&target](const auto& payload) {
    // emplace destroys the payload the target already holds and builds the source's alternative in
    // place.
    target.template emplace<std::decay_t<decltype(payload)>>(payload);
  }, source);
}

}  // namespace

// node starts as the default number literal, and copy_payload then replaces it.
Expression::Expression(const Expression& other) { copy_payload(node, other.node); }

Expression& Expression::operator=(const Expression& other) {
  if (this != &other) {
    // The copy is finished before this tree is touched, so assigning one of this expression's own
    // subtrees still reads intact data; the move then swaps the copy in.
    Expression copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Expression& Expression::operator=(Expression&& other) noexcept {
  if (this != &other) {
    // `other` may live inside this tree: keep the old tree alive until the
    // move is done, then release it iteratively.
    Expression old(std::move(*this));
    node = std::move(other.node);
  }
  return *this;
}

// release_nested first strips the children iteratively, so the variant's own destructor finds no
// deep tree left to recurse into.
Expression::~Expression() { release_nested(*this); }

ConditionalExpr::ConditionalExpr(const ConditionalExpr& other) { copy_payload(v, other.v); }

// Uses the same copy-then-move order as Expression's copy assignment, for the same reason.
ConditionalExpr& ConditionalExpr::operator=(const ConditionalExpr& other) {
  if (this != &other) {
    ConditionalExpr copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ConditionalExpr& ConditionalExpr::operator=(ConditionalExpr&& other) noexcept {
  if (this != &other) {
    // `other` may be a term of this condition: keep the old tree alive until
    // the move is done.
    ConditionalExpr old(std::move(*this));
    v = std::move(other.v);
  }
  return *this;
}

ConditionalExpr::~ConditionalExpr() { release_nested(*this); }

// ---------------------------------------------------------------- equality

namespace {

template <class T>
bool box_eq(const Box<T>& a, const Box<T>& b) {
  // Two empty boxes compare equal, and an empty box never equals a filled one.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

bool numeric_eq(const NumericValue& a, const NumericValue& b) {
  // Two integers compare exactly: 9007199254740993 and 9007199254740992 are unequal here, although
  // both round to the same double. A Float on either side makes both sides doubles, so Integer 1
  // equals Float 1.0 and a NaN equals nothing, itself included.
  if (a.is_integer() && b.is_integer()) return a.as_integer() == b.as_integer();
  return a.to_double() == b.to_double();
}

bool operator==(const PyPlaceholder& a, const PyPlaceholder& b) {
  // Shape, dtype, jagged, description and custom LaTeX are ignored.
  return a.name == b.name && a.ndim == b.ndim;
}

bool operator==(const PyRange& a, const PyRange& b) {
  return box_eq(a.start, b.start) && box_eq(a.end, b.end);
}

bool operator==(const BelongTo& a, const BelongTo& b) {
  // The indices are checked for a match first, which makes each std::get below safe.
  if (a.v.index() != b.v.index()) return false;
  switch (a.v.index()) {
    case 0: return std::get<0>(a.v) == std::get<0>(b.v);
    case 1: return std::get<1>(a.v) == std::get<1>(b.v);
    case 2: return box_eq(std::get<2>(a.v), std::get<2>(b.v));
    default: return std::get<3>(a.v) == std::get<3>(b.v);
  }
}

bool operator==(const PyElement& a, const PyElement& b) {
  DepthGuard guard;
  // Description and custom LaTeX are not compared; belong_to may hold further nested elements.
  return a.name == b.name && a.ndim == b.ndim && a.belong_to == b.belong_to;
}

bool operator==(const DecisionVarBound& a, const DecisionVarBound& b) {
  if (a.v.index() != b.v.index()) return false;
  switch (a.v.index()) {
    case 0: return box_eq(std::get<0>(a.v), std::get<0>(b.v));
    case 1: return std::get<1>(a.v) == std::get<1>(b.v);
    default: return box_eq(std::get<2>(a.v), std::get<2>(b.v));
  }
}

bool operator==(const DecisionVar& a, const DecisionVar& b) {
  // Description and custom LaTeX are left out.
  return a.kind == b.kind && a.name == b.name && a.shape == b.shape &&
         a.lower_bound == b.lower_bound && a.upper_bound == b.upper_bound;
}

bool operator==(const SubscriptedVariable& a, const SubscriptedVariable& b) {
  if (a.v.index() != b.v.index()) return false;
  switch (a.v.index()) {
    case 0: return std::get<0>(a.v) == std::get<0>(b.v);
    case 1: return box_eq(std::get<1>(a.v), std::get<1>(b.v));
    case 2: return std::get<2>(a.v) == std::get<2>(b.v);
    default: return box_eq(std::get<3>(a.v), std::get<3>(b.v));
  }
}

bool operator==(const PySubscript& a, const PySubscript& b) {
  DepthGuard guard;
  // Unlike the other records, a subscript includes its custom LaTeX in equality.
  return a.variable == b.variable && a.subscripts.items == b.subscripts.items &&
         a.ndim == b.ndim && a.custom_latex == b.custom_latex;
}

bool operator==(const Array& a, const Array& b) {
  if (a.v.index() != b.v.index()) return false;
  switch (a.v.index()) {
    case 0: return std::get<0>(a.v) == std::get<0>(b.v);
    case 1: return std::get<1>(a.v) == std::get<1>(b.v);
    default: return std::get<2>(a.v) == std::get<2>(b.v);
  }
}

bool operator==(const PyArrayLength& a, const PyArrayLength& b) {
  return a.array == b.array && a.axis == b.axis;
}

bool operator==(const UnaryOp& a, const UnaryOp& b) {
  return a.kind == b.kind && box_eq(a.operand, b.operand);
}

bool operator==(const BinaryOp& a, const BinaryOp& b) {
  return a.kind == b.kind && box_eq(a.left, b.left) && box_eq(a.right, b.right);
}

bool operator==(const CommutativeOp& a, const CommutativeOp& b) {
  // Terms compare in order, so Add(x, y) does not equal Add(y, x).
  return a.kind == b.kind && a.terms == b.terms;
}

bool operator==(const ComparisonOp& a, const ComparisonOp& b) {
  return a.kind == b.kind && box_eq(a.left, b.left) && box_eq(a.right, b.right);
}

bool operator==(const LogicalOp& a, const LogicalOp& b) {
  return a.kind == b.kind && a.terms == b.terms;
}

bool operator==(const ConditionalExpr& a, const ConditionalExpr& b) {
  DepthGuard guard;
  if (a.v.index() != b.v.index()) return false;
  if (a.v.index() == 0) return std::get<0>(a.v) == std::get<0>(b.v);
  return std::get<1>(a.v) == std::get<1>(b.v);
}

bool operator==(const ReductionOp& a, const ReductionOp& b) {
  // An absent condition equals only another absent one.
  return a.kind == b.kind && a.index == b.index && a.condition == b.condition &&
         box_eq(a.operand, b.operand);
}

bool operator==(const Expression& a, const Expression& b) {
  DepthGuard guard;
  if (a.node.index() != b.node.index()) return false;
  return std::visit(
      [&b](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        // This std::get cannot fail, because the indices were found equal above.
        const T& y = std::get<T>(b.node);
        // Number literals go through numeric_eq, so Integer 2 matches Float 2.0.
        if constexpr (std::is_same_v<T, PyNumberLit>) {
          return numeric_eq(x.value, y.value);
        } else {
          return x == y;
        }
      },
      a.node);
}

// ---------------------------------------------------------------- hashing

namespace {

// Accumulates one state over a whole tree; a variant index or a list length is mixed before the
// contents it governs.
class Hasher {
 public:
  void mix(std::uint64_t v) {
    // Folds v into the state together with shifted copies of the state, so the result depends on
    // the order in which values are mixed.
    state_ ^= v + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
  }
  void text(const std::string& s) { mix(std::hash<std::string>{}(s)); }
  void number(const NumericValue& n) {
    // Going through double makes Integer 1 and Float 1.0 hash alike, just as numeric_eq calls them
    // equal.
    double d = n.to_double();
    if (d == 0.0) d = 0.0;  // -0.0 hashes as 0.0
    mix(std::bit_cast<std::uint64_t>(d));
  }
  std::uint64_t value() const { return state_; }

  void expr(const Expression& e);
  void placeholder(const PyPlaceholder& p) {
    text(p.name);
    mix(p.ndim);
  }
  void element(const PyElement& e);
  void subscript(const PySubscript& s);
  // Only name and shape are mixed; kind and bounds are left out, which still gives equal variables
  // equal hashes.
  void decision_var(const DecisionVar& v) {
    text(v.name);
    // The length goes in before the items, so the boundary between consecutive lists shows in the
    // hash.
    mix(v.shape.size());
    for (const Expression& s : v.shape) expr(s);
  }
  void condition(const ConditionalExpr& c);
  // An empty box contributes nothing.
  void box(const Box<Expression>& b) {
    if (b) expr(*b);
  }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

void Hasher::element(const PyElement& e) {
  DepthGuard guard;
  text(e.name);
  mix(e.ndim);
  const BelongTo& set = e.belong_to;
  // The set's kind is mixed first, so a range set and a placeholder set are told apart before
  // their contents are hashed.
  mix(set.v.index());
  switch (set.v.index()) {
    case 0:
      box(std::get<0>(set.v).start);
      box(std::get<0>(set.v).end);
      break;
    case 1: placeholder(std::get<1>(set.v)); break;
    case 2:
      if (std::get<2>(set.v)) element(*std::get<2>(set.v));
      break;
    default: subscript(std::get<3>(set.v)); break;
  }
}

void Hasher::subscript(const PySubscript& s) {
  DepthGuard guard;
  const SubscriptedVariable& var = s.variable;
  mix(var.v.index());
  switch (var.v.index()) {
    case 0: placeholder(std::get<0>(var.v)); break;
    case 1:
      if (std::get<1>(var.v)) element(*std::get<1>(var.v));
      break;
    case 2: decision_var(std::get<2>(var.v)); break;
    default:
      if (std::get<3>(var.v)) subscript(*std::get<3>(var.v));
      break;
  }
  mix(s.subscripts.items.size());
  for (const Expression& e : s.subscripts.items) expr(e);
  mix(s.ndim);
  // Presence is mixed separately from the text because subscript equality compares custom_latex.
  mix(s.custom_latex.has_value());
  if (s.custom_latex) text(*s.custom_latex);
}

void Hasher::condition(const ConditionalExpr& c) {
  DepthGuard guard;
  mix(c.v.index());
  // Comparison and logical kinds are not mixed; equality still tells them apart, and equal
  // conditions keep equal hashes.
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    box(cmp->left);
    box(cmp->right);
  } else {
    const auto& terms = std::get<LogicalOp>(c.v).terms;
    mix(terms.size());
    for (const ConditionalExpr& t : terms) condition(t);
  }
}

void Hasher::expr(const Expression& e) {
  DepthGuard guard;
  // The node index and kind() are the same number, so the tag mixed here also selects the case
  // below.
  mix(e.node.index());
  switch (e.kind()) {
    case ExprKind::NumberLit: number(e.as<PyNumberLit>().value); break;
    case ExprKind::Placeholder: placeholder(e.as<PyPlaceholder>()); break;
    case ExprKind::Element: element(e.as<PyElement>()); break;
    case ExprKind::DecisionVar: decision_var(e.as<DecisionVar>()); break;
    case ExprKind::Subscript: subscript(e.as<PySubscript>()); break;
    case ExprKind::ArrayLength: {
      const auto& a = e.as<PyArrayLength>();
      mix(a.array.v.index());
      switch (a.array.v.index()) {
        case 0: placeholder(std::get<0>(a.array.v)); break;
        case 1: element(std::get<1>(a.array.v)); break;
        default: subscript(std::get<2>(a.array.v)); break;
      }
      mix(a.axis);
      break;
    }
    // Only the operand is mixed; the unary kind is not.
    case ExprKind::UnaryOp: box(e.as<UnaryOp>().operand); break;
    case ExprKind::BinaryOp:
      box(e.as<BinaryOp>().left);
      box(e.as<BinaryOp>().right);
      break;
    case ExprKind::CommutativeOp: {
      const auto& terms = e.as<CommutativeOp>().terms;
      mix(terms.size());
      for (const Expression& t : terms) expr(t);
      break;
    }
    case ExprKind::ReductionOp: {
      const auto& r = e.as<ReductionOp>();
      // The bound index element goes in first with its set, then whether a condition is present,
      // then the operand.
      element(r.index);
      mix(r.condition.has_value());
      if (r.condition) condition(*r.condition);
      box(r.operand);
      break;
    }
  }
}

}  // namespace

// Each call starts a new Hasher from the same initial state, so the result depends only on the
// value passed.
std::size_t hash_value(const Expression& e) {
  Hasher h;
  h.expr(e);
  return h.value();
}

std::size_t hash_value(const PyElement& e) {
  Hasher h;
  h.element(e);
  return h.value();
}

std::size_t hash_value(const PySubscript& s) {
  Hasher h;
  h.subscript(s);
  return h.value();
}

std::size_t hash_value(const ConditionalExpr& c) {
  Hasher h;
  h.condition(c);
  return h.value();
}

}  // namespace tarvolin
