/*
 * Evaluates model expression trees against the interpreter's instance data and element stack,
 * producing doubles, condition results, index sets and decision-variable ids. eval_scalar
 * dispatches on the expression kind. Leaves are answered at once, and other nodes recurse under a
 * depth guard. Conditions, reductions, ranges and variable bounds all call back into it. While a
 * LookupScope is open, placeholder data and variable entries are cached by node address.
 * decision_var_id also records per id which bounds are already stored, so repeated occurrences
 * skip evaluating them. The remaining functions build debug text and the element binding lists
 * used to enumerate element combinations.
 */
#include "interpreter/interpreter.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/debug_text.h"
#include "model/decision_var.h"
#include "model/placeholder.h"
#include "model/subscript.h"
#include "print/number_text.h"
#include "util/depth.h"

namespace tarvolin {
namespace {

// The kinds eval_leaf answers without recursing. DecisionVar is excluded, so a subscript indexed
// by a decision variable takes the guarded path, where evaluating it still fails.
bool is_leaf(const Expression& e) {
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element: return true;
    default: return false;
  }
}

// Called from variant switches whose last alternative is a subscript of a subscript. It throws
// InternalFault rather than returning an Error, so it never becomes a user-facing result.
[[noreturn]] void nested_subscript_fault() {
  throw InternalFault("a subscript of a subscript reached the evaluator");
}

}  // namespace

// No domain errors are raised: Ln(0) gives -inf, Ln(-1) gives NaN, and Ceil(-0.5) gives -0.0. The
// throw below is reached only for a value outside the listed enumerators.
double apply_unary(UnaryOpKind kind, double x) {
  switch (kind) {
    case UnaryOpKind::Abs: return std::fabs(x);
    case UnaryOpKind::Ceil: return std::ceil(x);
    case UnaryOpKind::Floor: return std::floor(x);
    case UnaryOpKind::Ln: return std::log(x);
    case UnaryOpKind::Log10: return std::log10(x);
    case UnaryOpKind::Log2: return std::log2(x);
  }
  throw InternalFault("unknown unary operator");
}

// With a NaN on either side, every kind but NotEqual yields false.
bool compare(ComparisonOpKind kind, double l, double r) {
  switch (kind) {
    case ComparisonOpKind::Equal: return l == r;
    case ComparisonOpKind::NotEqual: return l != r;
    case ComparisonOpKind::LessThan: return l < r;
    case ComparisonOpKind::LessThanEqual: return l <= r;
    case ComparisonOpKind::GreaterThan: return l > r;
    case ComparisonOpKind::GreaterThanEqual: return l >= r;
  }
  throw InternalFault("unknown comparison");
}

// For example, a ModelingError with message "x" becomes an interpreter error "ModelingError: x".
Error as_evaluation_error(Error error) {
  if (error.kind != ErrorKind::ModelingError) return error;
  return Error::interpreter("ModelingError: " + error.message);
}

Error decision_var_as_scalar_error(const std::string& name) {
  return Error::interpreter("Interpreter tried to evaluate the decision variable '" + name +
                            "' as a determined scalar.");
}

// std::map keeps references valid across later insertions, so a returned namespace stays usable
// while other keys are added.
ConstraintNamespace& Interpreter::constraint_namespace(const std::optional<std::string>& key) {
  auto it = constraint_namespaces.find(key);
  if (it == constraint_namespaces.end()) {
    it = constraint_namespaces.emplace(key, ConstraintNamespace{}).first;
  }
  return it->second;
}

// The post-increment sees the old count. Only the outermost scope (old count 0) resets both tables
// to kLookupSlots empty slots, and nested scopes share its cache.
Interpreter::LookupScope::LookupScope(Interpreter& interpreter) : interpreter_(interpreter) {
  if (interpreter_.lookup_scopes_++ > 0) return;
  interpreter_.placeholder_slots_.assign(kLookupSlots, PlaceholderSlot{});
  interpreter_.variable_slots_.assign(kLookupSlots, VariableSlot{});
}

// Only when the count returns to zero are the caches and the bound memos dropped. A later scope
// therefore starts with no remembered bounds, and no memo outlives the nodes it points to.
Interpreter::LookupScope::~LookupScope() {
  if (--interpreter_.lookup_scopes_ > 0) return;
  interpreter_.placeholder_slots_.clear();
  interpreter_.variable_slots_.clear();
  interpreter_.bound_memos_.clear();
}

