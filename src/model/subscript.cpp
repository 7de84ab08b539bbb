/*
 * Builds and validates subscript nodes, slice keys turned into dummy indices, and array-length
 * nodes, reporting each refusal as a modeling error. The subscripted_variable_from_* functions
 * wrap an operand after refusing a scalar, check_subscripts refuses an empty list or one
 * containing a decision variable, and make_subscript compares counts with dimensions and flattens
 * nested subscripts. The subscript_* wrappers call these in that order. subscript_items turns each
 * slice into a dummy element over a range, reading slice attributes only when their check comes.
 * Array lengths follow the same pattern: array_from_* refuses scalars and make_array_length
 * refuses an axis outside the array.
 */
#include "model/subscript.h"

#include "model/builders.h"
#include "model/debug_text.h"
#include "model/decision_var.h"
#include "model/element.h"
#include "print/number_text.h"
#include "print/printer.h"

namespace tarvolin {

// ---------------------------------------------------------------- subscripts

std::uint64_t subscripted_variable_ndim(const SubscriptedVariable& variable) {
  // Alternative order is 0 placeholder, 1 boxed element, 2 decision variable (whose dimension
  // count is its shape length), 3 boxed subscript; the default branch covers 3.
  switch (variable.v.index()) {
    case 0: return std::get<0>(variable.v).ndim;
    case 1: return std::get<1>(variable.v)->ndim;
    case 2: return std::get<2>(variable.v).shape.size();
    default: return std::get<3>(variable.v)->ndim;
  }
}

Result<SubscriptedVariable> subscripted_variable_from_placeholder(PyPlaceholder placeholder) {
  // ndim 0 marks a scalar; only arrays can be subscripted.
  if (placeholder.ndim == 0) {
    return Error::modeling("the scalar `Placeholder { name: " + placeholder.name +
                           " }` is not subscriptable");
  }
  return SubscriptedVariable{std::move(placeholder)};
}

Result<SubscriptedVariable> subscripted_variable_from_element(PyElement element) {
  if (element.ndim == 0) {
    return Error::modeling("the scalar `Element { name: " + element.name +
                           " }` is not subscriptable");
  }
  return SubscriptedVariable{Box<PyElement>(std::move(element))};
}

Result<SubscriptedVariable> subscripted_variable_from_decision_var(DecisionVar variable) {
  // A decision variable is scalar exactly when its shape is empty.
  if (variable.shape.empty()) {
    return Error::modeling("the scalar `" + decision_var_class_name(variable.kind) +
                           " { name: " + variable.name + " }` is not subscriptable");
  }
  return SubscriptedVariable{std::move(variable)};
}

Result<SubscriptedVariable> subscripted_variable_from_subscript(PySubscript subscript) {
  // A subscript with no dimensions left, such as x[i, j] on a two-dimensional x, cannot be
  // subscripted again.
  if (subscript.ndim == 0) {
    return Error::modeling("the scalar `" + display_text(subscript) + "` is not subscriptable");
  }
  return SubscriptedVariable{Box<PySubscript>(std::move(subscript))};
}

// Taken by value and returned on success, so callers can move the list through; emptiness is
// tested before any entry is examined.
Result<std::vector<Expression>> check_subscripts(std::vector<Expression> subscripts) {
  if (subscripts.empty()) return Error::modeling("the number of subscripts is zero");
  for (const Expression& s : subscripts) {
    if (contains_decision_var(s)) {
      return Error::modeling("a subscript contains a decision variable");
    }
  }
  return subscripts;
}

namespace {

Error too_many_subscripts(std::uint64_t count, const std::string& variable, std::uint64_t ndim) {
  return Error::modeling("the number of subscripts (= " + uint_text(count) +
                         ") is greater than the dimensionality of the variable `" + variable +
                         "` (= " + uint_text(ndim) + ")");
}

}  // namespace

Result<PySubscript> make_subscript(SubscriptedVariable variable,
                                   std::vector<Expression> subscripts) {
  // Both counts are taken before merging. For example, p of ndim 3 and p[i] of ndim 2 subscripted
  // by [j, k] gives count 2 ≤ 2, so the result has ndim 0.
  std::uint64_t ndim = subscripted_variable_ndim(variable);
  std::uint64_t count = subscripts.size();
  if (count > ndim) return too_many_subscripts(count, display_text(variable), ndim);
  // Merge a subscript of a subscript into one node over the innermost
  // variable, the inner subscripts first; the inner custom LaTeX is dropped.
  while (variable.v.index() == 3) {
    // The inner subscripts come first in `joined`, so p[i][j, k] becomes p[i, j, k] over p.
    PySubscript inner = std::move(*std::get<3>(variable.v));
    std::vector<Expression> joined = std::move(inner.subscripts.items);
    joined.reserve(joined.size() + subscripts.size());
    for (Expression& s : subscripts) joined.push_back(std::move(s));
    // The joined list is rechecked, and the loop repeats while the inner variable is itself a
    // subscript, so a chain of any depth collapses onto a non-subscript variable.
    TV_TRY(subscripts, check_subscripts(std::move(joined)));
    variable = std::move(inner.variable);
  }
  PySubscript result;
  result.variable = std::move(variable);
  result.subscripts.items = std::move(subscripts);
  // Cannot wrap below zero because counts above ndim were refused at the top.
  result.ndim = ndim - count;
  return result;
}

Result<PySubscript> subscript_placeholder(const PyPlaceholder& placeholder,
                                          std::vector<Expression> subscripts) {
  // Subscripts are checked before the scalar test, so an empty list on a scalar placeholder
  // reports the empty-list error.
  TV_TRY(std::vector<Expression> checked, check_subscripts(std::move(subscripts)));
  TV_TRY(SubscriptedVariable variable, subscripted_variable_from_placeholder(placeholder));
  return make_subscript(std::move(variable), std::move(checked));
}

Result<PySubscript> subscript_placeholder_by_element(const PyPlaceholder& placeholder,
                                                     const PyElement& element) {
  // The element is copied into subscripts_from_element, which takes it by value.
  TV_TRY(std::vector<Expression> subscripts, subscripts_from_element(element));
  return subscript_placeholder(placeholder, std::move(subscripts));
}

Result<PySubscript> subscript_decision_var(const DecisionVar& variable,
                                           std::vector<Expression> subscripts) {
  TV_TRY(std::vector<Expression> checked, check_subscripts(std::move(subscripts)));
  TV_TRY(SubscriptedVariable base, subscripted_variable_from_decision_var(variable));
  return make_subscript(std::move(base), std::move(checked));
}

Result<PySubscript> subscript_decision_var_by_element(const DecisionVar& variable,
                                                      const PyElement& element) {
  TV_TRY(std::vector<Expression> subscripts, subscripts_from_element(element));
  return subscript_decision_var(variable, std::move(subscripts));
}

Result<std::vector<Expression>> subscripts_from_element(PyElement element) {
  // Any failure of the element-to-expression conversion is returned as is, before the list is
  // built.
  TV_TRY(Expression e, try_from_element(std::move(element)));
  std::vector<Expression> list;
  list.push_back(std::move(e));
  return check_subscripts(std::move(list));
}

Result<Expression> try_from_subscript(PySubscript subscript) {
  // A nonzero ndim means axes are left, e.g. x[i] on a two-dimensional x has ndim 1.
  if (subscript.ndim != 0) {
    return Error::modeling("the dimensionality of the subscripted variable `" +
                           display_text(subscript) + "` must be zero, but actually " +
                           uint_text(subscript.ndim));
  }
  return Expression(std::move(subscript));
}

// ---------------------------------------------------------------- dummy indices

SliceItem SliceItem::of(std::optional<Expression> start, std::optional<Expression> stop,
                        std::optional<Expression> step) {
  // Each Read returns a copy of its captured value on every call, so it can be read more than
  // once.
  auto constant = [](std::optional<Expression> value) -> Read {
    return [value = std::move(value)]() -> Result<std::optional<Expression>> { return value; };
  };
  return SliceItem{constant(std::move(start)), constant(std::move(stop)),
                   constant(std::move(step))};
}

namespace {

Result<std::optional<Expression>> read(const SliceItem::Read& attribute) {
  // An empty std::function counts as None, the same as a callback returning no value.
  if (!attribute) return std::optional<Expression>();
  return attribute();
}

}  // namespace

Result<DummyIndexedVar> subscript_items(const DecisionVar& variable, std::vector<KeyItem> items) {
  const std::string& name = variable.name;
  const std::uint64_t ndim = variable.shape.size();
  DummyIndexedVar result;
  result.subscripts.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Expression items pass through unchanged; only slices become dummy indices.
    if (auto* e = std::get_if<Expression>(&items[i])) {
      result.subscripts.push_back(std::move(*e));
      continue;
    }
    const SliceItem& slice = std::get<SliceItem>(items[i]);
    const std::string position = uint_text(i);

    TV_TRY(std::optional<Expression> start_given, read(slice.start));
    // A missing start defaults to integer 0.
    Expression start = start_given ? std::move(*start_given) : Expression::integer(0);

    TV_TRY(std::optional<Expression> stop_given, read(slice.stop));
    Expression stop;
    // A missing stop defaults to the variable's shape on that axis; only a stop-less slice past
    // the last axis is refused here, with the whole key's size as the count.
    if (stop_given) {
      stop = std::move(*stop_given);
    } else if (i < ndim) {
      stop = variable.shape[i];
    } else {
      return too_many_subscripts(items.size(), name, ndim);
    }

    // The step is read last, after start and stop, and any given step is refused; the position in
    // the message is the zero-based item index.
    TV_TRY(std::optional<Expression> step, read(slice.step));
    if (step) {
      return Error::modeling("The " + position + "-th subscript of the " +
                             decision_var_class_name(variable.kind) + " named '" + name +
                             "' uses a slice with a step `" + fmt(*step) +
                             "`. However, the slice with a step is not supported.");
    }

    TV_TRY(PyRange range, make_range(std::move(start), std::move(stop)));
    // For a variable x at position 1 this yields the name "__dummy_x_1" and the LaTeX \ast_{1}.
    PyElement dummy = make_element("__dummy_" + name + "_" + position, BelongTo{std::move(range)},
                                   "dummy index at " + position + " for " + name,
                                   "\\ast_{" + position + "}");
    // A copy is stored before the dummy is moved into an expression on the next line; reversing
    // the order would store a moved-from element.
    result.dummy_indices.push_back(dummy);
    TV_TRY(Expression as_expression, try_from_element(std::move(dummy)));
    result.subscripts.push_back(std::move(as_expression));
  }
  // The final check refuses an empty key and any expression item that contains a decision
  // variable.
  TV_TRY(result.subscripts, check_subscripts(std::move(result.subscripts)));
  result.variable = variable;
  return result;
}

