/*
 * Compiles an expression into a flat plan and runs that plan once per point, adding the
 * expression's function to a Function accumulator. The Compiler appends nodes to nodes_, each
 * node's children as a contiguous run of kids_. function() handles variables, products, powers,
 * Add and sums, scalar() handles numbers and condition() handles sum filters; operators over
 * constants are folded. Whatever the plan does not handle becomes a walker node (ScalarWalk
 * through eval_scalar, FWalk through the Walk callback). The Runner evaluates from root_ over
 * shared frame slots, scratch Functions and the kept_ buffer, and it stores learned ids in the
 * nodes themselves. A false result with no error is a stop that leaves the point to the walker,
 * and a false result with an error reports that error.
 */
#include "interpreter/plan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/builders.h"

namespace tarvolin {

// True for what scalar() compiles into a number: literals, placeholders, elements, lengths, unary
// operators, Mod, other binary operators without a decision variable on the left, and subscripts
// of anything but a decision variable (variant index 2). product() uses it to tell number factors
// from the lone function factor.
bool is_scalar_node(const Expression& e) {
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::ArrayLength:
    case ExprKind::UnaryOp: return true;
    case ExprKind::BinaryOp: {
      const BinaryOp& b = e.as<BinaryOp>();
      return b.kind == BinaryOpKind::Mod || !contains_decision_var(*b.left);
    }
    case ExprKind::Subscript: return e.as<PySubscript>().variable.v.index() != 2;
    default: return false;
  }
}

// The folds of Add, Mul, Min and Max, shared by the runs and by the folding
// of constant operands at compile time, so both give the same bits.
double FunctionPlan::fold_start(Op op) {
  switch (op) {
    // -0.0 + x is x for every x, -0.0 included; a start of 0.0 would turn a sum of -0.0 terms into
    // +0.0.
    case Op::Add: return -0.0;
    case Op::Mul: return 1.0;
    // An empty Min folds to +infinity, and an empty Max (the default below) to -infinity.
    case Op::Min: return HUGE_VAL;
    default: return -HUGE_VAL;
  }
}

double FunctionPlan::fold_step(Op op, double acc, double x) {
  switch (op) {
    // Any op other than Add, Mul and Min steps as Max; fmin and fmax return the other operand when
    // one is NaN.
    case Op::Add: return acc + x;
    case Op::Mul: return acc * x;
    case Op::Min: return std::fmin(acc, x);
    default: return std::fmax(acc, x);
  }
}

// ---------------------------------------------------------------- compiling

class FunctionPlan::Compiler {
 public:
  // Each method appends nodes to the plan and returns the index of the node it made.
  Compiler(Interpreter& interpreter, FunctionPlan& plan) : in_(interpreter), plan_(plan) {}

  // Cleared when nesting is too deep or an element is not in scope; compile then returns no plan.
  bool ok = true;
  // Element names with their frame slots, innermost last; slot_of searches from the end, so a
  // sum's index shadows an outer name that is the same.
  std::vector<std::pair<std::string_view, std::uint32_t>> scope;

  std::uint32_t function(const Expression& e);

 private:
  // Deeper bodies stay with the walker (whose guard knows the stack).
  static constexpr int kMaxDepth = 48;

  // Guards each scalar, condition and function call; past 48 nested levels ok is cleared, and the
  // caller returns node 0 as a placeholder that compile discards with the plan.
  struct Level {
    explicit Level(Compiler& c) : c_(c) {
      if (++c_.depth_ > kMaxDepth) c_.ok = false;
    }
    ~Level() { --c_.depth_; }
    Compiler& c_;
  };

  std::uint32_t add(Node node) {
    plan_.nodes_.push_back(std::move(node));
    // Node indices are 32-bit and are also used as kid entries.
    return static_cast<std::uint32_t>(plan_.nodes_.size() - 1);
  }
  // A node's children are kids_[first, first + count). The child indices must be collected before
  // this call, because compiling the children appends their own kids to kids_ first.
  void set_kids(std::uint32_t node, const std::vector<std::uint32_t>& kids) {
    plan_.nodes_[node].first = static_cast<std::uint32_t>(plan_.kids_.size());
    plan_.nodes_[node].count = static_cast<std::uint32_t>(kids.size());
    plan_.kids_.insert(plan_.kids_.end(), kids.begin(), kids.end());
  }
  std::uint32_t leaf(Op op) {
    Node n;
    n.op = op;
    return add(n);
  }
  // A node left to the interpreter's walker at run time. Because it sets walks_, runs open element
  // scopes so the walker can see the sum indices.
  std::uint32_t walk(Op op, const Expression& e) {
    plan_.walks_ = true;
    Node n;
    n.op = op;
    n.expr = &e;
    return add(n);
  }
  bool slot_of(std::string_view name, std::uint32_t& slot) const {
    for (auto it = scope.rbegin(); it != scope.rend(); ++it) {
      if (it->first == name) {
        slot = it->second;
        return true;
      }
    }
    return false;
  }
  // Compiles the items in order and returns their node indices, ready for set_kids.
  std::vector<std::uint32_t> scalars(const std::vector<Expression>& items) {
    std::vector<std::uint32_t> kids;
    kids.reserve(items.size());
    for (const Expression& item : items) kids.push_back(scalar(item));
    return kids;
  }
  std::uint32_t scalar(const Expression& e);
  // An operator node whose operands are all constants becomes their value.
  std::uint32_t fold(std::uint32_t node);
  std::uint32_t condition(const ConditionalExpr& c);
  std::uint32_t variable(const DecisionVar& v, const std::vector<Expression>* subscripts);
  std::uint32_t product(const Expression& e, const std::vector<Expression>& factors);
  std::uint32_t power(const BinaryOp& b);
  std::int32_t new_scratch() {
    plan_.scratch_.emplace_back();
    return static_cast<std::int32_t>(plan_.scratch_.size() - 1);
  }
  std::uint32_t sum(const ReductionOp& r);
  bool fusable(std::uint32_t body) const;