// ---------------------------------------------------------------- lookups

Result<ValueView> Interpreter::instance_data_of(const PyPlaceholder& placeholder) const {
  // A cache hit needs the slot to name this exact node. Another node hashing to the same slot
  // simply overwrites it. A cached value was dimension-checked before it was stored.
  PlaceholderSlot* slot = nullptr;
  if (lookup_scopes_ > 0) {
    slot = &placeholder_slots_[lookup_slot(&placeholder)];
    if (slot->node == &placeholder) return slot->value;
  }
  // This is a heterogeneous lookup by string_view through the map's transparent hash and equality,
  // so no key string is built.
  auto it = instance_data.find(std::string_view(placeholder.name));
  if (it == instance_data.end()) {
    return Error::interpreter("Instance data '" + placeholder.name + "' not found");
  }
  // Example: a placeholder declared with ndim 2 but given a vector fails with "expected 2, got 1".
  // Failures are never cached, so they are recomputed on each call.
  const std::uint64_t dim = it->second.dim();
  if (dim != placeholder.ndim) {
    return Error::interpreter("Dimension mismatch for placeholder '" + placeholder.name +
                              "': expected " + uint_text(placeholder.ndim) + ", got " +
                              uint_text(dim));
  }
  const ValueView value = view_of(it->second);
  if (slot != nullptr) *slot = PlaceholderSlot{&placeholder, value};
  return value;
}

Result<ValueView> Interpreter::element_value(std::string_view name) const {
  // Scanning from the back finds the innermost binding first, which is how a rebound name shadows
  // the outer one.
  for (auto it = element_stack.rbegin(); it != element_stack.rend(); ++it) {
    if (it->name == name) return it->value;
  }
  return Error::interpreter("Unbound element '" + std::string(name) + "' is used");
}

Result<ValueView> Interpreter::subscripted_data(const SubscriptedVariable& variable) const {
  // Variant alternatives: 0 is a placeholder, 1 an element (held by pointer), 2 a decision
  // variable, and anything else a nested subscript.
  switch (variable.v.index()) {
    case 0: return instance_data_of(std::get<0>(variable.v));
    case 1: return element_value(std::get<1>(variable.v)->name);
    case 2: return decision_var_as_scalar_error(std::get<2>(variable.v).name);
    default: nested_subscript_fault();
  }
}

Status Interpreter::eval_subscripts(const std::vector<Expression>& subscripts, IndexList& out) {
  for (const Expression& s : subscripts) {
    // The first failing subscript returns at once, leaving `out` with only the indices evaluated
    // before it.
    TV_TRY(double value, eval_scalar(s));
    TV_TRY(std::uint64_t index, subscript_index(value));
    out.push_back(index);
  }
  return Status();
}

// ---------------------------------------------------------------- scalars

Result<double> Interpreter::eval_placeholder(const PyPlaceholder& placeholder) {
  TV_TRY(ValueView value, instance_data_of(placeholder));
  if (!value.is_scalar()) {
    return Error::interpreter("Try to evaluate a non-scalar value '" + placeholder.name +
                              "' as a scalar");
  }
  return value.scalar_value();
}

// Indices are evaluated before the data is looked up, so a bad subscript is reported ahead of
// missing instance data or an unbound element.
Result<double> Interpreter::eval_subscript(const PySubscript& subscript) {
  IndexList indices;
  TV_CHECK(eval_subscripts(subscript.subscripts.items, indices));
  TV_TRY(ValueView data, subscripted_data(subscript.variable));
  return view_get(data, indices);
}

Result<double> Interpreter::eval_array_length(const PyArrayLength& length) {
  IndexList indices;
  ValueView data;
  // Alternative 2 is a subscripted array. Its indices pick a sub-array, and `axis` is counted
  // within that sub-array.
  switch (length.array.v.index()) {
    case 0: {
      TV_TRY(data, instance_data_of(std::get<0>(length.array.v)));
      break;
    }
    case 1: {
      TV_TRY(data, element_value(std::get<1>(length.array.v).name));
      break;
    }
    default: {
      const PySubscript& s = std::get<2>(length.array.v);
      TV_CHECK(eval_subscripts(s.subscripts.items, indices));
      TV_TRY(data, subscripted_data(s.variable));
      break;
    }
  }
  TV_TRY(std::uint64_t n, view_len_at(data, indices, length.axis));
  return static_cast<double>(n);
}