Result<PySubscript> dummy_indexed_to_subscript(const DummyIndexedVar& value) {
  TV_TRY(SubscriptedVariable base, subscripted_variable_from_decision_var(value.variable));
  // The stored subscripts are copied, since the input is const.
  return make_subscript(std::move(base), value.subscripts);
}

// ---------------------------------------------------------------- array lengths

std::uint64_t array_ndim(const Array& array) {
  // Array alternatives are 0 placeholder, 1 element, 2 subscript; the default branch covers 2.
  switch (array.v.index()) {
    case 0: return std::get<0>(array.v).ndim;
    case 1: return std::get<1>(array.v).ndim;
    default: return std::get<2>(array.v).ndim;
  }
}

std::string array_display_text(const Array& array) {
  switch (array.v.index()) {
    case 0: return std::get<0>(array.v).name;
    case 1: return std::get<1>(array.v).name;
    default: return display_text(std::get<2>(array.v));
  }
}

Result<Array> array_from_placeholder(PyPlaceholder placeholder) {
  if (placeholder.ndim == 0) {
    return Error::modeling("the placeholder " + placeholder.name + " is a scalar");
  }
  return Array{std::move(placeholder)};
}

Result<Array> array_from_element(PyElement element) {
  if (element.ndim == 0) return Error::modeling("the element " + element.name + " is a scalar");
  return Array{std::move(element)};
}