  Interpreter& in_;
  FunctionPlan& plan_;
  int depth_ = 0;
};

std::uint32_t FunctionPlan::Compiler::scalar(const Expression& e) {
  Level level(*this);
  if (!ok) return 0;
  switch (e.kind()) {
    case ExprKind::NumberLit: {
      const NumericValue& v = e.as<PyNumberLit>().value;
      Node n;
      n.op = Op::Const;
      if (v.is_float()) {
        n.value = v.as_float();
      } else {
        // An integer that no double holds exactly compiles to Fail, so a run stops when it reaches
        // it.
        Result<double> exact = int_to_float_exact(v.as_integer());
        if (!exact.ok()) return leaf(Op::Fail);
        n.value = exact.value();
      }
      return add(n);
    }
    case ExprKind::Placeholder: {
      // Placeholder data is read once, at compile time; missing or non-scalar data gives a Fail
      // node.
      Result<ValueView> value = in_.instance_data_of(e.as<PyPlaceholder>());
      if (!value.ok() || !value.value().is_scalar()) return leaf(Op::Fail);
      Node n;
      n.op = Op::Const;
      n.value = value.value().scalar_value();
      return add(n);
    }
    case ExprKind::Element: {
      Node n;
      n.op = Op::Slot;
      // An element that is not in scope clears ok, and compile returns no plan.
      if (!slot_of(e.as<PyElement>().name, n.slot)) ok = false;
      return add(n);
    }
    // A decision variable in a number's place cannot give a number: Fail.
    case ExprKind::DecisionVar: return leaf(Op::Fail);
    case ExprKind::Subscript: {
      const PySubscript& s = e.as<PySubscript>();
      Node n;
      // Variant 0 is instance data read now into a Data node, 1 is an element whose value sits in
      // a frame slot at run time, 2 is a decision variable (Fail), and any other kind goes to the
      // walker.
      switch (s.variable.v.index()) {
        case 0: {
          Result<ValueView> data = in_.instance_data_of(std::get<0>(s.variable.v));
          if (!data.ok()) return leaf(Op::Fail);
          n.op = Op::Data;
          n.view = data.value();
          break;
        }
        case 1:
          n.op = Op::SlotData;
          if (!slot_of(std::get<1>(s.variable.v)->name, n.slot)) ok = false;
          break;
        case 2: return leaf(Op::Fail);
        default: return walk(Op::ScalarWalk, e);
      }
      // The node is added before its subscripts are compiled, so its index precedes theirs;
      // set_kids then records the subscripts as its kids.
      const std::uint32_t node = add(n);
      set_kids(node, scalars(s.subscripts.items));
      return node;
    }
    case ExprKind::UnaryOp: {
      const UnaryOp& u = e.as<UnaryOp>();
      Node n;
      n.op = Op::Unary;
      n.kind = static_cast<std::uint8_t>(u.kind);
      const std::uint32_t node = add(n);
      set_kids(node, {scalar(*u.operand)});
      // Folding turns, for example, -(2) into a Const with no kids.
      return fold(node);
    }
    case ExprKind::BinaryOp: {
      const BinaryOp& b = e.as<BinaryOp>();
      const std::uint32_t node = leaf(b.kind == BinaryOpKind::Pow ? Op::Pow : Op::Mod);
      // The left operand is compiled before the right one.
      const std::uint32_t left = scalar(*b.left);
      set_kids(node, {left, scalar(*b.right)});
      return fold(node);
    }
    case ExprKind::CommutativeOp: {
      const CommutativeOp& c = e.as<CommutativeOp>();
      Op op = Op::Add;
      switch (c.kind) {
        case CommutativeOpKind::Add: op = Op::Add; break;
        case CommutativeOpKind::Mul: op = Op::Mul; break;
        case CommutativeOpKind::Min: op = Op::Min; break;
        case CommutativeOpKind::Max: op = Op::Max; break;
      }
      const std::uint32_t node = leaf(op);
      set_kids(node, scalars(c.terms));
      return fold(node);
    }
    default: return walk(Op::ScalarWalk, e);  // lengths and reductions
  }
}

// Folds only when every kid is Const. The node keeps its index and becomes a Const with no kids,
// and its old kids stay unused in kids_. It uses the same fold_start, fold_step, std::pow and
// std::fmod as the Runner, so a folded value equals the run's. Example: Add of 2 and 3 folds -0.0,
// then 2.0, then 5.0.
std::uint32_t FunctionPlan::Compiler::fold(std::uint32_t node) {
  Node& n = plan_.nodes_[node];
  for (std::uint32_t k = 0; k < n.count; ++k)
    if (plan_.nodes_[plan_.kids_[n.first + k]].op != Op::Const) return node;
  auto operand = [&](std::uint32_t k) { return plan_.nodes_[plan_.kids_[n.first + k]].value; };
  double value = 0.0;
  switch (n.op) {
    case Op::Unary: value = apply_unary(static_cast<UnaryOpKind>(n.kind), operand(0)); break;
    case Op::Pow: value = std::pow(operand(0), operand(1)); break;
    case Op::Mod: value = std::fmod(operand(0), operand(1)); break;
    default:
      value = fold_start(n.op);
      for (std::uint32_t k = 0; k < n.count; ++k) value = fold_step(n.op, value, operand(k));
  }
  n.op = Op::Const;
  n.value = value;
  n.count = 0;
  return node;
}