Result<double> Interpreter::eval_scalar(const Expression& expression) {
  // Leaves answer at once; only a node that evaluates children takes a level
  // of the depth guard (its thread-local count is not free).
  switch (expression.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder:
    case ExprKind::Element:
    case ExprKind::DecisionVar: return eval_leaf(expression);
    case ExprKind::Subscript: {
      // A subscript by leaves (x[i], a[i, 2]) does not come back here.
      const PySubscript& s = expression.as<PySubscript>();
      // When any subscript is not a leaf, control falls through to the guarded switch, which calls
      // eval_subscript again under the depth guard.
      if (std::all_of(s.subscripts.items.begin(), s.subscripts.items.end(), is_leaf)) return eval_subscript(s);
      break;
    }
    default: break;
  }
  DepthGuard guard;
  switch (expression.kind()) {
    case ExprKind::Subscript: return eval_subscript(expression.as<PySubscript>());
    case ExprKind::ArrayLength: return eval_array_length(expression.as<PyArrayLength>());
    case ExprKind::UnaryOp: {
      const UnaryOp& u = expression.as<UnaryOp>();
      TV_TRY(double x, eval_scalar(*u.operand));
      return apply_unary(u.kind, x);
    }
    case ExprKind::BinaryOp: {
      const BinaryOp& b = expression.as<BinaryOp>();
      TV_TRY(double l, eval_scalar(*b.left));
      TV_TRY(double r, eval_scalar(*b.right));
      // Every kind other than Pow is computed with fmod, whose result takes the left operand's
      // sign: fmod(-7, 3) is -1.
      return b.kind == BinaryOpKind::Pow ? std::pow(l, r) : std::fmod(l, r);
    }
    case ExprKind::CommutativeOp: {
      const CommutativeOp& c = expression.as<CommutativeOp>();
      switch (c.kind) {
        case CommutativeOpKind::Add: return sum_scalar_terms(c.terms);
        case CommutativeOpKind::Mul: return product_scalar_terms(c.terms);
        case CommutativeOpKind::Min:
        case CommutativeOpKind::Max: {
          const bool min = c.kind == CommutativeOpKind::Min;
          // Starting from +inf for Min and -inf for Max makes the empty case yield that infinity.
          // Because fmin and fmax skip NaN, all-NaN terms also leave it.
          double acc = min ? HUGE_VAL : -HUGE_VAL;
          for (const Expression& term : c.terms) {
            TV_TRY(double x, eval_scalar(term));
            // A NaN on either side yields the other side.
            acc = min ? std::fmin(acc, x) : std::fmax(acc, x);
          }
          return acc;
        }
      }
      throw InternalFault("unknown commutative operator");
    }
    case ExprKind::ReductionOp: return eval_reduction(expression.as<ReductionOp>());
    default: break;
  }
  // Reached for any expression kind not handled in either switch.
  throw InternalFault("unknown expression kind");
}

Result<double> Interpreter::eval_leaf(const Expression& expression) {
  switch (expression.kind()) {
    case ExprKind::NumberLit: {
      const NumericValue& n = expression.as<PyNumberLit>().value;
      if (n.is_float()) return n.as_float();
      // An integer literal must convert to a double exactly. A ModelingError from the conversion
      // is rewritten as an evaluation error.
      Result<double> exact = int_to_float_exact(n.as_integer());
      if (!exact.ok()) return as_evaluation_error(std::move(exact).error());
      return exact;
    }
    case ExprKind::Placeholder: return eval_placeholder(expression.as<PyPlaceholder>());
    case ExprKind::Element: {
      const PyElement& e = expression.as<PyElement>();
      TV_TRY(ValueView value, element_value(e.name));
      if (!value.is_scalar()) {
        return Error::interpreter("Element '" + e.name + "' is not a scalar");
      }
      return value.scalar_value();
    }
    case ExprKind::DecisionVar:
      return decision_var_as_scalar_error(expression.as<DecisionVar>().name);
    default: throw InternalFault("not a leaf");
  }
}

