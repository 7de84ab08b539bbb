#include "interpreter/hints_ommx.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "analysis/element_scope.h"
#include "print/json_text.h"
#include "print/number_text.h"
#include "util/interrupt.h"

namespace tarvolin {

namespace {

// Pops the bindings it was given when it goes out of scope.
class BindingGuard {
 public:
  explicit BindingGuard(Interpreter& interpreter) : stack_(interpreter.element_stack), base_(stack_.size()) {}
  ~BindingGuard() { stack_.resize(base_); }
  BindingGuard(const BindingGuard&) = delete;
  BindingGuard& operator=(const BindingGuard&) = delete;
  void bind(std::string_view name, ValueView value) { stack_.push_back(ElementBinding{name, value}); }

 private:
  std::vector<ElementBinding>& stack_;
  std::size_t base_;
};

// What a variable's walk keeps for the next instance of its hint: the
// element bindings, and the index each element subscript takes at each value.
struct KeptElements {
  std::optional<std::vector<BindingList>> lists;
  std::vector<std::vector<std::optional<std::uint64_t>>> known;
};

// Calls each(id, combination) for every combination of the variable's
// elements, the last varying fastest; a plain variable has one empty
// combination. `combination` holds one binding per element. The elements
// stay bound across combinations, only their values change, and no list of
// combinations is built: a hint over n x n variables costs n x n id lookups.
// `kept`, when given, holds the element bindings of an earlier call, or
// receives them: for a variable whose bindings do not depend on the bound
// elements (reads_bound_elements). An element subscript then has the same
// index at the same value in every call, so those are kept too. The element
// stack holds the combination's values whenever the interpreter evaluates
// something; `each` reads the combination, not the stack. A step of the poll
// per combination.
template <class Each>
Status for_each_hint_id(Interpreter& interpreter, const HintVar& variable, InterruptPoll& poll, Each&& each,
                        KeptElements* kept = nullptr) {
  if (variable.plain) {
    TV_TRY(const std::uint64_t id, interpreter.decision_var_id(variable.decision_var, {}));
    return each(id, std::span<const Binding* const>());
  }
  if (variable.elements.empty()) return Status();
  const ConditionalExpr* condition = variable.condition ? &*variable.condition : nullptr;
  KeptElements collected;
  if (kept == nullptr) kept = &collected;
  if (!kept->lists) {
    TV_TRY(std::vector<BindingList> found, collect_element_bindings(interpreter, variable.elements, condition));
    kept->lists = std::move(found);
  }
  const std::vector<BindingList>& lists = *kept->lists;
  for (const BindingList& list : lists) {
    if (list.empty()) return Status();
  }
  std::vector<std::size_t> at(lists.size(), 0);
  std::vector<const Binding*> combination(lists.size());
  BindingGuard guard(interpreter);
  const std::size_t base = interpreter.element_stack.size();
  for (std::size_t k = 0; k < lists.size(); ++k) {
    combination[k] = &lists[k][0];
    guard.bind(lists[k][0].name, lists[k][0].value);
  }
  // A subscript that is one of the variable's elements has the index of that
  // element's value, and one that is another element has a single index for
  // all combinations: each is evaluated once, when first needed, so the
  // errors come at the same point as evaluating every one.
  struct Reading {
    const Expression* expression;
    std::size_t list;  // the element's list; lists.size(): another element; else none
    bool element;
  };
  std::vector<Reading> readings;
  std::vector<std::vector<std::optional<std::uint64_t>>>& known = kept->known;
  readings.reserve(variable.subscripts.size());
  for (const Expression& subscript : variable.subscripts) {
    Reading reading{&subscript, lists.size(), subscript.kind() == ExprKind::Element};
    if (reading.element) {
      const std::string& name = subscript.as<PyElement>().name;
      for (std::size_t k = lists.size(); k > 0; --k) {  // the innermost binding of the name
        if (lists[k - 1][0].name == name) {
          reading.list = k - 1;
          break;
        }
      }
    }
    readings.push_back(reading);
  }
  if (known.empty()) {
    known.resize(lists.size());
    for (std::size_t k = 0; k < lists.size(); ++k) known[k].resize(lists[k].size());
  }
  // A binary variable, once registered, is its range's id at the subscript,
  // as decision_var_id finds it.
  std::optional<std::size_t> binary_entry;
  std::vector<std::optional<std::uint64_t>> fixed(variable.subscripts.size());
  // The stack takes the combination's values only before something is
  // evaluated there: with every index known, an id is arithmetic alone.
  bool stack_behind = false;
  auto catch_up = [&] {
    if (!stack_behind) return;
    for (std::size_t m = 0; m < lists.size(); ++m) interpreter.element_stack[base + m].value = combination[m]->value;
    stack_behind = false;
  };
  while (true) {
    TV_CHECK(poll.step());
    IndexList indices;
    for (std::size_t p = 0; p < readings.size(); ++p) {
      const Reading& reading = readings[p];
      std::optional<std::uint64_t>* slot = nullptr;
      if (reading.element) slot = reading.list < lists.size() ? &known[reading.list][at[reading.list]] : &fixed[p];
      if (slot != nullptr && *slot) {
        indices.push_back(**slot);
        continue;
      }
      catch_up();
      TV_TRY(const double value, interpreter.eval_scalar(*reading.expression));
      TV_TRY(const std::uint64_t index, subscript_index(value));
      if (slot != nullptr) *slot = index;
      indices.push_back(index);
    }
    std::uint64_t id = 0;
    bool found = false;
    if (binary_entry) {
      const IdRange& range = interpreter.dvar_namespace.entries()[*binary_entry].range;
      found = indices.size() == range.shape.size();
      std::uint64_t offset = 0;
      for (std::size_t a = 0; found && a < indices.size(); ++a) {
        found = indices.data()[a] < range.shape[a];
        offset = offset * range.shape[a] + indices.data()[a];
      }
      id = range.start + offset;
      // Outside the range: its error.
      if (!found) {
        TV_TRY(id, Namespace::id_in_range(range, variable.decision_var.name, indices));
      }
    } else {
      catch_up();
      TV_TRY(id, interpreter.decision_var_id(variable.decision_var, indices));
      if (variable.decision_var.kind == DecisionVarKind::Binary) {
        binary_entry = interpreter.dvar_namespace.find_entry(variable.decision_var.name);
        if (binary_entry && interpreter.dvar_namespace.entries()[*binary_entry].range.kind != DecisionVarKind::Binary)
          binary_entry.reset();
      }
    }
    TV_CHECK(each(id, std::span<const Binding* const>(combination)));
    // The next combination: the last element steps, and carries over.
    std::size_t k = lists.size();
    while (k > 0 && ++at[k - 1] == lists[k - 1].size()) {
      at[k - 1] = 0;
      --k;
    }
    if (k == 0) return Status();
    for (std::size_t m = k - 1; m < lists.size(); ++m) combination[m] = &lists[m][at[m]];
    stack_behind = true;
  }
}

// Whether the values of a variable's elements may depend on the elements
// named `names`: its elements' ranges or its condition use one of them.
bool reads_bound_elements(const HintVar& variable, const std::vector<std::string>& names) {
  if (variable.plain || names.empty()) return false;
  const auto reads = [&](const ElementScope& scope) {
    for (const ElementSet* set : {&scope.bound, &scope.free}) {
      for (const PyElement& e : *set) {
        if (std::find(names.begin(), names.end(), e.name) != names.end()) return true;
      }
    }
    return false;
  };
  for (const PyElement& e : variable.elements) {
    if (reads(element_names(Expression(e)))) return true;
  }
  return variable.condition && reads(element_names(*variable.condition));
}

// The element bindings of each variable, kept across a hint's instances
// where they cannot differ: the instances bind the forall elements only.
struct KeptBindings {
  std::vector<bool> reusable;
  std::vector<KeptElements> lists;