std::uint32_t FunctionPlan::Compiler::condition(const ConditionalExpr& c) {
  Level level(*this);
  if (!ok) return 0;
  // A Compare node has two scalar kids (left, right); a Logical node has one condition kid per
  // term.
  if (const ComparisonOp* cmp = std::get_if<ComparisonOp>(&c.v)) {
    Node n;
    n.op = Op::Compare;
    n.kind = static_cast<std::uint8_t>(cmp->kind);
    const std::uint32_t node = add(n);
    const std::uint32_t left = scalar(*cmp->left);
    set_kids(node, {left, scalar(*cmp->right)});
    return node;
  }
  const LogicalOp& l = std::get<LogicalOp>(c.v);
  Node n;
  n.op = Op::Logical;
  n.kind = static_cast<std::uint8_t>(l.kind);
  const std::uint32_t node = add(n);
  std::vector<std::uint32_t> kids;
  // The terms are compiled in order; the Runner evaluates them all.
  for (const ConditionalExpr& term : l.terms) kids.push_back(condition(term));
  set_kids(node, kids);
  return node;
}

std::uint32_t FunctionPlan::Compiler::variable(const DecisionVar& v, const std::vector<Expression>* subscripts) {
  Node n;
  // FVar for a bare variable; FVarSub has one scalar kid per subscript.
  n.op = subscripts != nullptr ? Op::FVarSub : Op::FVar;
  n.var = &v;
  // A binary variable already registered as such has its ids by arithmetic
  // (no bounds to store); any other goes through the interpreter.
  if (v.kind == DecisionVarKind::Binary) {
    // Only when the registered entry has binary kind as well; a name registered with another kind
    // keeps the interpreter path.
    if (auto entry = in_.dvar_namespace.find_entry(v.name);
        entry && in_.dvar_namespace.entries()[*entry].range.kind == DecisionVarKind::Binary)
      n.binary_entry = static_cast<std::uint32_t>(*entry);
  }
  // Its shape (at registration) and bounds may read bound elements.
  if (!reads_data_only(v)) plan_.walks_ = true;
  const std::uint32_t node = add(n);
  if (subscripts != nullptr) set_kids(node, scalars(*subscripts));
  return node;
}

std::uint32_t FunctionPlan::Compiler::product(const Expression& e, const std::vector<Expression>& factors) {
  // Constant factors and at most one other (a variable or any function):
  // more multiply functions together, which the walker does.
  std::vector<std::uint32_t> kids;
  std::int32_t lone = -1;
  for (const Expression& factor : factors) {
    // Number factors become kids directly. The first non-number factor becomes the kid at position
    // lone, and a second one hands the whole product to the walker, as for x * y.
    if (is_scalar_node(factor)) {
      kids.push_back(scalar(factor));
      continue;
    }
    if (lone >= 0) return walk(Op::FWalk, e);
    lone = static_cast<std::int32_t>(kids.size());
    kids.push_back(function(factor));
  }
  Node n;
  n.op = Op::FProduct;
  n.lone = lone;
  if (lone >= 0) {
    // A lone variable needs no scratch, because its id is scaled directly. Any other lone function
    // is built in its own scratch Function at run time and then added scaled. Example: 2 * x[i]
    // gives kids {Const 2, FVarSub}, lone 1, no scratch.
    const Op op = plan_.nodes_[kids[static_cast<std::size_t>(lone)]].op;
    if (op != Op::FVar && op != Op::FVarSub) n.scratch = new_scratch();
  }
  const std::uint32_t node = add(n);
  set_kids(node, kids);
  return node;
}

std::uint32_t FunctionPlan::Compiler::power(const BinaryOp& b) {
  Node n;
  n.op = Op::FPower;
  n.scratch = new_scratch();  // the base, and after it the power
  new_scratch();
  const std::uint32_t node = add(n);
  // Kid 0 is the exponent (a number), kid 1 the base (a function), and the two scratch Functions
  // are consecutive.
  const std::uint32_t exponent = scalar(*b.right);
  set_kids(node, {exponent, function(*b.left)});
  return node;
}

std::uint32_t FunctionPlan::Compiler::sum(const ReductionOp& r) {
  Node n;
  n.op = Op::FSum;
  // The index takes a new frame slot after the bound ones, and its name is kept for the element
  // scope opened for the walker.
  n.slot = static_cast<std::uint32_t>(plan_.frame_.size());
  plan_.frame_.emplace_back();
  plan_.slot_names_.resize(plan_.frame_.size());
  plan_.slot_names_[n.slot] = r.index.name;
  const BelongTo& set = r.index.belong_to;
  if (const PyRange* range = std::get_if<PyRange>(&set.v)) {
    // A range's start and end compile as scalar nodes whose indices are stored in the node; any
    // other set is kept for eval_range at run time.
    n.range_start = static_cast<std::int32_t>(scalar(*range->start));
    n.range_end = static_cast<std::int32_t>(scalar(*range->end));
  } else {
    n.belong_to = &set;
    // An element's set is read from the element stack.
    if (set.v.index() >= 2) plan_.walks_ = true;
  }
  // The index is in scope only while the condition and the body compile.
  scope.emplace_back(r.index.name, n.slot);
  if (r.condition) n.condition = static_cast<std::int32_t>(condition(*r.condition));
  const std::uint32_t operand = function(*r.operand);
  scope.pop_back();
  // Only a sum without a condition is fused, because a conditional sum filters the whole set
  // first.
  n.fused = n.condition < 0 && fusable(operand);
  const std::uint32_t node = add(n);
  set_kids(node, {operand});
  return node;
}