Result<double> Interpreter::sum_scalar_terms(const std::vector<Expression>& terms) {
  // Starting from -0.0 keeps a sum of -0.0 terms at -0.0, since -0.0 + -0.0 is -0.0 while 0.0 +
  // -0.0 would be +0.0.
  double acc = -0.0;
  for (const Expression& term : terms) {
    TV_TRY(double x, eval_scalar(term));
    acc += x;
  }
  return acc;
}

Result<double> Interpreter::product_scalar_terms(const std::vector<Expression>& terms) {
  double acc = 1.0;
  for (const Expression& term : terms) {
    TV_TRY(double x, eval_scalar(term));
    acc *= x;
  }
  return acc;
}

Result<double> Interpreter::eval_reduction(const ReductionOp& reduction) {
  const bool sum = reduction.kind == ReductionOpKind::Sum;
  // Every kind other than Sum multiplies. The fold updates `acc` through the lambda's reference
  // capture, once per element value that passes the condition, with that value bound while the
  // operand is evaluated.
  double acc = sum ? -0.0 : 1.0;
  const ConditionalExpr* condition = reduction.condition ? &*reduction.condition : nullptr;
  TV_CHECK(for_each_element_value(reduction.index, condition, [&]() -> Status {
    TV_TRY(double x, eval_scalar(*reduction.operand));
    acc = sum ? acc + x : acc * x;
    return Status();
  }));
  return acc;
}

// ---------------------------------------------------------------- conditions

Result<bool> Interpreter::eval_condition(const ConditionalExpr& condition) {
  // Every condition node takes a depth level, because comparisons and logical terms always
  // recurse.
  DepthGuard guard;
  if (const ComparisonOp* c = std::get_if<ComparisonOp>(&condition.v)) {
    TV_TRY(double l, eval_scalar(*c->left));
    TV_TRY(double r, eval_scalar(*c->right));
    return compare(c->kind, l, r);
  }
  const LogicalOp& l = std::get<LogicalOp>(condition.v);
  // The tally covers all terms, so an empty And is true (0 == 0), an empty Or is false, and Xor is
  // true for an odd count of true terms.
  TV_TRY(LogicalTally tally, eval_logical_terms(l.terms));
  switch (l.kind) {
    case LogicalOpKind::And: return tally.true_terms == tally.terms;
    case LogicalOpKind::Or: return tally.true_terms > 0;
    case LogicalOpKind::Xor: return tally.true_terms % 2 == 1;
  }
  throw InternalFault("unknown logical operator");
}

Result<Interpreter::LogicalTally> Interpreter::eval_logical_terms(
    const std::vector<ConditionalExpr>& terms) {
  LogicalTally tally;
  for (const ConditionalExpr& term : terms) {
    TV_TRY(bool value, eval_condition(term));
    ++tally.terms;
    if (value) ++tally.true_terms;
  }
  return tally;
}

// ---------------------------------------------------------------- index sets

Result<IndexSet> Interpreter::eval_range(const BelongTo& belong_to) {
  switch (belong_to.v.index()) {
    case 0: {
      const PyRange& r = std::get<0>(belong_to.v);
      // Both ends go through subscript_index, so a negative or invalid end fails before the set is
      // built. The enumerable limit is checked only when end exceeds start, and it reports the end
      // as evaluated.
      TV_TRY(double start_value, eval_scalar(*r.start));
      TV_TRY(std::uint64_t start, subscript_index(start_value));
      TV_TRY(double end_value, eval_scalar(*r.end));
      TV_TRY(std::uint64_t end, subscript_index(end_value));
      if (end > start && end > kMaxEnumerable) return unenumerable_bound_error(end_value);
      return IndexSet::range(start, end);
    }
    case 1: {
      TV_TRY(ValueView data, instance_data_of(std::get<1>(belong_to.v)));
      return IndexSet::items_of(data);
    }
    case 2: {
      TV_TRY(ValueView data, element_value(std::get<2>(belong_to.v)->name));
      return IndexSet::items_of(data);
    }
    default: {
      // Here the data is resolved before the indices, the reverse of eval_subscript, so an unknown
      // placeholder is reported first. The selected sub-array's items form the set.
      const PySubscript& s = std::get<3>(belong_to.v);
      ValueView data;
      switch (s.variable.v.index()) {
        case 0: {
          TV_TRY(data, instance_data_of(std::get<0>(s.variable.v)));
          break;
        }
        case 1: {
          TV_TRY(data, element_value(std::get<1>(s.variable.v)->name));
          break;
        }
        case 2: return Error::interpreter("Decision variable is not allowed in the range");
        default: nested_subscript_fault();
      }
      IndexList indices;
      TV_CHECK(eval_subscripts(s.subscripts.items, indices));
      TV_TRY(ValueView part, view_subscript(data, indices));
      return IndexSet::items_of(part);
    }
  }
}

