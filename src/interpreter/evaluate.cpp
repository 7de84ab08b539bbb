#include "interpreter/evaluate.h"

#include "constraint_hints/detect.h"
#include "interpreter/hints_ommx.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <utility>

#include "analysis/element_scope.h"
#include "constraint_hints/detect.h"
#include "interpreter/hints_ommx.h"
#include "interpreter/plan.h"
#include "model/builders.h"
#include "print/number_text.h"
#include "print/printer.h"
#include "util/depth.h"
#include "util/free_memory.h"

namespace tarvolin {
namespace {

Error min_max_error() {
  return Error::interpreter("min and max operations are not supported for decision variables");
}

Error exponent_error(double exponent, const Expression& base) {
  return Error::interpreter(
      "The exponent of the power operator must be a non-negative integer when the base contains "
      "decision variables, but got " +
      float_display_text(exponent) + " on the base `" + fmt(base) + "`");
}

Error power_too_large_error(std::uint64_t exponent, const Expression& base) {
  return Error::interpreter("The power of `" + fmt(base) + "` to the exponent " + uint_text(exponent) +
                            " is too large to expand");
}

// Accumulates functions of expressions into a caller's function, with a pool
// of scratch functions whose buffers are reused from one term to the next.
class FunctionEvaluator {
 public:
  explicit FunctionEvaluator(Interpreter& interpreter) : in_(interpreter) {}

  // acc += scale * f(e)
  Status eval_into(const Expression& e, double scale, Function& acc);
  // The same for a plan's nodes it does not cover.
  static Status walk(void* self, const Expression& e, double scale, Function& acc) {
    return static_cast<FunctionEvaluator*>(self)->eval_into(e, scale, acc);
  }

  // How products are formed. The reference is the every-pair road: every
  // pair of terms kept, nothing merged before the end. A function is first
  // evaluated on the merged road: pairs of coefficient zero left out (see
  // Function::multiply), and a function holding a product's pairs merged
  // (Function::merge_equal_terms) before it takes part in another product,
  // so that a product costs what its merged result costs. That gives the
  // same function up to the rounding of finite sums, with two exceptions,
  // which stop it:
  // - a NaN or infinite coefficient meets a zero left out (times it, the
  //   zero would have been NaN; NaN terms change which coefficient an error
  //   names, or how large a power's base is): a product holding a non-finite
  //   coefficient once a zero was left out stops it;
  // - a coefficient of the every-pair road may overflow where the merged
  //   one does not, or the other way round: an unmerged bound at or above
  //   kSafeBound stops it.
  // It is then evaluated on the every-pair road. That stops past
  // kEveryPairBudget pairs (a product of too many factors), and the function
  // is evaluated with zero pairs left out, nothing merged, within the same
  // budget, and past that on the merged road, unchecked.
  enum class Products : std::uint8_t { MergedChecked, EveryPair, ZeroPairsLeftOut, Merged };
  void start_function(Products mode) {
    mode_ = mode;
    zero_pairs_left_out_ = false;
    stopped_ = false;
    pairs_left_ = kEveryPairBudget;
  }
  // Whether the evaluation stopped for the next mode (its outcome is not the function's).
  bool stopped() const { return stopped_; }
  // Whether a function evaluated on the merged road, checked, has to be
  // evaluated again (a product's check may come too late: a product scaled
  // by a non-finite number once it is formed).
  bool must_evaluate_again(const Function& f) const {
    return mode_ == Products::MergedChecked &&
           (!(f.unmerged_bound() < kSafeBound) || (zero_pairs_left_out_ && f.first_non_finite()));
  }
  static constexpr std::size_t kEveryPairBudget = std::size_t{1} << 22;
  // Sums of fewer than 2^63 terms of this magnitude do not overflow.
  static constexpr double kSafeBound = 0x1p960;

 private:
  // A cleared scratch function for the lease's lifetime.
  class Lease {
   public:
    explicit Lease(FunctionEvaluator& owner) : owner_(owner) {
      if (owner_.used_ == owner_.pool_.size()) owner_.pool_.emplace_back();
      function_ = &owner_.pool_[owner_.used_++];
      function_->clear();
    }
    ~Lease() { --owner_.used_; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Function& operator*() { return *function_; }
    Function* operator->() { return function_; }

   private:
    FunctionEvaluator& owner_;
    Function* function_;
  };