// A binary variable, or a product of numbers and reads of dense arrays with
// one binary variable, every subscript a number or an element: the terms of
// a sum of it differ only by offsets that grow with the sum's value, and run
// in one loop once the variable is registered.
bool FunctionPlan::Compiler::fusable(std::uint32_t body) const {
  const auto& nodes = plan_.nodes_;
  auto plain_subscripts = [&](const Node& n) {
    // kMaxFusedAxes is also the size of the weights array in fused().
    if (n.count > kMaxFusedAxes) return false;
    for (std::uint32_t k = 0; k < n.count; ++k) {
      const Op op = nodes[plan_.kids_[n.first + k]].op;
      if (op != Op::Slot && op != Op::Const) return false;
    }
    return true;
  };
  auto binary_variable = [&](const Node& n) {
    return (n.op == Op::FVar || n.op == Op::FVarSub) && n.var->kind == DecisionVarKind::Binary &&
           plain_subscripts(n);
  };
  const Node& b = nodes[body];
  if (b.op != Op::FProduct) return binary_variable(b);
  // The lone factor must exist and need no scratch (it is a variable), and the other factors must
  // number at most kMaxFusedFactors, the size of fused()'s factor array.
  if (b.lone < 0 || b.scratch >= 0 || b.count > kMaxFusedFactors + 1) return false;
  for (std::uint32_t k = 0; k < b.count; ++k) {
    const Node& factor = nodes[plan_.kids_[b.first + k]];
    if (static_cast<std::int32_t>(k) == b.lone) {
      if (!binary_variable(factor)) return false;
      continue;
    }
    if (factor.op == Op::Const) continue;
    if (factor.op != Op::Data) return false;
    const ArrayView* a = std::get_if<ArrayView>(&factor.view.v);
    // A data factor must be a dense array with one subscript per axis, so that fused() can read it
    // through strides.
    if (a == nullptr || a->ndim != factor.count || !plain_subscripts(factor)) return false;
  }
  return true;
}

// Min, Max, other commutative kinds and non-Sum reductions go to the walker; a binary operator,
// other than Mod, with a decision variable on its left is a power; whatever is left becomes an
// FConst around a scalar.
std::uint32_t FunctionPlan::Compiler::function(const Expression& e) {
  Level level(*this);
  if (!ok) return 0;
  switch (e.kind()) {
    case ExprKind::DecisionVar: return variable(e.as<DecisionVar>(), nullptr);
    case ExprKind::Subscript: {
      const PySubscript& s = e.as<PySubscript>();
      if (s.variable.v.index() == 2) return variable(std::get<2>(s.variable.v), &s.subscripts.items);
      break;
    }
    case ExprKind::BinaryOp:
      if (!is_scalar_node(e)) return power(e.as<BinaryOp>());
      break;
    case ExprKind::CommutativeOp: {
      const CommutativeOp& c = e.as<CommutativeOp>();
      if (c.kind == CommutativeOpKind::Mul) return product(e, c.terms);
      if (c.kind != CommutativeOpKind::Add) return walk(Op::FWalk, e);
      std::vector<std::uint32_t> kids;
      kids.reserve(c.terms.size());
      // Add of functions becomes one FAdd node with one function kid per term, compiled in order.
      for (const Expression& term : c.terms) kids.push_back(function(term));
      const std::uint32_t node = leaf(Op::FAdd);
      set_kids(node, kids);
      return node;
    }
    case ExprKind::ReductionOp: {
      const ReductionOp& r = e.as<ReductionOp>();
      if (r.kind != ReductionOpKind::Sum) return walk(Op::FWalk, e);
      return sum(r);
    }
    default: break;
  }
  // Numbers, placeholders, elements, lengths, unary operators and subscripts
  // of data: a constant.
  Node n;
  n.op = Op::FConst;
  const std::uint32_t node = add(n);
  set_kids(node, {scalar(e)});
  return node;
}

// The bound names take slots 0..n-1, in their order, both in the frame and in scope, and run fills
// those slots from its values. No plan is returned when compiling cleared ok.
std::optional<FunctionPlan> FunctionPlan::compile(Interpreter& interpreter, const Expression& e,
                                                  std::span<const std::string_view> bound) {
  FunctionPlan plan;
  plan.bound_count_ = bound.size();
  plan.frame_.resize(bound.size());
  plan.slot_names_.assign(bound.begin(), bound.end());
  Compiler compiler(interpreter, plan);
  for (std::size_t k = 0; k < bound.size(); ++k) compiler.scope.emplace_back(bound[k], static_cast<std::uint32_t>(k));
  plan.root_ = compiler.function(e);
  if (!compiler.ok) return std::nullopt;
  return plan;
}

// ---------------------------------------------------------------- running

struct FunctionPlan::Runner {
  // The plan is mutable here: a run records learned ids in its nodes and uses its frame, scratch
  // and kept_ buffers, so one plan serves one run at a time.
  FunctionPlan& plan;
  Interpreter& in;
  Walk walk;
  void* context;
  // An error to report as it is (the walker's or the interrupt check's);
  // without one, a stop sends the point to the walker.
  std::optional<Error> error;

  const Node& node(std::uint32_t n) const { return plan.nodes_[n]; }
  std::uint32_t kid(const Node& n, std::uint32_t k) const { return plan.kids_[n.first + k]; }

