// The interpreter's state (instance data, the two namespaces, the bound
// elements) and the evaluation core every evaluation walks with: scalar
// evaluation, condition tests, instance-data and element lookups, subscript
// indices, index sets with their condition filter, element scopes and
// decision-variable ids. Function evaluation builds on the same pieces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "interpreter/instance_data.h"
#include "interpreter/namespace/constraints.h"
#include "interpreter/namespace/decision_variables.h"
#include "model/expression.h"
#include "util/error.h"
#include "util/interrupt.h"

namespace tarvolin {

using InstanceDataMap =
    std::unordered_map<std::string, InstanceDataValue, NameHash, std::equal_to<>>;

// Evaluated subscript indices; a few live inline, so a subscript allocates nothing.
class IndexList {
 public:
  static constexpr std::size_t kInline = 8;
  void push_back(std::uint64_t index) {
    if (size_ < kInline) {
      inline_[size_++] = index;
      return;
    }
    if (size_ == kInline) spill_.assign(inline_.begin(), inline_.end());
    spill_.push_back(index);
    ++size_;
  }
  std::size_t size() const { return size_; }
  const std::uint64_t* data() const { return size_ <= kInline ? inline_.data() : spill_.data(); }
  std::span<const std::uint64_t> span() const { return {data(), size_}; }
  operator std::span<const std::uint64_t>() const { return span(); }
  std::vector<std::uint64_t> to_vector() const { return {data(), data() + size_}; }

 private:
  std::array<std::uint64_t, kInline> inline_;  // only the first size_ entries are read
  std::vector<std::uint64_t> spill_;
  std::size_t size_ = 0;
};

// A bound element: the name (a view of the model's text, which outlives the
// scope) and its current value.
struct ElementBinding {
  std::string_view name;
  ValueView value;
};

// An ModelingError met during evaluation becomes the evaluation error
// "ModelingError: " + its message; other errors pass unchanged.
Error as_evaluation_error(Error error);

class Interpreter {
 public:
  Interpreter() = default;
  explicit Interpreter(InstanceDataMap data) : instance_data(std::move(data)) {}

  Namespace dvar_namespace;
  // Per problem name; the absent name serves constraints evaluated alone.
  std::map<std::optional<std::string>, ConstraintNamespace> constraint_namespaces;
  InstanceDataMap instance_data;
  // Innermost binding last. A name bound again shadows the outer binding,
  // which is back when the inner scope ends.
  std::vector<ElementBinding> element_stack;

  // Binds an element for the guard's lifetime.
  class ElementScope {
   public:
    ElementScope(Interpreter& interpreter, std::string_view name, ValueView value)
        : stack_(interpreter.element_stack) {
      stack_.push_back(ElementBinding{name, value});
    }
    ~ElementScope() { stack_.pop_back(); }
    ElementScope(const ElementScope&) = delete;
    ElementScope& operator=(const ElementScope&) = delete;

   private:
    std::vector<ElementBinding>& stack_;
  };

  // The namespace of a problem name, created empty on first use.
  ConstraintNamespace& constraint_namespace(const std::optional<std::string>& key);

  // While a scope lives, the instance data of a placeholder node and the
  // registered range of a decision-variable node are looked up by name once
  // and then found by the node's address: the trees evaluated inside the
  // scope must outlive it (and the instance data must not change). Scopes
  // nest; the outermost one forgets everything when it ends.
  class LookupScope {
   public:
    explicit LookupScope(Interpreter& interpreter);
    ~LookupScope();
    LookupScope(const LookupScope&) = delete;
    LookupScope& operator=(const LookupScope&) = delete;

   private:
    Interpreter& interpreter_;
  };

  // ------------------------------------------------------------ lookups

  // "Instance data '{}' not found", "Dimension mismatch for placeholder '{}':
  // expected {}, got {}".
  Result<ValueView> instance_data_of(const PyPlaceholder& placeholder) const;
  // "Unbound element '{}' is used".
  Result<ValueView> element_value(std::string_view name) const;
  // The data a subscript indexes: a placeholder's or an element's value; a
  // decision variable fails with the decision-variable message.
  Result<ValueView> subscripted_data(const SubscriptedVariable& variable) const;
  // Evaluates subscript expressions in order into indices (truncated toward
  // zero; "Subscript must be non-negative").
  Status eval_subscripts(const std::vector<Expression>& subscripts, IndexList& out);