  Status eval_subscript(const PySubscript& s, double scale, Function& acc);
  Status eval_power(const BinaryOp& b, double scale, Function& acc);
  Status eval_product(const std::vector<Expression>& factors, double scale, Function& acc);
  Status eval_reduction(const ReductionOp& r, double scale, Function& acc);
  Status multiply(Function& product, Function& factor);
  // Never seen by a caller: the evaluation is redone when it stops.
  Error stop() {
    stopped_ = true;
    return Error::interpreter("functions to be evaluated again");
  }

  Interpreter& in_;
  Products mode_ = Products::MergedChecked;
  bool zero_pairs_left_out_ = false;
  bool stopped_ = false;
  std::size_t pairs_left_ = 0;  // on the roads that merge nothing
  std::deque<Function> pool_;  // stable addresses
  std::size_t used_ = 0;
};

Status FunctionEvaluator::eval_into(const Expression& e, double scale, Function& acc) {
  // Only the kinds that come back here take a level of the depth guard (its
  // thread-local count is not free); the others go to eval_scalar, which
  // guards its own recursion, or to no recursion at all.
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::ArrayLength:
    case ExprKind::UnaryOp: {
      TV_TRY(double x, in_.eval_scalar(e));
      acc.add_constant(scale * x);
      return Status();
    }
    case ExprKind::DecisionVar: {
      TV_TRY(std::uint64_t id, in_.decision_var_id(e.as<DecisionVar>(), {}));
      acc.add_linear(id, scale);
      return Status();
    }
    case ExprKind::Subscript: return eval_subscript(e.as<PySubscript>(), scale, acc);
    case ExprKind::BinaryOp: {
      const BinaryOp& b = e.as<BinaryOp>();
      if (b.kind == BinaryOpKind::Mod || !contains_decision_var(*b.left)) {
        TV_TRY(double x, in_.eval_scalar(e));
        acc.add_constant(scale * x);
        return Status();
      }
      DepthGuard guard;
      return eval_power(b, scale, acc);
    }
    case ExprKind::CommutativeOp: {
      DepthGuard guard;
      const CommutativeOp& c = e.as<CommutativeOp>();
      switch (c.kind) {
        case CommutativeOpKind::Add: {
          acc.add_constant(scale * 0.0);
          for (const Expression& term : c.terms) {
            TV_CHECK(in_.poll_step());  // leaf terms take no guard, so no step of their own
            TV_CHECK(eval_into(term, scale, acc));
          }
          return Status();
        }
        case CommutativeOpKind::Mul: return eval_product(c.terms, scale, acc);
        case CommutativeOpKind::Min:
        case CommutativeOpKind::Max: return min_max_error();
      }
      throw InternalFault("unknown commutative operator");
    }
    case ExprKind::ReductionOp: {
      DepthGuard guard;
      return eval_reduction(e.as<ReductionOp>(), scale, acc);
    }
  }
  throw InternalFault("unknown expression kind");
}

Status FunctionEvaluator::eval_subscript(const PySubscript& s, double scale, Function& acc) {
  IndexList indices;
  TV_CHECK(in_.eval_subscripts(s.subscripts.items, indices));
  if (const DecisionVar* v = std::get_if<DecisionVar>(&s.variable.v)) {
    TV_TRY(std::uint64_t id, in_.decision_var_id(*v, indices));
    acc.add_linear(id, scale);
    return Status();
  }
  TV_TRY(ValueView data, in_.subscripted_data(s.variable));
  TV_TRY(double x, view_get(data, indices));
  acc.add_constant(scale * x);
  return Status();
}

Status FunctionEvaluator::eval_power(const BinaryOp& b, double scale, Function& acc) {
  TV_TRY(double exponent, in_.eval_scalar(*b.right));
  const std::uint64_t n = saturating_unsigned(exponent);
  if (!(exponent >= 0.0) || std::trunc(exponent) != exponent || static_cast<double>(n) != exponent)
    return exponent_error(exponent, *b.left);
  if (n == 0) {
    acc.add_constant(scale * 1.0);
    return Status();
  }
  if (n == 1) return eval_into(*b.left, scale, acc);
  // Refused before the base is expanded: no function of degree one or more
  // survives such a power.
  if (n > Function::kMaxPowerDegree) return power_too_large_error(n, *b.left);
  Lease base(*this);
  TV_CHECK(eval_into(*b.left, 1.0, *base));
  // Its size decides whether the power is expanded.
  if (must_evaluate_again(*base)) return stop();
  Lease power(*this);
  if (!Function::power_into(*base, n, *power)) return power_too_large_error(n, *b.left);
  acc.add_scaled(std::move(*power), scale);
  return Status();
}

Status FunctionEvaluator::eval_product(const std::vector<Expression>& factors, double scale, Function& acc) {
  // Factors are evaluated left to right; constant ones fold into one number,
  // the others are multiplied together once all are known. A lone variable
  // factor (the common coefficient * x[i]) stays an id until the end.
  double constant = 1.0;
  Lease product(*this);  // leases end in reverse order, so this one comes first
  bool has_product = false;
  std::optional<std::uint64_t> lone_variable;
  auto take_lone_variable = [&]() -> Status {
    if (!lone_variable) return Status();
    if (has_product) {
      Function variable = Function::variable(*lone_variable);
      TV_CHECK(multiply(*product, variable));
    } else {
      product->add_linear(*lone_variable, 1.0);
      has_product = true;
    }
    lone_variable.reset();
    return Status();
  };
  for (const Expression& factor : factors) {
    if (is_scalar_node(factor)) {
      TV_TRY(double x, in_.eval_scalar(factor));
      constant *= x;
      continue;
    }
    if (!has_product && !lone_variable) {
      if (const DecisionVar* v = factor.get_if<DecisionVar>()) {
        TV_TRY(lone_variable, in_.decision_var_id(*v, {}));
        continue;
      }
      if (const PySubscript* s = factor.get_if<PySubscript>(); s != nullptr && s->variable.v.index() == 2) {
        IndexList indices;
        TV_CHECK(in_.eval_subscripts(s->subscripts.items, indices));
        TV_TRY(lone_variable, in_.decision_var_id(std::get<2>(s->variable.v), indices));
        continue;
      }
    }
    Lease f(*this);
    TV_CHECK(eval_into(factor, 1.0, *f));
    if (f->is_constant()) {
      constant *= f->constant_term();
      continue;
    }
    TV_CHECK(take_lone_variable());
    if (!has_product) {
      std::swap(*product, *f);
      has_product = true;
    } else {
      TV_CHECK(multiply(*product, *f));
    }
  }
  if (lone_variable && !has_product) {
    acc.add_linear(*lone_variable, scale * constant);
  } else if (has_product) {
    TV_CHECK(take_lone_variable());
    acc.add_scaled(std::move(*product), scale * constant);
  } else {
    acc.add_constant(scale * constant);
  }
  return Status();
}

Status FunctionEvaluator::eval_reduction(const ReductionOp& r, double scale, Function& acc) {
  const ConditionalExpr* condition = r.condition ? &*r.condition : nullptr;
  if (r.kind == ReductionOpKind::Sum) {
    acc.add_constant(scale * 0.0);
    return in_.for_each_element_value(r.index, condition,
                                      [&]() -> Status { return eval_into(*r.operand, scale, acc); });
  }
  Lease product(*this);
  product->add_constant(1.0);
  TV_CHECK(in_.for_each_element_value(r.index, condition, [&]() -> Status {
    Lease factor(*this);
    TV_CHECK(eval_into(*r.operand, 1.0, *factor));
    TV_CHECK(multiply(*product, *factor));
    return Status();
  }));
  acc.add_scaled(std::move(*product), scale);
  return Status();
}

Status FunctionEvaluator::multiply(Function& product, Function& factor) {
  if (mode_ == Products::EveryPair || mode_ == Products::ZeroPairsLeftOut) {
    const std::size_t a = product.term_count() + 1;
    const std::size_t b = factor.term_count() + 1;
    if (a > pairs_left_ / b) return stop();
    pairs_left_ -= a * b;
    product.multiply(factor, mode_ == Products::EveryPair ? Function::ZeroPairs::Kept : Function::ZeroPairs::LeftOut);
    return Status();
  }
  if (product.holds_unmerged_pairs()) product.merge_equal_terms();
  if (factor.holds_unmerged_pairs()) factor.merge_equal_terms();
  product.multiply(factor);
  zero_pairs_left_out_ |= product.zero_terms_left_out();
  // A non-finite coefficient in either factor is one in the product.
  if (must_evaluate_again(product)) return stop();
  return Status();
}

Error non_finite_error(double value) {
  return Error::interpreter("The evaluated function has a coefficient that is not a finite number: " +
                            float_display_text(value));
}

// ---------------------------------------------------------------- forall

struct ForallPlan {
  // Item positions in evaluation order.
  std::vector<std::size_t> order;
};

Result<ForallPlan> order_forall_items(const Interpreter& interpreter, const std::vector<IndexItem>& items) {
  ForallPlan plan;
  std::vector<bool> placed(items.size(), false);
  auto is_placed_name = [&](std::string_view name) {
    for (std::size_t k : plan.order)
      if (items[k].element.name == name) return true;
    return false;
  };
  while (plan.order.size() < items.size()) {
    bool progress = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (placed[k]) continue;
      const BelongTo& set = items[k].element.belong_to;
      bool ready = true;
      if (const auto* element = std::get_if<Box<PyElement>>(&set.v)) {
        const std::string& name = (*element)->name;
        ready = interpreter.element_value(name).ok() || is_placed_name(name);
      }
      if (ready) {
        placed[k] = true;
        plan.order.push_back(k);
        progress = true;
      }
    }
    if (!progress) {
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (!placed[k])
          return Error::interpreter("Unbound element '" + items[k].element.name + "' is used in forall");
      }
    }
  }
  return plan;
}