  KeptBindings(const std::vector<const HintVar*>& variables, const std::vector<std::string>& forall)
      : lists(variables.size()) {
    for (const HintVar* v : variables) reusable.push_back(!reads_bound_elements(*v, forall));
  }
  KeptElements* at(std::size_t k) { return reusable[k] ? &lists[k] : nullptr; }
};

std::string forall_json(const BindingMap& bindings) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : bindings) {
    if (!first) out += ",";
    first = false;
    append_json_string(name, out);
    out += ":";
    instance_data_write_json(value, out);
  }
  return out + "}";
}

std::vector<std::string> forall_names(const ForallList& forall) {
  std::vector<std::string> names;
  names.reserve(forall.size());
  for (const IndexItem& item : forall.items()) names.push_back(item.element.name);
  return names;
}

std::string ids_text(const std::vector<std::uint64_t>& ids) {
  std::string out = "{";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + uint_text(ids[i]);
  return out + "}";
}

struct HintInstance {
  std::string constraint_name;  // the hinted (or binary) constraint
  std::uint64_t id = 0;
  BindingMap bindings;
};

// Registers one derived zero constraint per repeated id under `registered`
// and appends them to `out`. `subscript_head` are the constraint ids the
// derived constraints come from.
Status add_derived_zeros(Interpreter& interpreter, const std::optional<std::string>& key, const std::string& registered,
                         const std::vector<std::uint64_t>& subscript_head, const std::vector<std::uint64_t>& repeated,
                         std::vector<std::pair<std::string, std::string>> parameters, bool sos1,
                         std::vector<ommx::Constraint>& out, InterruptPoll& poll) {
  if (repeated.empty()) return Status();
  std::vector<ConstraintDefinition> definitions;
  std::vector<std::vector<std::int64_t>> subscripts;
  for (std::uint64_t var : repeated) {
    TV_CHECK(poll.step());
    std::vector<std::int64_t> ints;
    for (std::uint64_t c : subscript_head) ints.push_back(static_cast<std::int64_t>(c));
    ints.push_back(static_cast<std::int64_t>(var));
    DerivationReason reason;
    if (sos1) {
      reason = DuplicatedSOS1Variables{var, subscript_head};
    } else {
      reason = DuplicatedOneHotVariables{var, subscript_head.front()};
    }
    definitions.emplace_back(ints_to_values(ints), ConstraintOrigin{std::move(reason)});
    subscripts.push_back(std::move(ints));
  }
  TV_TRY(auto ids, interpreter.constraint_namespace(key).register_definitions(registered, std::move(definitions)));
  for (std::size_t k = 0; k < repeated.size(); ++k) {
    ommx::Constraint c;
    c.id = ids[k];
    c.equality = ommx::Equality::EqualToZero;
    c.function = Function::variable(repeated[k]);
    c.parameters = parameters;
    c.name = kDerivedZeroName;
    c.subscripts = std::move(subscripts[k]);
    out.push_back(std::move(c));
  }
  return Status();
}

