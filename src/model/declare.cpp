/*
 * Short forms of the general builders for problems assembled in code. Placeholders are declared
 * with no shape or data type and not jagged, and elements range from the integer literal 0. Every
 * builder's error passes through unchanged by TV_TRY. declare_variable_family chains them: a
 * scalar size placeholder, then for bounded kinds an upper and a lower placeholder of one
 * dimension, then a variable of shape (size) bounded by those placeholders.
 */
#include "model/declare.h"

#include "model/decision_var.h"
#include "model/element.h"
#include "model/forall.h"
#include "model/placeholder.h"
#include "model/reduction.h"
#include "model/subscript.h"

namespace tarvolin {

Result<PyPlaceholder> declare_placeholder(std::string name, std::uint64_t ndim,
                                          std::string description, std::string latex) {
  return make_placeholder(std::move(name), ndim, std::nullopt, std::nullopt, false,
                          std::move(description), std::move(latex));
}

Result<PyElement> declare_range_element(std::string name, Expression end, OptText description,
                                        OptText latex) {
  // make_range refuses a literal end of 0 or less, a NaN literal, and an end holding a decision
  // variable.
  TV_TRY(PyRange range, make_range(Expression::integer(0), std::move(end)));
  return make_element(std::move(name), BelongTo{std::move(range)}, std::move(description),
                      std::move(latex));
}

Result<PySubscript> placeholder_rows(const PyPlaceholder& placeholder,
                                     std::vector<Expression> subscripts, OptText latex) {
  TV_TRY(PySubscript subscript, subscript_placeholder(placeholder, std::move(subscripts)));
  // A given latex replaces the custom_latex that subscript_placeholder set; with none, that value
  // stays.
  if (latex) subscript.custom_latex = std::move(latex);
  return subscript;
}

Result<Expression> placeholder_item(const PyPlaceholder& placeholder,
                                    std::vector<Expression> subscripts, OptText latex) {
  TV_TRY(PySubscript subscript, placeholder_rows(placeholder, std::move(subscripts),
                                                 std::move(latex)));
  // The conversion to a scalar expression is what separates this from placeholder_rows.
  return try_from_subscript(std::move(subscript));
}

Result<Expression> variable_item(const DecisionVar& variable, std::vector<Expression> subscripts) {
  TV_TRY(PySubscript subscript, subscript_decision_var(variable, std::move(subscripts)));
  return try_from_subscript(std::move(subscript));
}

Result<DeclaredFamily> declare_variable_family(DecisionVarKind kind,
                                               const VariableFamilyNames& names) {
  TV_TRY(PyPlaceholder size, declare_placeholder(names.size, 0, names.size_description,
                                                 names.size_latex));
  TV_TRY(Expression n, try_from_placeholder(size));
  // The scalar size becomes the only shape entry, so the variable has ndim 1.
  std::vector<Expression> shape{std::move(n)};
  if (kind == DecisionVarKind::Binary) {
    // std::string built from these const char* fields means every latex and description pointer
    // must be non-null; latex comes before description, following make_binary_var's parameters.
    TV_TRY(DecisionVar x, make_binary_var(names.variable, std::move(shape),
                                          std::string(names.variable_latex),
                                          std::string(names.variable_description)));
    return DeclaredFamily{std::move(size), std::move(x)};
  }
  // Upper is declared before lower, but they are passed to make_bounded_var as lower then upper.
  // Both have ndim 1, so bound_from_placeholder keeps them as placeholder bounds of rank 1, which
  // equals the shape's one entry and passes check_rank.
  TV_TRY(PyPlaceholder upper, declare_placeholder(names.upper, 1, names.upper_description,
                                                  names.upper_latex));
  TV_TRY(PyPlaceholder lower, declare_placeholder(names.lower, 1, names.lower_description,
                                                  names.lower_latex));
  TV_TRY(DecisionVar x, make_bounded_var(kind, names.variable, std::move(shape),
                                         bound_from_placeholder(std::move(lower)),
                                         bound_from_placeholder(std::move(upper)),
                                         std::string(names.variable_latex),
                                         std::string(names.variable_description)));
  return DeclaredFamily{std::move(size), std::move(x)};
}

Result<Constraint> constraint_over(std::string name, ConstraintSense sense, Expression left,
                                   Expression right, PyElement index) {
  // One IndexItem, with std::nullopt as its condition.
  TV_TRY(ForallList forall, make_forall_list({IndexItem{std::move(index), std::nullopt}}));
  return make_constraint(std::move(name), sense, std::move(left), std::move(right),
                         std::move(forall));
}

Result<Expression> sum_over(const PyElement& index, Expression operand) {
  // std::nullopt is the absent condition; index is copied by make_reduction's use of a const
  // reference.
  TV_TRY(ReductionOp sum, make_reduction(ReductionOpKind::Sum, index, std::nullopt,
                                         std::move(operand)));
  return Expression(std::move(sum));
}

}  // namespace tarvolin