// The assignments of the ordered items that every condition keeps, as one
// row of values per assignment in forall-list order (views into instance
// data), filtered as they are made: memory follows the rows kept. Every
// value of every set is a step of the poll: a later set may be empty, so
// that no row is ever reached.
class ForallExpansion {
 public:
  ForallExpansion(Interpreter& interpreter, const std::vector<IndexItem>& items, const ForallPlan& plan)
      : in_(interpreter), items_(items), plan_(plan), current_(items.size()) {
    conditional_ =
        std::any_of(items.begin(), items.end(), [](const IndexItem& item) { return item.condition.has_value(); });
  }

  // Every set is evaluated before a condition's error counts (a set's error
  // wins over it wherever it comes), so the first such error waits for the
  // end of the expansion, and no row is kept after it. Out of line: inlined,
  // it makes the per-point loop of eval_constraint slower.
  [[gnu::noinline]] Result<std::vector<ValueView>> run() {
    TV_CHECK(expand(0));
    if (condition_error_) return std::move(*condition_error_);
    return std::move(rows_);
  }

 private:
  Status expand(std::size_t depth) {
    if (depth == plan_.order.size()) return keep_if_accepted();
    const std::size_t k = plan_.order[depth];
    TV_TRY(IndexSet values, in_.eval_range(items_[k].element.belong_to));
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      TV_CHECK(in_.poll_step());
      current_[k] = values.at(i);
      Interpreter::ElementScope scope(in_, items_[k].element.name, current_[k]);
      TV_CHECK(expand(depth + 1));
    }
    return Status();
  }

  // Conditions in forall-list order; the first false one drops the row.
  Status keep_if_accepted() {
    if (condition_error_) return Status();
    if (conditional_) {
      for (const IndexItem& item : items_) {
        if (!item.condition) continue;
        Result<bool> keep = in_.eval_condition(*item.condition);
        if (!keep.ok()) {
          if (is_fatal(keep.error())) return std::move(keep).error();
          condition_error_ = std::move(keep).error();
          return Status();
        }
        if (!*keep) return Status();
      }
    }
    rows_.insert(rows_.end(), current_.begin(), current_.end());
    return Status();
  }

  Interpreter& in_;
  const std::vector<IndexItem>& items_;
  const ForallPlan& plan_;
  bool conditional_ = false;
  std::vector<ValueView> current_;  // by item position
  std::vector<ValueView> rows_;
  std::optional<Error> condition_error_;
};