// ---------------------------------------------------------------- decision variables

namespace {
// Declared ahead because decision_var_id needs this overload, which is defined later in the same
// anonymous namespace.
bool is_closed(const DecisionVarBound& bound);
}  // namespace

Result<std::uint64_t> Interpreter::decision_var_id(const DecisionVar& variable,
                                                   std::span<const std::uint64_t> subscript) {
  // A slot exists only inside a lookup scope. On a hit, the range comes from the stored entry
  // index, with no name lookup and no kind check; the kind was checked when the slot was filled.
  VariableSlot* slot = lookup_scopes_ > 0 ? &variable_slots_[lookup_slot(&variable)] : nullptr;
  const IdRange* range = nullptr;
  if (slot != nullptr && slot->node == &variable) {
    range = &dvar_namespace.entries()[slot->entry].range;
  } else {
    std::optional<std::size_t> entry = dvar_namespace.find_entry(variable.name);
    // On first use the name is registered with its evaluated shape, then looked up again to obtain
    // the new entry's index.
    if (!entry) {
      IndexList shape;
      TV_CHECK(eval_subscripts(variable.shape, shape));
      TV_CHECK(dvar_namespace.register_name(variable.name, shape.to_vector(), variable.kind));
      entry = dvar_namespace.find_entry(variable.name);
    }
    range = &dvar_namespace.entries()[*entry].range;
    if (range->kind != variable.kind) {
      return Error::interpreter("Decision variable '" + variable.name + "' is already registered as " +
                                decision_var_class_name(range->kind) + " and cannot be used as " +
                                decision_var_class_name(variable.kind));
    }
    if (slot != nullptr) {
      // memo_bounds_for can create the entry's memo, making this node its definer. uniform also
      // needs both bounds to be expressions, which ignore the subscript, so one evaluation serves
      // every subscript.
      const bool memo = variable.kind != DecisionVarKind::Binary && memo_bounds_for(variable, *entry);
      const bool uniform = variable.kind != DecisionVarKind::Binary && variable.lower_bound.v.index() == 0 &&
                           variable.upper_bound.v.index() == 0 && is_closed(variable.lower_bound) &&
                           is_closed(variable.upper_bound);
      *slot = VariableSlot{&variable, *entry, memo, uniform, std::nullopt};
    }
  }
  // The subscript is checked against the registered shape. Binary variables store no bounds.
  TV_TRY(std::uint64_t id, Namespace::id_in_range(*range, variable.name, subscript));
  if (variable.kind == DecisionVarKind::Binary) return id;
  // Bounds are stored once per id where the memo allows; a node with other
  // bounds stores its own and takes the id out of the memo.
  std::vector<bool>* done = nullptr;
  // The memo is usable only when this entry has one with a non-empty done vector.
  if (slot != nullptr && slot->node == &variable && slot->entry < bound_memos_.size()) {
    done = &bound_memos_[slot->entry].done;
    if (done->empty()) done = nullptr;
  }
  // Example: for a range starting at 100, id 103 gives offset 3, the same row-major offset
  // remembered_id computes from the subscript.
  const std::uint64_t offset = id - range->start;
  if (done != nullptr && slot->memo_bounds && (*done)[offset]) return id;
  // The slot is this node's from here on when there is one.
  OmmxBound bounds;
  // Uniform bounds, once evaluated, are reused for every later id of this node without evaluating
  // again.
  if (slot != nullptr && slot->bounds) {
    bounds = *slot->bounds;
  } else {
    TV_TRY(bounds.lower, eval_bound_at(variable.lower_bound, subscript));
    TV_TRY(bounds.upper, eval_bound_at(variable.upper_bound, subscript));
    if (slot != nullptr && slot->uniform_bounds) slot->bounds = bounds;
  }
  dvar_namespace.set_bound(id, bounds);
  // A node whose bounds differ from the definer's writes false here. A later memo-sharing
  // occurrence at this id then stores its bounds again.
  if (done != nullptr) (*done)[offset] = slot->memo_bounds;
  return id;
}