  bool fail(Error e) {
    error = std::move(e);
    return false;
  }
  // A failure the walker would meet again: a stop, so that it reports the
  // first one in its own order. A fatal error (an interrupt) is reported as
  // it is: its signal is taken, and no walker would meet it again.
  bool stop_unless_fatal(Error e) {
    if (is_fatal(e)) return fail(std::move(e));
    return false;
  }
  // Checks for an interrupt before each term; its failure is reported as it is.
  bool poll() {
    if (Status s = in.poll_step(); !s.ok()) return fail(std::move(s).error());
    return true;
  }

  // scalar() of a child, with elements and numbers (the common operands and
  // subscripts) read without a call.
  bool operand(const Node& n, std::uint32_t k, double& x) {
    const std::uint32_t index = kid(n, k);
    const Node& item = node(index);
    if (item.op == Op::Slot) {
      const ValueView& v = plan.frame_[item.slot];
      if (!v.is_scalar()) return false;
      x = v.scalar_value();
      return true;
    }
    if (item.op == Op::Const) {
      x = item.value;
      return true;
    }
    return scalar(index, x);
  }

  bool indices(const Node& n, IndexList& out) {
    for (std::uint32_t k = 0; k < n.count; ++k) {
      double x;
      if (!operand(n, k, x)) return false;
      // subscript_index without its error: non-negative, truncated, saturated
      if (!(x >= 0.0)) return false;
      out.push_back(saturating_unsigned(x));
    }
    return true;
  }

  // A dense array with one index per axis is read directly, with each index checked against its
  // axis: shape {3, 4}, strides {4, 1} and index {1, 2} read data[6]. Any other view goes through
  // view_get; every failure is a stop.
  static bool read(const ValueView& view, const IndexList& index, double& out) {
    if (const ArrayView* a = std::get_if<ArrayView>(&view.v); a != nullptr && a->ndim == index.size()) {
      const std::uint64_t* i = index.data();
      std::uint64_t offset = 0;
      for (std::size_t k = 0; k < a->ndim; ++k) {
        if (i[k] >= a->shape[k]) return false;
        offset += i[k] * a->strides[k];
      }
      out = a->data[offset];
      return true;
    }
    Result<double> x = view_get(view, index);
    if (!x.ok()) return false;
    out = x.value();
    return true;
  }

  // Evaluates a scalar node recursively. Fail, and any op not listed, returns false without an
  // error: a stop.
  bool scalar(std::uint32_t index, double& out) {
    const Node& n = node(index);
    switch (n.op) {
      case Op::Const: out = n.value; return true;
      case Op::Slot: {
        const ValueView& v = plan.frame_[n.slot];
        if (!v.is_scalar()) return false;
        out = v.scalar_value();
        return true;
      }
      case Op::Data: {
        IndexList i;
        return indices(n, i) && read(n.view, i, out);
      }
      case Op::SlotData: {
        IndexList i;
        return indices(n, i) && read(plan.frame_[n.slot], i, out);
      }
      case Op::Unary: {
        double x;
        if (!scalar(kid(n, 0), x)) return false;
        out = apply_unary(static_cast<UnaryOpKind>(n.kind), x);
        return true;
      }
      case Op::Pow:
      case Op::Mod: {
        double l, r;
        if (!scalar(kid(n, 0), l) || !scalar(kid(n, 1), r)) return false;
        out = n.op == Op::Pow ? std::pow(l, r) : std::fmod(l, r);
        return true;
      }
      case Op::Add:
      case Op::Mul:
      case Op::Min:
      case Op::Max: {
        double acc = fold_start(n.op);
        for (std::uint32_t k = 0; k < n.count; ++k) {
          double x;
          if (!operand(n, k, x)) return false;
          acc = fold_step(n.op, acc, x);
        }
        out = acc;
        return true;
      }
      case Op::ScalarWalk: {
        Result<double> x = in.eval_scalar(*n.expr);
        // A non-fatal walker error becomes a stop, so the walker reports it when it handles the
        // point itself.
        if (!x.ok()) return stop_unless_fatal(std::move(x).error());
        out = x.value();
        return true;
      }
      default: return false;  // Fail
    }
  }

  bool condition(std::uint32_t index, bool& out) {
    const Node& n = node(index);
    if (n.op == Op::Compare) {
      double l, r;
      if (!scalar(kid(n, 0), l) || !scalar(kid(n, 1), r)) return false;
      out = compare(static_cast<ComparisonOpKind>(n.kind), l, r);
      return true;
    }
    // Every term is evaluated, as the walker does.
    std::size_t true_terms = 0;
    for (std::uint32_t k = 0; k < n.count; ++k) {
      bool value;
      if (!condition(kid(n, k), value)) return false;
      if (value) ++true_terms;
    }
    switch (static_cast<LogicalOpKind>(n.kind)) {
      case LogicalOpKind::And: out = true_terms == n.count; break;
      case LogicalOpKind::Or: out = true_terms > 0; break;
      // Xor holds when an odd number of terms are true.
      case LogicalOpKind::Xor: out = true_terms % 2 == 1; break;
    }
    return true;
  }