  // ------------------------------------------------------------ scalars and conditions

  Result<double> eval_scalar(const Expression& expression);
  Result<bool> eval_condition(const ConditionalExpr& condition);

  struct LogicalTally {
    std::size_t terms = 0;
    std::size_t true_terms = 0;
  };
  // Every term is evaluated, in order, even when an earlier one decides.
  Result<LogicalTally> eval_logical_terms(const std::vector<ConditionalExpr>& terms);

  // ------------------------------------------------------------ index sets

  // The values an element with this `belong_to` takes, in order.
  Result<IndexSet> eval_range(const BelongTo& belong_to);

  // Runs `body()` (returning Status) once per value of the element, with the
  // element bound to it. With a condition the whole set is filtered first, so
  // a failing condition is reported before any body runs. The first error
  // ends the loop.
  template <class Body>
  Status for_each_element_value(const PyElement& element, const ConditionalExpr* condition,
                                Body&& body);

  // Folds of sums and products: -0.0 and 1.0 for no terms; the first error ends them.
  Result<double> sum_scalar_terms(const std::vector<Expression>& terms);
  Result<double> product_scalar_terms(const std::vector<Expression>& terms);
  Result<double> eval_reduction(const ReductionOp& reduction);

  // ------------------------------------------------------------ decision variables

  // The id of a variable at a subscript, registering its name (with its
  // evaluated shape) on first use; for every kind but Binary the bounds at
  // the subscript are evaluated and stored under the id.
  Result<std::uint64_t> decision_var_id(const DecisionVar& variable,
                                        std::span<const std::uint64_t> subscript);
  // For an occurrence met at many subscripts (a node of a compiled body):
  // after decision_var_id has seen it, the entry whose bounds memo covers it,
  // if any (fixed while the lookup scope lives) ...
  std::optional<std::size_t> bounds_memo_entry(const DecisionVar& variable) const;
  // ... and with that entry, the id when decision_var_id would return it and
  // do nothing else (bounds stored at that id already); nothing otherwise.
  std::optional<std::uint64_t> remembered_id(std::size_t entry, std::span<const std::uint64_t> subscript) const {
    const IdRange& range = dvar_namespace.entries()[entry].range;
    if (subscript.size() != range.shape.size()) return std::nullopt;
    std::uint64_t offset = 0;
    for (std::size_t k = 0; k < subscript.size(); ++k) {
      if (subscript[k] >= range.shape[k]) return std::nullopt;
      offset = offset * range.shape[k] + subscript[k];
    }
    if (!bound_memos_[entry].done[offset]) return std::nullopt;
    return range.start + offset;
  }
  // One bound of an occurrence.
  Result<double> eval_bound_at(const DecisionVarBound& bound,
                               std::span<const std::uint64_t> subscript);

  // Hands the instance data over, dropping the rest.
  InstanceDataMap into_instance_data() && { return std::move(instance_data); }

  // The one poll every loop of an evaluation steps (over points, set values,
  // terms): nested loops count together, so short inner loops inside a long
  // outer one reach a check as soon as one long loop would.
  Status poll_step() { return poll_.step(); }
  InterruptPoll& poll() { return poll_; }

 private:
  Result<double> eval_leaf(const Expression& expression);
  Result<double> eval_placeholder(const PyPlaceholder& placeholder);
  Result<double> eval_subscript(const PySubscript& subscript);
  Result<double> eval_array_length(const PyArrayLength& length);

  // Positions kept by the condition filters in progress, one segment per
  // filtering loop (inner loops above outer ones).
  std::vector<std::uint64_t> kept_;