// The sets of a forall list without conditions whose items range over sets
// that no other item of the list reads: its points are every combination of
// one value per item, row-major (the last item fastest), so they are counted
// through instead of expanded row by row. Each value's "forall." parameter
// entry is encoded once.
struct ForallAxes {
  struct Axis {
    std::vector<ValueView> values;
    std::string entries;             // encoded entries, back to back
    std::vector<std::size_t> ends;   // the end of each value's entry
    std::string_view entry(std::size_t v) const {
      const std::size_t start = v == 0 ? 0 : ends[v - 1];
      return std::string_view(entries).substr(start, ends[v] - start);
    }
  };
  std::vector<Axis> axes;  // in forall-list order; none when count is 0
  std::size_t count = 0;
};

// Whether an item's set may read another item of the list (its element's
// chain or the set's expressions name one); those are expanded row by row.
bool reads_other_items(const std::vector<IndexItem>& items) {
  for (const IndexItem& item : items) {
    const ElementScope scope = element_names(Expression(item.element));
    for (const ElementSet* set : {&scope.bound, &scope.free}) {
      for (const PyElement& e : *set) {
        if (e == item.element) continue;
        for (const IndexItem& other : items) {
          if (other.element.name == e.name) return true;
        }
      }
    }
  }
  return false;
}