// Calls each(instance) for every registered instance of the hinted
// constraint, with its forall elements bound, a step of the poll each. An
// unknown name, or one without instances, calls nothing.
template <class Each>
Status for_each_instance(Interpreter& interpreter, const std::optional<std::string>& key, const std::string& name,
                         const ForallList& forall, InterruptPoll& poll, Each&& each) {
  const ConstraintNamespace& ns = interpreter.constraint_namespace(key);
  if (!ns.has(name)) return Status();
  TV_TRY(const std::vector<ConstraintEntry> entries, ns.entries(name));
  const std::vector<std::string> names = forall_names(forall);
  for (const ConstraintEntry& entry : entries) {
    TV_CHECK(poll.step());
    BindingGuard guard(interpreter);
    const std::size_t n = std::min(names.size(), entry.subscript.size());
    for (std::size_t k = 0; k < n; ++k) guard.bind(names[k], view_of(entry.subscript[k]));
    HintInstance instance{name, entry.id, bindings_from_names(names, entry.subscript)};
    TV_CHECK(each(instance));
  }
  return Status();
}

Status one_hot_to_ommx(Interpreter& interpreter, const std::optional<std::string>& key, const OneHotHint& hint,
                       OmmxHints& out) {
  std::vector<const HintVar*> variables;
  for (const HintVar& variable : hint.variables) variables.push_back(&variable);
  KeptBindings kept(variables, forall_names(hint.forall));
  InterruptPoll poll;
  return for_each_instance(interpreter, key, hint.constraint_name, hint.forall, poll, [&](const HintInstance& instance) -> Status {
    std::vector<std::uint64_t> ids;
    for (std::size_t k = 0; k < hint.variables.size(); ++k) {
      TV_CHECK(for_each_hint_id(
          interpreter, hint.variables[k], poll,
          [&](std::uint64_t id, std::span<const Binding* const>) {
            ids.push_back(id);
            return Status();
          },
          kept.at(k)));
    }
    PartitionedIds parts = partition_variable_ids(ids);
    if (parts.once.empty()) {
      std::string reason = ids.empty() ? "Empty one-hot constraint detected"
                                       : "Determined to be empty one-hot contraint; all variable(s) occur more than once: " +
                                             ids_text(parts.repeated);
      if (!instance.bindings.empty()) reason += " (forall: " + join_bindings_text(instance.bindings, ", ") + ")";
      return infeasible_constraint_error(hint.constraint_name, reason);
    }
    out.one_hot.push_back(ommx::OneHot{instance.id, std::move(parts.once)});
    std::vector<std::pair<std::string, std::string>> parameters{
        {"one_hot_constraint_forall", forall_json(instance.bindings)},
        {"one_hot_constraint_id", uint_text(instance.id)},
        {"one_hot_constraint_name", hint.constraint_name}};
    return add_derived_zeros(interpreter, key, std::string(kDerivedZeroName) + "." + uint_text(instance.id),
                             {instance.id}, parts.repeated, std::move(parameters), false, out.derived, poll);
  });
}