  // Finds an id three ways, cheapest first: arithmetic on a registered binary entry, the id
  // remembered for a memo entry, then decision_var_id, which may register the variable.
  bool variable(std::uint32_t index, std::uint64_t& id) {
    Node& n = plan.nodes_[index];
    IndexList i;
    if (n.op == Op::FVarSub && !indices(n, i)) return false;
    if (n.binary_entry != UINT32_MAX) {
      const IdRange& range = in.dvar_namespace.entries()[n.binary_entry].range;
      if (i.size() != range.shape.size()) return false;
      std::uint64_t offset = 0;
      for (std::size_t k = 0; k < i.size(); ++k) {
        if (i.data()[k] >= range.shape[k]) return false;
        // Row-major offset: shape {3, 4} and index {1, 2} give 1 * 4 + 2 = 6, so the id is start +
        // 6. A count or index that does not fit is a stop.
        offset = offset * range.shape[k] + i.data()[k];
      }
      id = range.start + offset;
      return true;
    }
    // Bounds stored already at this id: the id is all decision_var_id would do.
    if (n.memo_entry != SIZE_MAX) {
      if (std::optional<std::uint64_t> known = in.remembered_id(n.memo_entry, i)) {
        id = *known;
        return true;
      }
    }
    Result<std::uint64_t> r = in.decision_var_id(*n.var, i);
    // Unlike scalar failures, an error from decision_var_id is reported, not turned into a stop.
    if (!r.ok()) return fail(std::move(r).error());
    id = r.value();
    if (n.memo_entry == SIZE_MAX) {
      // The memo entry is looked up once, after the first call that succeeds, and it stays in the
      // node for later points.
      if (std::optional<std::size_t> entry = in.bounds_memo_entry(*n.var)) n.memo_entry = *entry;
    }
    // Registered by now: later points take the arithmetic.
    if (n.var->kind == DecisionVarKind::Binary) {
      if (auto entry = in.dvar_namespace.find_entry(n.var->name);
          entry && in.dvar_namespace.entries()[*entry].range.kind == DecisionVarKind::Binary)
        n.binary_entry = static_cast<std::uint32_t>(*entry);
    }
    return true;
  }

  // Adds scale times the node's function to acc; terms added before a failure stay in acc.
  bool function(std::uint32_t index, double scale, Function& acc) {
    const Node& n = node(index);
    switch (n.op) {
      case Op::FConst: {
        double x;
        if (!operand(n, 0, x)) return false;
        acc.add_constant(scale * x);
        return true;
      }
      case Op::FVar:
      case Op::FVarSub: {
        std::uint64_t id;
        if (!variable(index, id)) return false;
        acc.add_linear(id, scale);
        return true;
      }
      case Op::FAdd: {
        // Adds a zero constant signed as scale, even when the Add has no terms; each term is
        // preceded by a poll.
        acc.add_constant(scale * 0.0);
        for (std::uint32_t k = 0; k < n.count; ++k) {
          if (!poll() || !function(kid(n, k), scale, acc)) return false;
        }
        return true;
      }
      // Number factors multiply into constant in kid order. The lone factor is a variable id or a
      // function built in scratch, and a scratch function that turns out constant folds into
      // constant. The result is one linear term, a scaled copy of scratch, or a constant.
      case Op::FProduct: {
        double constant = 1.0;
        std::uint64_t id = 0;
        bool has_product = false;
        for (std::uint32_t k = 0; k < n.count; ++k) {
          if (static_cast<std::int32_t>(k) == n.lone) {
            if (n.scratch < 0) {
              if (!variable(kid(n, k), id)) return false;
              continue;
            }
            Function& f = plan.scratch_[static_cast<std::size_t>(n.scratch)];
            f.clear();
            if (!function(kid(n, k), 1.0, f)) return false;
            if (f.is_constant()) {
              constant *= f.constant_term();
            } else {
              has_product = true;
            }
            continue;
          }
          double x;
          if (!operand(n, k, x)) return false;
          constant *= x;
        }
        if (n.lone >= 0 && n.scratch < 0) {
          acc.add_linear(id, scale * constant);
        } else if (has_product) {
          acc.add_scaled(plan.scratch_[static_cast<std::size_t>(n.scratch)], scale * constant);
        } else {
          acc.add_constant(scale * constant);
        }
        return true;
      }
      case Op::FPower: {
        double exponent;
        if (!scalar(kid(n, 0), exponent)) return false;
        // The exponent must be an exact non-negative integer that converts to uint64_t and back
        // unchanged; 2.5, -1 and NaN stop. Power 0 adds the constant scale, power 1 adds the base
        // with no scratch, and powers above kMaxPowerDegree stop.
        const std::uint64_t power = saturating_unsigned(exponent);
        if (!(exponent >= 0.0) || std::trunc(exponent) != exponent || static_cast<double>(power) != exponent)
          return false;
        if (power == 0) {
          acc.add_constant(scale * 1.0);
          return true;
        }
        if (power == 1) return function(kid(n, 1), scale, acc);
        if (power > Function::kMaxPowerDegree) return false;
        Function& base = plan.scratch_[static_cast<std::size_t>(n.scratch)];
        base.clear();
        if (!function(kid(n, 1), 1.0, base)) return false;
        Function& result = plan.scratch_[static_cast<std::size_t>(n.scratch) + 1];
        // Builds base to the power into the second scratch Function; a false result is a stop.
        if (!Function::power_into(base, power, result)) return false;
        acc.add_scaled(result, scale);
        return true;
      }
      case Op::FSum: return sum(n, scale, acc);
      case Op::FWalk: {
        // The callback adds scale times the expression to acc itself, and its errors are reported.
        Status s = walk(context, *n.expr, scale, acc);
        if (!s.ok()) return fail(std::move(s).error());
        return true;
      }
      default: return false;
    }
  }