// The axes of a forall list over sets that no item of the list reads, or
// nothing when its points have to be expanded row by row: an item reads
// another item or has a condition, or the count overflows. Each set is
// evaluated once, in list order, as the expansion evaluates it first. An
// empty set makes the list empty (count 0, no axes) whatever the conditions
// say: the expansion evaluates no later set, and no condition, then.
Result<std::optional<ForallAxes>> forall_axes(Interpreter& interpreter, const std::vector<IndexItem>& items,
                                              const ForallPlan& plan) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (plan.order[k] != k) return std::optional<ForallAxes>();
  }
  if (reads_other_items(items)) return std::optional<ForallAxes>();
  // The sets' sizes first: one too large for memory stops before any entry is made.
  std::vector<IndexSet> sets;
  sets.reserve(items.size());
  std::size_t count = 1;
  bool overflow = false;
  for (const IndexItem& item : items) {
    TV_TRY(IndexSet set, interpreter.eval_range(item.element.belong_to));
    if (set.size() == 0) return std::optional<ForallAxes>(ForallAxes{});
    if (overflow || set.size() > std::numeric_limits<std::size_t>::max() / items.size() / count) {
      overflow = true;  // the later sets may still be empty
      continue;
    }
    count *= static_cast<std::size_t>(set.size());
    sets.push_back(std::move(set));
  }
  const bool conditional =
      std::any_of(items.begin(), items.end(), [](const IndexItem& item) { return item.condition.has_value(); });
  if (overflow || conditional) return std::optional<ForallAxes>();
  ForallAxes out;
  out.count = count;
  out.axes.resize(items.size());
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k) {
    ForallAxes::Axis& axis = out.axes[k];
    const std::string key = "forall." + items[k].element.name;
    const std::size_t n = static_cast<std::size_t>(sets[k].size());
    axis.values.reserve(n);
    axis.ends.reserve(n);
    for (std::size_t v = 0; v < n; ++v) {
      TV_CHECK(interpreter.poll_step());
      axis.values.push_back(sets[k].at(v));
      text.clear();
      write_json(axis.values.back(), text);
      ommx::encode_parameter_entry(key, text, axis.entries);
      axis.ends.push_back(axis.entries.size());
    }
  }
  return std::optional<ForallAxes>(std::move(out));
}

// Binds one row's elements for the lifetime of the guard.
class RowBindings {
 public:
  RowBindings(Interpreter& interpreter, const std::vector<IndexItem>& items, const ValueView* row)
      : stack_(interpreter.element_stack), size_(stack_.size()) {
    for (std::size_t k = 0; k < items.size(); ++k) stack_.push_back({items[k].element.name, row[k]});
  }
  ~RowBindings() { stack_.resize(size_); }
  RowBindings(const RowBindings&) = delete;
  RowBindings& operator=(const RowBindings&) = delete;

 private:
  std::vector<ElementBinding>& stack_;
  std::size_t size_;
};

// The row as integers, or nothing when a value is no number; `out` keeps its buffer.
void values_as_integers(const ValueView* row, std::size_t n, std::vector<std::int64_t>& out) {
  out.clear();
  for (std::size_t k = 0; k < n; ++k) {
    if (!row[k].is_scalar()) {
      out.clear();
      return;
    }
    out.push_back(saturating_signed(row[k].scalar_value()));
  }
}

// One evaluation of a non-scalar expression into `result`, by the plan
// where there is one (inlined: this is the cost of every point).
[[gnu::always_inline]] inline Status eval_function_once(FunctionEvaluator& evaluator, Interpreter& interpreter,
                                                      const Expression& expression, Function& result,
                                                      FunctionPlan* plan, const ValueView* bound,
                                                      const std::vector<IndexItem>* unbound) {
  result.clear();
  bool done = false;
  if (plan != nullptr) {
    TV_TRY(done, plan->run(interpreter, bound, result, &FunctionEvaluator::walk, &evaluator));
    if (!done) result.clear();  // the walker meets what stopped the plan
  }
  if (!done) {
    std::optional<RowBindings> bind;
    if (unbound != nullptr) bind.emplace(interpreter, *unbound, bound);
    TV_CHECK(evaluator.eval_into(expression, 1.0, result));
  }
  return Status();
}