Status sos1_to_ommx(Interpreter& interpreter, const std::optional<std::string>& key, const Sos1Hint& hint,
                    std::vector<ommx::Sos1>& records, std::vector<ommx::Constraint>& derived) {
  if (!interpreter.constraint_namespace(key).has(hint.constraint_name)) return Status();
  InterruptPoll poll;
  // Big-M instances by (name, forall values).
  std::map<std::string, std::unordered_map<ConstraintSubscript, std::uint64_t, ConstraintSubscriptHash>, std::less<>> big_m;
  bool has_big_m = false;
  for (const Sos1Item& item : hint.items) {
    if (!item.big_m_constraint || big_m.count(*item.big_m_constraint)) continue;
    has_big_m = true;
    TV_TRY(auto entries, interpreter.constraint_namespace(key).entries(*item.big_m_constraint));
    auto& table = big_m[*item.big_m_constraint];
    for (ConstraintEntry& entry : entries) {
      TV_CHECK(poll.step());
      table.emplace(std::move(entry.subscript), entry.id);
    }
  }
  std::vector<const HintVar*> variables;
  for (const Sos1Item& item : hint.items) variables.push_back(&item.var);
  KeptBindings kept(variables, forall_names(hint.forall));
  return for_each_instance(interpreter, key, hint.constraint_name, hint.forall, poll, [&](const HintInstance& instance) -> Status {
    std::vector<std::uint64_t> ids;
    std::vector<std::uint64_t> big_m_ids;
    for (std::size_t k = 0; k < hint.items.size(); ++k) {
      const Sos1Item& item = hint.items[k];
      TV_CHECK(for_each_hint_id(interpreter, item.var, poll, [&](std::uint64_t id, std::span<const Binding* const> combination) {
        ids.push_back(id);
        if (!item.big_m_constraint) return Status();
        // The big-M constraint is quantified over the sum's elements, so its
        // instance is the one at the combination's values.
        ConstraintSubscript at;
        at.reserve(combination.size());
        for (const Binding* b : combination) at.push_back(to_value(b->value));
        const auto& table = big_m.find(*item.big_m_constraint)->second;
        if (auto found = table.find(at); found != table.end()) big_m_ids.push_back(found->second);
        return Status();
      }, kept.at(k)));
    }
    // One big-M constraint may bound several of the variables; a record
    // lists it once, where it first comes. A long list is looked up in a set.
    std::vector<std::uint64_t> unique_big_m;
    std::unordered_set<std::uint64_t> seen;
    const bool long_list = big_m_ids.size() > 64;
    for (std::uint64_t id : big_m_ids) {
      TV_CHECK(poll.step());
      const bool first = long_list ? seen.insert(id).second
                                   : std::find(unique_big_m.begin(), unique_big_m.end(), id) == unique_big_m.end();
      if (first) unique_big_m.push_back(id);
    }
    big_m_ids = std::move(unique_big_m);
    PartitionedIds parts = partition_variable_ids(ids);
    records.push_back(ommx::Sos1{instance.id, big_m_ids, std::move(parts.once)});
    std::vector<std::uint64_t> head{instance.id};
    head.insert(head.end(), big_m_ids.begin(), big_m_ids.end());
    std::vector<std::pair<std::string, std::string>> parameters{
        {"one_hot_constraint_forall", forall_json(instance.bindings)},
        {"sos1_binary_constraint_id", uint_text(instance.id)},
        {"sos1_binary_constraint_name", hint.constraint_name}};
    // The hints with and without big-M constraints of one binary constraint
    // have subscripts of different lengths, so they register apart.
    std::string registered = std::string(kDerivedZeroName) + "." + uint_text(instance.id);
    if (has_big_m) registered += ".big_m";
    return add_derived_zeros(interpreter, key, registered, head, parts.repeated, std::move(parameters), true, derived,
                             poll);
  });
}

}  // namespace

