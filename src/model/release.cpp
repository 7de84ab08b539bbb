// Releasing a tree without recursion and without allocating: a work list
// would have to grow, and a destructor must not fail when memory runs out.
//
// The walk goes down the first owned child again and again; a child that owns
// nothing is destroyed in place (a box reset, the last entry of a vector
// popped), and a node left without children is passed back to its parent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "model/expression.h"

namespace tarvolin {

namespace {

// A node that owns children across the heap.
struct NodeRef {
  enum class Kind : std::uint8_t { Expr, Cond, Element, Subscript };
  Kind kind = Kind::Expr;
  void* node = nullptr;
};

NodeRef node_ref(Expression& n) { return {NodeRef::Kind::Expr, &n}; }
NodeRef node_ref(ConditionalExpr& n) { return {NodeRef::Kind::Cond, &n}; }
NodeRef node_ref(PyElement& n) { return {NodeRef::Kind::Element, &n}; }
NodeRef node_ref(PySubscript& n) { return {NodeRef::Kind::Subscript, &n}; }

// ---------------------------------------------------------------- owned slots
// `f(slot)` for every field that owns nodes across the heap, records held in
// place looked through, in a fixed order; stops at the first call that
// returns true. Alternatives are read with get_if: a variant left valueless
// by a failed copy holds nothing.

template <class F>
bool placeholder_slots(PyPlaceholder& p, F& f) {
  return p.shape && f(*p.shape);
}

template <class F>
bool subscript_slots(PySubscript& s, F& f);

template <class F>
bool element_slots(PyElement& e, F& f) {
  auto& set = e.belong_to.v;
  if (auto* range = std::get_if<PyRange>(&set)) return f(range->start) || f(range->end);
  if (auto* p = std::get_if<PyPlaceholder>(&set)) return placeholder_slots(*p, f);
  if (auto* inner = std::get_if<Box<PyElement>>(&set)) return f(*inner);
  if (auto* s = std::get_if<PySubscript>(&set)) return subscript_slots(*s, f);
  return false;
}

template <class F>
bool bound_slots(DecisionVarBound& b, F& f) {
  if (auto* e = std::get_if<Box<Expression>>(&b.v)) return f(*e);
  if (auto* p = std::get_if<PyPlaceholder>(&b.v)) return placeholder_slots(*p, f);
  if (auto* s = std::get_if<Box<PySubscript>>(&b.v)) return f(*s);
  return false;
}

template <class F>
bool decision_var_slots(DecisionVar& v, F& f) {
  return f(v.shape) || bound_slots(v.lower_bound, f) || bound_slots(v.upper_bound, f);
}

template <class F>
bool subscript_slots(PySubscript& s, F& f) {
  auto& var = s.variable.v;
  bool stop = false;
  if (auto* p = std::get_if<PyPlaceholder>(&var)) {
    stop = placeholder_slots(*p, f);
  } else if (auto* e = std::get_if<Box<PyElement>>(&var)) {
    stop = f(*e);
  } else if (auto* d = std::get_if<DecisionVar>(&var)) {
    stop = decision_var_slots(*d, f);
  } else if (auto* inner = std::get_if<Box<PySubscript>>(&var)) {
    stop = f(*inner);
  }
  return stop || f(s.subscripts.items);
}

template <class F>
bool array_slots(Array& a, F& f) {
  if (auto* p = std::get_if<PyPlaceholder>(&a.v)) return placeholder_slots(*p, f);
  if (auto* e = std::get_if<PyElement>(&a.v)) return element_slots(*e, f);
  if (auto* s = std::get_if<PySubscript>(&a.v)) return subscript_slots(*s, f);
  return false;
}

template <class F>
bool expression_slots(Expression& e, F& f) {
  auto& n = e.node;
  if (auto* p = std::get_if<PyPlaceholder>(&n)) return placeholder_slots(*p, f);
  if (auto* el = std::get_if<PyElement>(&n)) return element_slots(*el, f);
  if (auto* v = std::get_if<DecisionVar>(&n)) return decision_var_slots(*v, f);
  if (auto* s = std::get_if<PySubscript>(&n)) return subscript_slots(*s, f);
  if (auto* a = std::get_if<PyArrayLength>(&n)) return array_slots(a->array, f);
  if (auto* u = std::get_if<UnaryOp>(&n)) return f(u->operand);
  if (auto* b = std::get_if<BinaryOp>(&n)) return f(b->left) || f(b->right);
  if (auto* c = std::get_if<CommutativeOp>(&n)) return f(c->terms);
  if (auto* r = std::get_if<ReductionOp>(&n)) {
    return element_slots(r->index, f) || f(r->condition) || f(r->operand);
  }
  return false;
}

template <class F>
bool condition_slots(ConditionalExpr& c, F& f) {
  if (auto* cmp = std::get_if<ComparisonOp>(&c.v)) return f(cmp->left) || f(cmp->right);
  if (auto* op = std::get_if<LogicalOp>(&c.v)) return f(op->terms);
  return false;
}

template <class F>
bool slots(NodeRef n, F& f) {
  switch (n.kind) {
    case NodeRef::Kind::Expr: return expression_slots(*static_cast<Expression*>(n.node), f);
    case NodeRef::Kind::Cond: return condition_slots(*static_cast<ConditionalExpr*>(n.node), f);
    case NodeRef::Kind::Element: return element_slots(*static_cast<PyElement*>(n.node), f);
    case NodeRef::Kind::Subscript: return subscript_slots(*static_cast<PySubscript*>(n.node), f);
  }
  return false;
}

// ---------------------------------------------------------------- one step

// Stops at the first slot that owns anything.
struct AnyOwned {
  template <class T>
  bool operator()(const Box<T>& b) const { return static_cast<bool>(b); }
  template <class T>
  bool operator()(const std::vector<T>& v) const { return !v.empty(); }
  bool operator()(const std::optional<ConditionalExpr>& c) const { return c.has_value(); }
};

bool owns_nothing(NodeRef n) {
  AnyOwned any;
  return !slots(n, any);
}

// At the first slot that owns anything: destroys its child in place when that
// owns nothing itself, else names it as the node to go down into.
struct Step {
  bool destroyed = false;
  std::optional<NodeRef> down;