// The evaluations after one on the merged road that has to be evaluated
// again: on the every-pair road, then, past its budget, with zero pairs left
// out, and past that on the merged road, unchecked.
[[gnu::noinline]] Status eval_function_again(FunctionEvaluator& evaluator, Interpreter& interpreter,
                                             const Expression& expression, Function& result, FunctionPlan* plan,
                                             const ValueView* bound, const std::vector<IndexItem>* unbound) {
  using Products = FunctionEvaluator::Products;
  Status status;
  for (Products mode : {Products::EveryPair, Products::ZeroPairsLeftOut, Products::Merged}) {
    evaluator.start_function(mode);
    status = eval_function_once(evaluator, interpreter, expression, result, plan, bound, unbound);
    if (!evaluator.stopped() || (!status.ok() && is_fatal(status.error()))) break;
  }
  return status;
}

// `result` is overwritten (its buffers are kept, so a caller evaluating many
// points of one constraint allocates only when a point grows past the others).
// `plan`: the expression's plan, run with the bound names at `bound`;
// `unbound`: the forall items those are values of, when not yet on the
// element stack (bound here if the walker has to take over).
Status eval_function_into(FunctionEvaluator& evaluator, Interpreter& interpreter, const Expression& expression,
                          Function& result, FunctionPlan* plan = nullptr, const ValueView* bound = nullptr,
                          const std::vector<IndexItem>* unbound = nullptr) {
  if (is_scalar_node(expression)) {
    // The constant is the scalar value itself, -0.0 included.
    TV_TRY(double x, interpreter.eval_scalar(expression));
    result = Function::constant(x);
  } else {
    evaluator.start_function(FunctionEvaluator::Products::MergedChecked);
    Status status = eval_function_once(evaluator, interpreter, expression, result, plan, bound, unbound);
    const bool again = status.ok() ? evaluator.must_evaluate_again(result)
                                   : evaluator.stopped() && !is_fatal(status.error());
    if (again) status = eval_function_again(evaluator, interpreter, expression, result, plan, bound, unbound);
    TV_CHECK(std::move(status));
  }
  if (auto bad = result.normalize_and_find_non_finite()) return non_finite_error(*bad);
  return Status();
}