std::optional<std::size_t> Interpreter::bounds_memo_entry(const DecisionVar& variable) const {
  // Returns an entry only if this node's slot is current, it shares the memo, and the memo exists.
  // Otherwise the caller must go through decision_var_id.
  if (lookup_scopes_ == 0 || variable.kind == DecisionVarKind::Binary) return std::nullopt;
  const VariableSlot& slot = variable_slots_[lookup_slot(&variable)];
  if (slot.node != &variable || !slot.memo_bounds || slot.entry >= bound_memos_.size() ||
      bound_memos_[slot.entry].done.empty())
    return std::nullopt;
  return slot.entry;
}

namespace {

// A bound whose value depends on nothing but the subscript and the instance
// data: literals and placeholders under arithmetic, or a placeholder array.
bool is_closed(const Expression& e) {
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder: return true;
    // A length counts as closed only when taken directly from a placeholder, not from an element
    // or a subscript.
    case ExprKind::ArrayLength: return e.as<PyArrayLength>().array.v.index() == 0;
    case ExprKind::UnaryOp: return is_closed(*e.as<UnaryOp>().operand);
    case ExprKind::BinaryOp: return is_closed(*e.as<BinaryOp>().left) && is_closed(*e.as<BinaryOp>().right);
    case ExprKind::CommutativeOp:
      for (const Expression& term : e.as<CommutativeOp>().terms)
        if (!is_closed(term)) return false;
      return true;
    default: return false;
  }
}

bool is_closed(const DecisionVarBound& bound) {
  // An expression bound is closed when its whole tree is. A placeholder array bound is always
  // closed, and a subscript bound never is.
  switch (bound.v.index()) {
    case 0: return is_closed(*std::get<0>(bound.v));
    case 1: return true;
    default: return false;
  }
}

}  // namespace

bool reads_data_only(const DecisionVar& variable) {
  // Every shape size must be closed, as well as both bounds.
  for (const Expression& size : variable.shape)
    if (!is_closed(size)) return false;
  return is_closed(variable.lower_bound) && is_closed(variable.upper_bound);
}

// The first closed occurrence becomes the definer and gets one done flag per id. Entries above
// kMaxMemoIds return false and leave definer null, so each later occurrence tries again. Later
// occurrences share the memo if they are the definer or their bounds compare equal to its bounds.
bool Interpreter::memo_bounds_for(const DecisionVar& variable, std::size_t entry) {
  if (!is_closed(variable.lower_bound) || !is_closed(variable.upper_bound)) return false;
  if (bound_memos_.size() <= entry) bound_memos_.resize(entry + 1);
  BoundMemo& memo = bound_memos_[entry];
  if (memo.definer == nullptr) {
    const IdRange& range = dvar_namespace.entries()[entry].range;
    const std::uint64_t ids = range.end - range.start;
    if (ids > kMaxMemoIds) return false;
    memo.definer = &variable;
    memo.done.assign(static_cast<std::size_t>(ids), false);
    return true;
  }
  return memo.definer == &variable || (memo.definer->lower_bound == variable.lower_bound &&
                                       memo.definer->upper_bound == variable.upper_bound);
}

Result<double> Interpreter::eval_bound_at(const DecisionVarBound& bound,
                                          std::span<const std::uint64_t> subscript) {
  // An expression bound is evaluated without the subscript. A one-dimensional placeholder is
  // indexed by the whole subscript, and a 0-dimensional one is read as a scalar. Other dimensions
  // return the error try_from_placeholder reports, rewritten when it is a ModelingError.
  switch (bound.v.index()) {
    case 0: return eval_scalar(*std::get<0>(bound.v));
    case 1: {
      const PyPlaceholder& p = std::get<1>(bound.v);
      if (p.ndim == 1) {
        TV_TRY(ValueView data, instance_data_of(p));
        return view_get(data, subscript);
      }
      if (p.ndim == 0) return eval_placeholder(p);
      return as_evaluation_error(try_from_placeholder(p).error());
    }
    default: {
      const PySubscript& s = *std::get<2>(bound.v);
      if (s.ndim == 0) return eval_subscript(s);
      return as_evaluation_error(try_from_subscript(s).error());
    }
  }
}