  template <class T>
  bool operator()(Box<T>& b) {
    if (!b) return false;
    settle(node_ref(*b), [&b] { b.reset(); });
    return true;
  }
  template <class T>
  bool operator()(std::vector<T>& v) {
    if (v.empty()) return false;
    settle(node_ref(v.back()), [&v] { v.pop_back(); });
    return true;
  }
  bool operator()(std::vector<std::optional<Box<Expression>>>& shape) {
    if (shape.empty()) return false;
    std::optional<Box<Expression>>& last = shape.back();
    if (last && *last) {
      settle(node_ref(**last), [&shape] { shape.pop_back(); });
    } else {
      shape.pop_back();
      destroyed = true;
    }
    return true;
  }
  bool operator()(std::optional<ConditionalExpr>& c) {
    if (!c) return false;
    settle(node_ref(*c), [&c] { c.reset(); });
    return true;
  }

  template <class Destroy>
  void settle(NodeRef child, Destroy destroy) {
    if (owns_nothing(child)) {
      destroy();
      destroyed = true;
    } else {
      down = child;
    }
  }
};

// The way back up: the nearest ancestors in a ring, and ancestors at every
// `spacing`-th depth as checkpoints (the spacing doubles when they run out).
// Past the ring the walk resumes at the checkpoint above and goes down again,
// the same way since every child before the path is gone, so the total work
// stays near linear however deep the tree.
class PathBack {
 public:
  explicit PathBack(NodeRef root) : root_(root) {}

  void push(NodeRef parent, NodeRef child) {
    ring_[top_] = parent;
    top_ = (top_ + 1) % kRing;
    if (held_ < kRing) ++held_;
    ++depth_;
    if (depth_ % spacing_ != 0) return;
    if (depth_ / spacing_ > kCheckpoints) {
      for (std::size_t k = 1; k <= kCheckpoints / 2; ++k) {
        checkpoints_[k - 1] = checkpoints_[2 * k - 1];
      }
      spacing_ *= 2;
      if (depth_ % spacing_ != 0) return;
    }
    checkpoints_[depth_ / spacing_ - 1] = child;
  }

  // The node to go on with once `current` owns nothing; false at the root.
  bool up(NodeRef& current) {
    if (depth_ == 0) return false;
    if (held_ > 0) {
      top_ = (top_ + kRing - 1) % kRing;
      --held_;
      --depth_;
      current = ring_[top_];
      return true;
    }
    const std::size_t k = (depth_ - 1) / spacing_;
    current = k == 0 ? root_ : checkpoints_[k - 1];
    depth_ = k * spacing_;
    return true;
  }

 private:
  static constexpr std::size_t kRing = 128;
  static constexpr std::size_t kCheckpoints = 64;
  NodeRef root_;
  NodeRef ring_[kRing];
  NodeRef checkpoints_[kCheckpoints];
  std::size_t top_ = 0, held_ = 0, depth_ = 0, spacing_ = kRing;
};

void release_from(NodeRef root) noexcept {
  if (owns_nothing(root)) return;
  PathBack back(root);
  NodeRef current = root;
  for (;;) {
    Step step;
    slots(current, step);
    if (step.destroyed) continue;
    if (step.down) {
      back.push(current, *step.down);
      current = *step.down;
    } else if (!back.up(current)) {
      return;  // the root owns nothing now
    }
  }
}

}  // namespace

void release_nested(Expression& node) noexcept { release_from(node_ref(node)); }
void release_nested(PyElement& node) noexcept { release_from(node_ref(node)); }
void release_nested(PySubscript& node) noexcept { release_from(node_ref(node)); }
void release_nested(ConditionalExpr& node) noexcept { release_from(node_ref(node)); }

}  // namespace tarvolin