  // The lookups a LookupScope remembers: direct-mapped by node address (a
  // collision only costs a lookup by name).
  static constexpr std::size_t kLookupSlots = 256;
  static std::size_t lookup_slot(const void* node) {
    const auto bits = reinterpret_cast<std::uintptr_t>(node);
    return ((bits >> 4) ^ (bits >> 12)) % kLookupSlots;
  }
  struct PlaceholderSlot {
    const PyPlaceholder* node = nullptr;
    ValueView value;
  };
  struct VariableSlot {
    const DecisionVar* node = nullptr;
    std::size_t entry = 0;  // in dvar_namespace.entries()
    // The node's bounds depend on the subscript and the data only, and equal
    // those of its entry's BoundMemo::definer.
    bool memo_bounds = false;
    // Both bounds are expressions of the data alone: the same values at
    // every subscript, kept once evaluated.
    bool uniform_bounds = false;
    std::optional<OmmxBound> bounds;
  };
  // Which ids of an entry hold the bounds of `definer` (and its equals)
  // already, so other occurrences skip evaluating them again.
  struct BoundMemo {
    const DecisionVar* definer = nullptr;
    std::vector<bool> done;  // by id - start; empty: not remembered
  };
  // Entries of more ids keep evaluating bounds at every occurrence.
  static constexpr std::uint64_t kMaxMemoIds = std::uint64_t{1} << 24;
  bool memo_bounds_for(const DecisionVar& variable, std::size_t entry);

  InterruptPoll poll_;
  int lookup_scopes_ = 0;
  mutable std::vector<PlaceholderSlot> placeholder_slots_;
  std::vector<VariableSlot> variable_slots_;
  std::vector<BoundMemo> bound_memos_;  // by entry
};

// Whether a variable's shape and bounds depend on the subscript and the
// instance data only (literals, placeholders and their lengths under
// arithmetic, or a placeholder array of bounds): no bound element.
bool reads_data_only(const DecisionVar& variable);

// The scalar operators.
double apply_unary(UnaryOpKind kind, double x);
bool compare(ComparisonOpKind kind, double l, double r);

// "Interpreter tried to evaluate the decision variable '{}' as a determined scalar."
Error decision_var_as_scalar_error(const std::string& name);

// "Interpreter { dvar_namespace: ..., constraint_namespaces: {...}, instance_data: {...},
// element_stack: {...} }" with names in byte order.
std::string debug_text(const Interpreter& interpreter);

// ---------------------------------------------------------------- element bindings

struct Binding {
  std::string name;
  ValueView value;
};
using BindingList = std::vector<Binding>;
using BindingMap = std::map<std::string, InstanceDataValue, std::less<>>;

// One binding list per element, in element order: each element's values,
// filtered by the shared condition (with that element bound) when given.
Result<std::vector<BindingList>> collect_element_bindings(Interpreter& interpreter,
                                                          const std::vector<PyElement>& elements,
                                                          const ConditionalExpr* condition);
// Each prefix followed by each binding of `next`, the last varying fastest.
std::vector<BindingList> extend_binding_prefixes(const std::vector<BindingList>& prefixes,
                                                 const BindingList& next);
// The values bound to the names, in name order ("Unbound element '{}' is used").
Result<std::vector<InstanceDataValue>> values_of_names(std::span<const std::string> names,
                                                       const BindingMap& map);
// Names paired with values up to the shorter list; a repeated name keeps the last value.
BindingMap bindings_from_names(std::span<const std::string> names,
                               std::span<const InstanceDataValue> values);
// "i = 1, x = [1.5,2]": name, " = ", the value's JSON, in name order.
std::string join_bindings_text(const BindingMap& map, std::string_view separator);

// ---------------------------------------------------------------- template bodies

template <class Body>
Status Interpreter::for_each_element_value(const PyElement& element,
                                           const ConditionalExpr* condition, Body&& body) {
  TV_TRY(IndexSet values, eval_range(element.belong_to));
  if (condition == nullptr) {
    for (std::uint64_t i = 0; i < values.size(); ++i) {
      TV_CHECK(poll_step());
      ElementScope scope(*this, element.name, values.at(i));
      TV_CHECK(body());
    }
    return Status();
  }
  struct Release {
    std::vector<std::uint64_t>& kept;
    std::size_t base;
    ~Release() { kept.resize(base); }
  } release{kept_, kept_.size()};
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    TV_CHECK(poll_step());
    ElementScope scope(*this, element.name, values.at(i));
    TV_TRY(bool keep, eval_condition(*condition));
    if (keep) kept_.push_back(i);
  }
  const std::size_t end = kept_.size();
  for (std::size_t k = release.base; k < end; ++k) {
    TV_CHECK(poll_step());
    ElementScope scope(*this, element.name, values.at(kept_[k]));
    TV_CHECK(body());
  }
  return Status();
}

}  // namespace tarvolin