  // Where the subscripts of `n` put the value v of the sum in slot
  // `sum_slot`: offset + v * stride along axes of `shape` weighted by
  // `weights`, for v below `limit` (`read`: v is a subscript somewhere). The
  // other subscripts (numbers and outer elements) are read once here; false
  // when one fails, as at every term.
  bool affine(const Node& n, std::uint32_t sum_slot, const std::uint64_t* shape, const std::uint64_t* weights,
              std::uint64_t& offset, std::uint64_t& stride, std::uint64_t& limit, bool& read) {
    for (std::uint32_t k = 0; k < n.count; ++k) {
      const Node& item = node(kid(n, k));
      // Example: x[i, 2] with shape {5, 3} and weights {3, 1}, summing over i, gives stride 3,
      // limit 5 and offset 2. x[i, i] gives stride 4 and limit 3.
      if (item.op == Op::Slot && item.slot == sum_slot) {
        read = true;
        stride += weights[k];
        limit = std::min(limit, shape[k]);
        continue;
      }
      double x;
      if (!operand(n, k, x) || !(x >= 0.0)) return false;
      const std::uint64_t i = saturating_unsigned(x);
      if (i >= shape[k]) return false;
      offset += i * weights[k];
    }
    return true;
  }

  // The terms of a fused sum from position `from` of its values on, with
  // its variable registered: what the term-by-term loop does (the same
  // products in the same order, the same ids and polls), where that loop
  // would stop. `range_first`: the first value of a range (null: a set).
  bool fused(const Node& n, double scale, Function& acc, const IndexSet& values, std::uint64_t from,
             const std::uint64_t* range_first) {
    InterruptPoll& poll = in.poll();
    const Node& body = node(kid(n, 0));
    const bool product = body.op == Op::FProduct;
    const Node& var = product ? node(kid(body, static_cast<std::uint32_t>(body.lone))) : body;
    std::uint64_t limit = UINT64_MAX;
    bool fails = false, read = false;
    // ids: start + the row-major offset of the subscripts
    const IdRange& range = in.dvar_namespace.entries()[var.binary_entry].range;
    // id_stride is how far the id moves per step of the sum's value.
    std::uint64_t id = range.start, id_stride = 0;
    if (var.count != range.shape.size()) {
      fails = true;
    } else {
      std::uint64_t weights[kMaxFusedAxes];
      std::uint64_t weight = 1;
      // Row-major weights from the last axis: shape {5, 3} gives {3, 1}. A zero-length axis marks
      // the sum as failing, and the weight stops growing.
      for (std::uint32_t k = var.count; k-- > 0;) {
        if (range.shape[k] == 0) fails = true;  // no subscript fits
        weights[k] = weight;
        if (!fails) weight *= range.shape[k];
      }
      std::uint64_t offset = 0;
      // A failure here does not stop at once: each loop below stops only after the poll of the
      // first term, as the term-by-term loop would.
      if (!fails) fails = !affine(var, n.slot, range.shape.data(), weights, offset, id_stride, limit, read);
      id += offset;
    }
    // factors: data[offset + v * stride], or a number (data null)
    struct Factor {
      const double* data;
      std::uint64_t offset, stride;
      double value;
    };
    Factor factors[kMaxFusedFactors];
    std::uint32_t factor_count = 0;
    if (product) {
      for (std::uint32_t k = 0; k < body.count && !fails; ++k) {
        if (static_cast<std::int32_t>(k) == body.lone) continue;
        const Node& item = node(kid(body, k));
        Factor& f = factors[factor_count++];
        // A Const factor keeps its value. A Data factor replaces it with its data pointer, offset
        // and stride, and shares the one limit with the variable.
        f = Factor{nullptr, 0, 0, item.value};
        if (item.op == Op::Const) continue;
        const ArrayView& a = std::get<ArrayView>(item.view.v);
        f.data = a.data;
        fails = !affine(item, n.slot, a.shape, a.strides, f.offset, f.stride, limit, read);
      }
    }
    // Multiplies the factors in kid order and applies scale last, like FProduct's constant, so
    // each coefficient has the same bits as a term run on its own.
    auto coefficient = [&](std::uint64_t v) {
      double constant = 1.0;
      for (std::uint32_t k = 0; k < factor_count; ++k) {
        const Factor& f = factors[k];
        constant *= f.data != nullptr ? f.data[f.offset + v * f.stride] : f.value;
      }
      return product ? scale * constant : scale;
    };
    if (range_first == nullptr) {
      // A set: each value is read, checked as a subscript is, and appended.
      for (std::uint64_t t = from; t < values.size(); ++t) {
        if (Status s = poll.step(); !s.ok()) return fail(std::move(s).error());
        if (fails) return false;
        std::uint64_t v = 0;
        // When the index is no subscript anywhere, id_stride is 0 and no factor moves, so every
        // term uses v = 0.
        if (read) {
          const ValueView value = values.at(t);
          if (!value.is_scalar() || !(value.scalar_value() >= 0.0)) return false;
          v = saturating_unsigned(value.scalar_value());
          if (v >= limit) return false;
        }
        acc.add_linear(id + v * id_stride, coefficient(v));
      }
      return true;
    }
    // The values are first, first + 1, and so on, count of them; run is how many fit below limit.
    // Example: the range 0..10 from position 2 with limit 5 gives first 2, count 8 and run 3 (v =
    // 2, 3, 4).
    const std::uint64_t first = *range_first + from, count = values.size() - from;
    const std::uint64_t run = fails || first >= limit ? 0 : std::min(count, limit - first);
    // Announces run terms whose ids start at id + first * id_stride and step by id_stride;
    // push_linear then adds them in order.
    acc.begin_linear_run(id + first * id_stride, id_stride, run);
    auto terms = [&](auto coefficient) {
      for (std::uint64_t v = first; v < first + run; ++v) {
        if (Status s = poll.step(); !s.ok()) return fail(std::move(s).error());
        acc.push_linear(id + v * id_stride, coefficient(v));
      }
      return true;
    };
    bool done;
    if (!product) {
      done = terms([&](std::uint64_t) { return scale; });
    } else if (factor_count == 1 && factors[0].data != nullptr) {
      const Factor f = factors[0];  // data[i] * x[i], the common body (1.0 * d is d)
      done = terms([&](std::uint64_t v) { return scale * f.data[f.offset + v * f.stride]; });
    } else {
      done = terms(coefficient);
    }
    if (!done) return false;
    // Fewer terms fitted than remained, so the next one would fail; it is a stop, after that
    // term's poll.
    if (run == count) return true;
    // The term that fails: its poll comes first.
    if (Status s = poll.step(); !s.ok()) return fail(std::move(s).error());
    return false;
  }

