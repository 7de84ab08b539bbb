/*
 * Builds and checks placeholders. make_placeholder reconciles a given ndim with a given shape,
 * passes each given shape entry through check_dimension_value and then fills the remaining fields.
 * try_from_placeholder turns a placeholder into an expression only when it is scalar.
 */
#include "model/placeholder.h"

#include "model/builders.h"
#include "print/number_text.h"

namespace tarvolin {

// Only the top node's ndim is read: a placeholder, element or subscript must have ndim 0, and any
// other kind of node counts as scalar because ndim stays 0.
Result<Expression> check_dimension_value(Expression entry) {
  if (contains_decision_var(entry)) {
    return Error::modeling("DecisionVar is not allowed in dimension");
  }
  std::uint64_t ndim = 0;
  if (const auto* p = entry.get_if<PyPlaceholder>()) ndim = p->ndim;
  if (const auto* e = entry.get_if<PyElement>()) ndim = e->ndim;
  if (const auto* s = entry.get_if<PySubscript>()) ndim = s->ndim;
  if (ndim != 0) return Error::modeling("Only scalar value is allowed in dimension");
  return entry;
}

Result<PyPlaceholder> make_placeholder(std::string name, std::optional<std::uint64_t> ndim,
                                       std::optional<PlaceholderShape> shape,
                                       std::optional<DataType> dtype, bool jagged,
                                       OptText description, OptText custom_latex) {
  PyPlaceholder p;
  // When both are given they must agree. For example, ndim 2 with a three-entry shape fails with
  // "expected 2, but got 3.".
  if (ndim && shape && *ndim != shape->size()) {
    return Error::value("The length of the shape must be equal to the number of dimensions: expected " +
                        uint_text(*ndim) + ", but got " + uint_text(shape->size()) + ".");
  }
  if (shape) {
    // Checked here rather than only when the shape is read back, so that a
    // placeholder never holds a size that could not be used.
    std::vector<std::optional<Box<Expression>>> entries;
    entries.reserve(shape->size());
    for (auto& entry : *shape) {
      if (!entry) {
        entries.emplace_back(std::nullopt);
        continue;
      }
      TV_TRY(Expression checked, check_dimension_value(std::move(*entry)));
      entries.emplace_back(Box<Expression>(std::move(checked)));
    }
    // The check above has already made a given ndim equal to the entry count, so both branches
    // give the same value.
    p.ndim = ndim ? *ndim : entries.size();
    p.shape = std::move(entries);
  } else if (ndim) {
    p.ndim = *ndim;
  } else {
    // With neither given the placeholder is a scalar whose shape is set to an empty list. With
    // ndim alone, the shape is left as it was default-constructed.
    p.ndim = 0;
    p.shape.emplace();
  }
  p.name = std::move(name);
  p.dtype = dtype;
  p.jagged = jagged;
  p.description = std::move(description);
  p.custom_latex = std::move(custom_latex);
  return p;
}

Result<Expression> try_from_placeholder(PyPlaceholder placeholder) {
  // A placeholder with ndim 2, for example, is refused here and its name is quoted in the message.
  if (placeholder.ndim != 0) {
    return Error::modeling("the dimensionality of the Placeholder { name: " + placeholder.name +
                           " } must be zero, but is actually " + uint_text(placeholder.ndim));
  }
  return Expression(std::move(placeholder));
}

}  // namespace tarvolin