// ---------------------------------------------------------------- texts

std::string debug_text(const Interpreter& interpreter) {
  // Constraint namespaces print in map order, with the absent key as None. The instance data is an
  // unordered_map, so its entries are sorted by name to keep the text stable. Elements print
  // outermost first.
  std::string out = "Interpreter { dvar_namespace: " + debug_text(interpreter.dvar_namespace) +
                    ", constraint_namespaces: {";
  bool first = true;
  for (const auto& [key, ns] : interpreter.constraint_namespaces) {
    if (!first) out += ", ";
    first = false;
    out += key ? "Some(" + debug_quote(*key) + ")" : std::string("None");
    out += ": " + debug_text(ns);
  }
  out += "}, instance_data: {";
  std::vector<const InstanceDataMap::value_type*> entries;
  for (const auto& entry : interpreter.instance_data) entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  first = true;
  for (const auto* entry : entries) {
    if (!first) out += ", ";
    first = false;
    out += debug_quote(entry->first) + ": " + debug_text(entry->second);
  }
  out += "}, element_stack: {";
  first = true;
  for (const ElementBinding& b : interpreter.element_stack) {
    if (!first) out += ", ";
    first = false;
    out += debug_quote(std::string(b.name)) + ": " + debug_text(to_value(b.value));
  }
  return out + "} }";
}

// ---------------------------------------------------------------- element bindings

Result<std::vector<BindingList>> collect_element_bindings(Interpreter& interpreter,
                                                          const std::vector<PyElement>& elements,
                                                          const ConditionalExpr* condition) {
  // Each element is enumerated separately, with only itself bound on top of the current stack.
  // element_stack.back() is the binding that for_each_element_value pushed for the current value.
  std::vector<BindingList> lists;
  lists.reserve(elements.size());
  for (const PyElement& element : elements) {
    BindingList list;
    TV_CHECK(interpreter.for_each_element_value(element, condition, [&]() -> Status {
      list.push_back(Binding{element.name, interpreter.element_stack.back().value});
      return Status();
    }));
    lists.push_back(std::move(list));
  }
  return lists;
}

// One step of a cartesian product: 2 prefixes and 3 bindings give 6 lists, ordered by prefix and
// then by binding. An empty `next` or empty `prefixes` gives none.
std::vector<BindingList> extend_binding_prefixes(const std::vector<BindingList>& prefixes,
                                                 const BindingList& next) {
  std::vector<BindingList> out;
  out.reserve(prefixes.size() * next.size());
  for (const BindingList& prefix : prefixes) {
    for (const Binding& binding : next) {
      BindingList extended = prefix;
      extended.push_back(binding);
      out.push_back(std::move(extended));
    }
  }
  return out;
}

// The first name missing from the map fails the whole call. Otherwise the values are copied out in
// the order of `names`.
Result<std::vector<InstanceDataValue>> values_of_names(std::span<const std::string> names,
                                                       const BindingMap& map) {
  std::vector<InstanceDataValue> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    auto it = map.find(name);
    if (it == map.end()) return Error::interpreter("Unbound element '" + name + "' is used");
    out.push_back(it->second);
  }
  return out;
}

// insert_or_assign makes a repeated name keep its last value. Names or values beyond the shorter
// span are ignored.
BindingMap bindings_from_names(std::span<const std::string> names,
                               std::span<const InstanceDataValue> values) {
  BindingMap map;
  const std::size_t n = std::min(names.size(), values.size());
  for (std::size_t i = 0; i < n; ++i) map.insert_or_assign(names[i], values[i]);
  return map;
}

// The separator goes only between entries, so an empty map gives an empty string. Entries follow
// the map's ascending name order.
std::string join_bindings_text(const BindingMap& map, std::string_view separator) {
  std::string out;
  bool first = true;
  for (const auto& [name, value] : map) {
    if (!first) out += separator;
    first = false;
    out += name + " = ";
    write_json(value, out);
  }
  return out;
}

}  // namespace tarvolin