  bool sum(const Node& n, double scale, Function& acc) {
    // A zero constant signed as scale is added first, even for an empty set.
    acc.add_constant(scale * 0.0);
    IndexSet values;
    std::uint64_t range_first = 0;
    if (n.belong_to == nullptr) {
      double start, end;
      // Both range ends must be non-negative; a non-empty range ending past kMaxEnumerable stops.
      if (!scalar(static_cast<std::uint32_t>(n.range_start), start) || !(start >= 0.0)) return false;
      if (!scalar(static_cast<std::uint32_t>(n.range_end), end) || !(end >= 0.0)) return false;
      const std::uint64_t first = saturating_unsigned(start);
      const std::uint64_t last = saturating_unsigned(end);
      if (last > first && last > kMaxEnumerable) return false;
      values = IndexSet::range(first, last);
      range_first = first;
    } else {
      Result<IndexSet> set = in.eval_range(*n.belong_to);
      // A non-fatal error from the set is a stop, and a fatal one is reported.
      if (!set.ok()) return stop_unless_fatal(std::move(set).error());
      values = set.value();
    }
    ValueView& slot = plan.frame_[n.slot];
    const std::uint32_t operand = kid(n, 0);
    const bool range = n.belong_to == nullptr;
    auto body = [&](std::uint64_t i) -> bool {
      if (!poll()) return false;
      if (range) {
        slot = ValueView(static_cast<double>(range_first + i));  // as IndexSet::at
      } else {
        slot = values.at(i);
      }
      // Without walker nodes no element scope is needed. With them, the index is pushed as an
      // element while the term runs, so the walker sees its value.
      if (!plan.walks_) return function(operand, scale, acc);
      Interpreter::ElementScope scope(in, plan.slot_names_[n.slot], slot);
      return function(operand, scale, acc);
    };
    if (n.fused) {
      // Term by term until the variable is registered (the first term
      // registers a new one), then the rest in one loop.
      const Node& b = node(operand);
      const Node& var = b.op == Op::FProduct ? node(kid(b, static_cast<std::uint32_t>(b.lone))) : b;
      for (std::uint64_t i = 0; i < values.size(); ++i) {
        // Once binary_entry is set, by compile or by registration in variable() during an earlier
        // term, the rest of the terms, from i on, go to fused().
        if (var.binary_entry != UINT32_MAX) return fused(n, scale, acc, values, i, range ? &range_first : nullptr);
        if (!body(i)) return false;
      }
      return true;
    }
    if (n.condition < 0) {
      for (std::uint64_t i = 0; i < values.size(); ++i)
        if (!body(i)) return false;
      return true;
    }
    // The whole set is filtered first, as the walker does. The kept positions
    // of nested sums follow those of outer ones in one buffer.
    struct Release {
      std::vector<std::uint64_t>& kept;
      std::size_t base;
      // Truncates kept_ back to where this sum began, on every return, so the positions of outer
      // sums survive nested ones.
      ~Release() { kept.resize(base); }
    } release{plan.kept_, plan.kept_.size()};
    std::vector<std::uint64_t>& kept = plan.kept_;
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      if (!poll()) return false;
      slot = values.at(i);
      bool keep;
      // With walker nodes, the condition sees the index as an element as well.
      if (plan.walks_) {
        Interpreter::ElementScope scope(in, plan.slot_names_[n.slot], slot);
        if (!condition(static_cast<std::uint32_t>(n.condition), keep)) return false;
      } else if (!condition(static_cast<std::uint32_t>(n.condition), keep)) {
        return false;
      }
      if (keep) kept.push_back(i);
    }
    // end is fixed before the bodies run, because nested sums append past it and truncate again.
    // kept[k] is read by index each time, since those appends may reallocate the buffer.
    const std::size_t end = kept.size();
    for (std::size_t k = release.base; k < end; ++k)
      if (!body(kept[k])) return false;
    return true;
  }
};

// values must hold bound_count_ entries, in the order of the names given to compile. Returns true
// when the whole function was added, the reported error, or false for a stop; after a stop, acc
// keeps the terms added before it.
Result<bool> FunctionPlan::run(Interpreter& interpreter, const ValueView* values, Function& acc, Walk walk,
                               void* context) {
  for (std::size_t k = 0; k < bound_count_; ++k) frame_[k] = values[k];
  Runner runner{*this, interpreter, walk, context, std::nullopt};
  if (runner.function(root_, 1.0, acc)) return true;
  if (runner.error) return std::move(*runner.error);
  return false;
}

}  // namespace tarvolin
