// Subscripts (p[i, j]), slices of decision variables into dummy indices, and
// array lengths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// ---------------------------------------------------------------- subscripts

// Number of dimensions of what a subscript indexes.
std::uint64_t subscripted_variable_ndim(const SubscriptedVariable& variable);

// What a subscript indexes; each refuses a scalar operand.
Result<SubscriptedVariable> subscripted_variable_from_placeholder(PyPlaceholder placeholder);
Result<SubscriptedVariable> subscripted_variable_from_element(PyElement element);
Result<SubscriptedVariable> subscripted_variable_from_decision_var(DecisionVar variable);
Result<SubscriptedVariable> subscripted_variable_from_subscript(PySubscript subscript);

// Refuses an empty list and a subscript that contains a decision variable.
Result<std::vector<Expression>> check_subscripts(std::vector<Expression> subscripts);

// The subscript node; a subscript of a subscript is merged into one (p[i][j] is p[i, j]).
Result<PySubscript> make_subscript(SubscriptedVariable variable,
                                   std::vector<Expression> subscripts);

// Subscripts a placeholder: check_subscripts, the subscripted variable, make_subscript.
Result<PySubscript> subscript_placeholder(const PyPlaceholder& placeholder,
                                          std::vector<Expression> subscripts);
// Subscripts a placeholder by one scalar element.
Result<PySubscript> subscript_placeholder_by_element(const PyPlaceholder& placeholder,
                                                     const PyElement& element);
// Subscripts a decision variable: check_subscripts, the subscripted variable, make_subscript.
Result<PySubscript> subscript_decision_var(const DecisionVar& variable,
                                           std::vector<Expression> subscripts);
// Subscripts a decision variable by one scalar element.
Result<PySubscript> subscript_decision_var_by_element(const DecisionVar& variable,
                                                      const PyElement& element);
// A scalar element as a one-entry, checked subscript list.
Result<std::vector<Expression>> subscripts_from_element(PyElement element);

// The subscript as a scalar expression; refuses ndim above 0.
Result<Expression> try_from_subscript(PySubscript subscript);

// ---------------------------------------------------------------- dummy indices

// One slice of a subscript key. Its attributes are read lazily, start, then
// stop, then step, each right before its own check runs, so a caller that
// converts a Python slice attribute inside the callback reports conversion and
// check errors in the order the user would meet them. Absent means None.
struct SliceItem {
  using Read = std::function<Result<std::optional<Expression>>()>;
  Read start;
  Read stop;
  Read step;

  // A slice whose attributes are already converted.
  static SliceItem of(std::optional<Expression> start, std::optional<Expression> stop,
                      std::optional<Expression> step);
};

// One component of a subscript key: an expression or a slice.
using KeyItem = std::variant<Expression, SliceItem>;

// Subscripts a decision variable with a key holding slices: each slice becomes a
// dummy element over [start, stop).
Result<DummyIndexedVar> subscript_items(const DecisionVar& variable, std::vector<KeyItem> items);

// The subscript x[...] that a dummy-indexed variable stands for.
Result<PySubscript> dummy_indexed_to_subscript(const DummyIndexedVar& value);

// ---------------------------------------------------------------- array lengths

// Number of dimensions of an array.
std::uint64_t array_ndim(const Array& array);
// Display text of an array: the name, or the subscript's display text.
std::string array_display_text(const Array& array);

// The operand of an array length; each refuses a scalar (and a decision variable).
Result<Array> array_from_placeholder(PyPlaceholder placeholder);
Result<Array> array_from_element(PyElement element);
Result<Array> array_from_subscript(PySubscript subscript);

// The array length node; refuses an axis outside the array.
Result<PyArrayLength> make_array_length(Array array, std::uint64_t axis, OptText description,
                                        OptText custom_latex);
// Length of a placeholder along an axis.
Result<PyArrayLength> array_length_of_placeholder(const PyPlaceholder& placeholder,
                                                  std::uint64_t axis);
// Length of a subscript along an axis; refuses a scalar subscript.
Result<PyArrayLength> array_length_of_subscript(const PySubscript& subscript, std::uint64_t axis);

}  // namespace tarvolin