// Whether the body holds a sum where a plan runs it (in function position,
// not inside a scalar): without one, evaluating it once gains nothing from
// compiling it first.
bool has_function_sum(const Expression& expression) {
  std::vector<const Expression*> pending{&expression};
  while (!pending.empty()) {
    const Expression& e = *pending.back();
    pending.pop_back();
    switch (e.kind()) {
      case ExprKind::ReductionOp:
        if (e.as<ReductionOp>().kind == ReductionOpKind::Sum) return true;
        break;
      case ExprKind::CommutativeOp:
        for (const Expression& term : e.as<CommutativeOp>().terms) pending.push_back(&term);
        break;
      case ExprKind::BinaryOp:
        if (!is_scalar_node(e)) pending.push_back(&*e.as<BinaryOp>().left);
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace

Result<Function> eval_function(Interpreter& interpreter, const Expression& expression) {
  Interpreter::LookupScope lookups(interpreter);
  FunctionEvaluator evaluator(interpreter);
  std::optional<FunctionPlan> plan;
  if (!is_scalar_node(expression) && has_function_sum(expression))
    plan = FunctionPlan::compile(interpreter, expression, {});
  Function result;
  TV_CHECK(eval_function_into(evaluator, interpreter, expression, result, plan ? &*plan : nullptr));
  return result;
}

Result<std::vector<ommx::Constraint>> eval_constraint(Interpreter& interpreter,
                                                      const std::optional<std::string>& key,
                                                      const Constraint& constraint) {
  std::vector<ommx::Constraint> out;
  TV_CHECK(eval_constraint(interpreter, key, constraint, [&](const ommx::Constraint& c) -> Status {
    out.push_back(c);
    // The entries as pairs again, in the same order.
    for (auto& entry : ommx::decode_parameter_entries(c.encoded_parameters)) out.back().parameters.push_back(std::move(entry));
    out.back().encoded_parameters.clear();
    return Status();
  }));
  return out;
}

Status eval_constraint(Interpreter& interpreter, const std::optional<std::string>& key, const Constraint& constraint,
                       const ConstraintSink& sink) {
  const bool greater = constraint.sense == ConstraintSense::GreaterThanEqual;
  const Expression function_expression =
      greater ? sub(constraint.right, constraint.left) : sub(constraint.left, constraint.right);
  const ommx::Equality equality =
      constraint.sense == ConstraintSense::Equal ? ommx::Equality::EqualToZero : ommx::Equality::LessThanOrEqualToZero;
  // After function_expression: the trees it holds outlive the scope.
  Interpreter::LookupScope lookups(interpreter);
  // One copy of the sides, shared by every point.
  const ConstraintOrigin origin_value{ConstraintSchema{constraint.sense, constraint.left, constraint.right}};
  auto origin = [&] { return origin_value; };

  const std::vector<IndexItem>& items = constraint.forall.items();
  if (items.empty()) {
    std::vector<ConstraintDefinition> definitions;
    definitions.emplace_back(ConstraintSubscript{}, origin());
    TV_TRY(auto ids, interpreter.constraint_namespace(key).register_definitions(constraint.name, std::move(definitions)));
    TV_TRY(Function f, eval_function(interpreter, function_expression));
    return sink(ommx::Constraint{ids.at(0), equality, std::move(f), {}, constraint.name, {}, {}});
  }

  const std::size_t width = items.size();
  TV_TRY(ForallPlan plan, order_forall_items(interpreter, items));
  TV_TRY(std::optional<ForallAxes> axes, forall_axes(interpreter, items, plan));
  // An empty set: no rows, as the expansion would find after stepping
  // through every value of the sets before it.
  const bool empty = axes && axes->count == 0;
  if (empty) axes.reset();
  // Points are either the axes' combinations or rows expanded one by one.
  std::vector<ValueView> rows;  // the accepted rows, back to back
  std::size_t point_count = 0;
  if (axes) {
    point_count = axes->count;
  } else {
    if (!empty) {
      TV_TRY(rows, ForallExpansion(interpreter, items, plan).run());
    }
    point_count = rows.size() / width;
  }

  std::optional<ConstraintPoints> points;
  if (axes) {
    std::vector<std::vector<ValueView>> values;
    values.reserve(width);
    for (const ForallAxes::Axis& axis : axes->axes) values.push_back(axis.values);
    TV_TRY(points, ConstraintPoints::from_product(values, point_count, origin(), interpreter.poll()));
  } else {
    TV_TRY(points, ConstraintPoints::from_rows(width, rows, origin(), interpreter.poll()));
  }
  // Points over ranges of integers differ from each other by construction.
  const bool distinct = std::all_of(items.begin(), items.end(),
                                    [](const IndexItem& item) { return item.element.belong_to.v.index() == 0; });
  TV_TRY(auto ids,
         interpreter.constraint_namespace(key).register_points(constraint.name, std::move(*points), distinct));

  // Parameters in ascending key order (the canonical order of map entries).
  std::vector<std::size_t> parameter_order(width);
  std::iota(parameter_order.begin(), parameter_order.end(), 0);
  std::sort(parameter_order.begin(), parameter_order.end(),
            [&](std::size_t a, std::size_t b) { return items[a].element.name < items[b].element.name; });

  // Rows of numbers only are kept as numbers (a fifth of their views' size)
  // while the points are evaluated.
  const bool all_numbers =
      !axes && std::all_of(rows.begin(), rows.end(), [](const ValueView& v) { return v.is_scalar(); });
  std::vector<double> numbers;
  if (all_numbers) {
    numbers.reserve(rows.size());
    for (const ValueView& v : rows) numbers.push_back(v.scalar_value());
    const std::size_t freed = rows.capacity() * sizeof(ValueView);
    std::vector<ValueView>().swap(rows);
    if (freed >= kReturnFreeMemoryBytes) return_free_memory();
  }
  // The current point's row; over axes, `at` holds each item's value index.
  std::vector<ValueView> point_row(all_numbers || axes ? width : 0);
  std::vector<std::size_t> at(axes ? width : 0, 0);
  if (axes) {
    for (std::size_t k = 0; k < width; ++k) point_row[k] = axes->axes[k].values[0];
  }

  // Ids of this call lie between the smallest and the largest (all handed
  // out by the namespace, so the span is no wider than it).
  const std::uint64_t first_id = ids.empty() ? 0 : *std::min_element(ids.begin(), ids.end());
  const std::uint64_t last_id = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
  std::vector<bool> emitted(ids.empty() ? 0 : static_cast<std::size_t>(last_id - first_id + 1), false);
  FunctionEvaluator evaluator(interpreter);  // its scratch buffers serve every point
  std::optional<FunctionPlan> body;
  if (point_count != 0 && !is_scalar_node(function_expression)) {
    std::vector<std::string_view> names;
    names.reserve(width);
    for (const IndexItem& item : items) names.push_back(item.element.name);
    body = FunctionPlan::compile(interpreter, function_expression, names);
  }
  // One record serves every point: the name and keys are set once, the value
  // strings keep their buffers.
  ommx::Constraint c;
  c.equality = equality;
  c.name = constraint.name;
  if (!axes) {
    c.parameters.reserve(width);
    for (std::size_t k : parameter_order) c.parameters.emplace_back("forall." + items[k].element.name, std::string());
  }
  for (std::size_t a = 0; a < point_count; ++a) {
    TV_CHECK(interpreter.poll_step());
    if (axes && a != 0) {
      // The next combination: the last item steps fastest.
      for (std::size_t k = width; k-- > 0;) {
        const ForallAxes::Axis& axis = axes->axes[k];
        const bool carry = ++at[k] == axis.values.size();
        if (carry) at[k] = 0;
        point_row[k] = axis.values[at[k]];
        if (!carry) break;
      }
    }
    // A point given twice has one id and one constraint.
    if (emitted[ids[a] - first_id]) continue;
    emitted[ids[a] - first_id] = true;
    const ValueView* row = all_numbers || axes ? point_row.data() : &rows[a * width];
    if (all_numbers) std::copy_n(&numbers[a * width], width, point_row.begin());
    c.id = ids[a];
    values_as_integers(row, width, c.subscripts);
    if (axes) {
      c.encoded_parameters.clear();
      for (std::size_t k : parameter_order) c.encoded_parameters += axes->axes[k].entry(at[k]);
    } else {
      for (std::size_t p = 0; p < width; ++p) {
        c.parameters[p].second.clear();
        write_json(row[parameter_order[p]], c.parameters[p].second);
      }
    }
    // A plan that reads no element stack runs without the row bound there.
    const bool bind_now = !body || body->walks();
    std::optional<RowBindings> bind;
    if (bind_now) bind.emplace(interpreter, items, row);
    // The record's function keeps its buffers from point to point.
    TV_CHECK(eval_function_into(evaluator, interpreter, function_expression, c.function, body ? &*body : nullptr, row,
                                bind_now ? nullptr : &items));
    TV_CHECK(sink(c));
  }
  return Status();
}

Status list_decision_variables(const Interpreter& interpreter, EvaluatedInstance& out) {
  TV_CHECK(check_decision_variable_bounds(interpreter.dvar_namespace));
  out.variables = std::make_unique<NamespaceVariables>(interpreter.dvar_namespace);
  out.instance.decision_variables.clear();
  out.instance.variable_source = out.variables.get();
  return Status();
}

Result<EvaluatedInstance> eval_problem_instance(Interpreter& interpreter, const Problem& problem,
                                                const std::optional<std::vector<HintName>>& hints) {
  EvaluatedInstance result;
  ommx::Instance& instance = result.instance;
  TV_TRY(instance.objective, eval_function(interpreter, problem.objective));
  const std::optional<std::string> key = problem.name;
  // Each constraint is encoded as soon as it is made: only its bytes are kept.
  for (const auto& [name, constraint] : problem.constraints) {
    const std::size_t before = instance.encoded_constraints.size();
    TV_CHECK(eval_constraint(interpreter, key, constraint, [&](const ommx::Constraint& c) -> Status {
      instance.encoded_constraints.append(c);
      return Status();
    }));
    // Its points' buffers are freed: a large constraint's go back before the next one.
    if (instance.encoded_constraints.size() - before >= kReturnFreeMemoryBytes) return_free_memory();
  }
  if (!problem.custom_penalty_terms.empty()) return Error::interpreter("Custom penalty term is not supported yet");
  {
    static const HintName kDefaultHints[] = {HintName::OneHot, HintName::SOS1};
    const std::span<const HintName> names =
        hints ? std::span<const HintName>(*hints) : std::span<const HintName>(kDefaultHints);
    // The detectors read the constraints in name order.
    std::vector<Constraint> constraints;
    if (!names.empty()) {
      constraints.reserve(problem.constraints.size());
      for (const auto& [name, constraint] : problem.constraints) constraints.push_back(constraint);
    }
    TV_TRY(DetectedHints detected, hints::detect_constraint_hints(
                                       hints::HintDetectionConfig::default_config().with_hints(names), constraints));
    TV_TRY(OmmxHints converted, hints_to_ommx(interpreter, key, detected));
    instance.one_hot_constraints = std::move(converted.one_hot);
    instance.sos1_constraints = std::move(converted.sos1);
    for (auto& c : converted.derived) instance.constraints.push_back(std::move(c));
  }
  instance.sense = problem.sense == ProblemSense::Maximize ? ommx::Sense::Maximize : ommx::Sense::Minimize;
  TV_CHECK(list_decision_variables(interpreter, result));
  instance.name = problem.name;
  instance.created_by = "tarvolin-1.12.0";
  return result;
}

}  // namespace tarvolin