Result<Array> array_from_subscript(PySubscript subscript) {
  // Alternative 2 of a subscripted variable is the decision variable, which cannot be the operand
  // of an array length.
  if (subscript.variable.v.index() == 2) {
    return Error::modeling("the subscripted variable " + display_text(subscript) +
                           " is a decision variable");
  }
  if (subscript.ndim == 0) {
    return Error::modeling("the subscripted variable " + display_text(subscript) + " is a scalar");
  }
  return Array{std::move(subscript)};
}

Result<PyArrayLength> make_array_length(Array array, std::uint64_t axis, OptText description,
                                        OptText custom_latex) {
  // Axes are zero-based: an array of ndim 2 accepts axes 0 and 1.
  if (axis >= array_ndim(array)) {
    return Error::modeling("axis " + uint_text(axis) +
                           " is out of bounds for the axis of the array " +
                           array_display_text(array));
  }
  return PyArrayLength{std::move(array), axis, std::move(description), std::move(custom_latex)};
}

Result<PyArrayLength> array_length_of_placeholder(const PyPlaceholder& placeholder,
                                                  std::uint64_t axis) {
  TV_TRY(Array array, array_from_placeholder(placeholder));
  return make_array_length(std::move(array), axis, std::nullopt, std::nullopt);
}

Result<PyArrayLength> array_length_of_subscript(const PySubscript& subscript, std::uint64_t axis) {
  // Tested here first, so a scalar subscript gets this message even when its variable is a
  // decision variable.
  if (subscript.ndim == 0) return Error::modeling("Can't get length of a scalar");
  TV_TRY(Array array, array_from_subscript(subscript));
  return make_array_length(std::move(array), axis, std::nullopt, std::nullopt);
}

}  // namespace tarvolin