Result<std::vector<std::uint64_t>> hint_var_ids(Interpreter& interpreter, const HintVar& variable) {
  std::vector<std::uint64_t> ids;
  Interpreter::LookupScope lookups(interpreter);
  InterruptPoll poll;
  TV_CHECK(for_each_hint_id(interpreter, variable, poll, [&](std::uint64_t id, std::span<const Binding* const>) {
    ids.push_back(id);
    return Status();
  }));
  return ids;
}

PartitionedIds partition_variable_ids(const std::vector<std::uint64_t>& ids) {
  // Most hints repeat no variable, and list their ids in increasing order.
  if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end()) return PartitionedIds{ids, {}};
  InterruptPoll poll;
  std::vector<std::uint64_t> sorted = ids;
  std::ranges::sort(sorted, [&](std::uint64_t a, std::uint64_t b) {
    poll.step_or_throw();
    return a < b;
  });
  if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return PartitionedIds{ids, {}};
  std::unordered_map<std::uint64_t, std::size_t> counts;
  for (std::uint64_t id : ids) {
    poll.step_or_throw();
    ++counts[id];
  }
  PartitionedIds out;
  for (std::uint64_t id : ids) {
    poll.step_or_throw();
    std::size_t& count = counts[id];
    if (count == 1) out.once.push_back(id);
    if (count >= 2) out.repeated.push_back(id);
    if (count >= 2) count = 0;  // listed once
  }
  return out;
}

Result<OmmxHints> hints_to_ommx(Interpreter& interpreter, const std::optional<std::string>& key,
                                const DetectedHints& hints) {
  // The hints outlive the scope, and the data does not change within it.
  Interpreter::LookupScope lookups(interpreter);
  OmmxHints out;
  for (const OneHotHint& hint : hints.one_hot) TV_CHECK(one_hot_to_ommx(interpreter, key, hint, out));
  std::vector<ommx::Constraint> sos1_derived;
  for (const Sos1Hint& hint : hints.sos1) TV_CHECK(sos1_to_ommx(interpreter, key, hint, out.sos1, sos1_derived));
  for (auto& c : sos1_derived) out.derived.push_back(std::move(c));
  return out;
}

}  // namespace tarvolin
