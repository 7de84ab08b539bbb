// Decision variables: constructors with their shape and bound checks, bounds,
// and the checks of dividing by or into a decision variable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// Class name of a kind: "BinaryVar", "IntegerVar", ...
std::string decision_var_class_name(DecisionVarKind kind);

// Makes a binary variable (bounds 0 and 1); refuses a shape entry with a decision variable.
Result<DecisionVar> make_binary_var(std::string name, std::optional<std::vector<Expression>> shape,
                                    OptText custom_latex, OptText description);

// Makes a bounded variable of the kind (not Binary), checking shape entries, bound ranks
// and refusing a bound that contains a decision variable.
Result<DecisionVar> make_bounded_var(DecisionVarKind kind, std::string name,
                                     std::optional<std::vector<Expression>> shape,
                                     DecisionVarBound lower_bound, DecisionVarBound upper_bound,
                                     OptText custom_latex, OptText description);

// Unchecked record of a decoded variable of any kind; no description or LaTeX.
DecisionVar make_unchecked_var(DecisionVarKind kind, std::string name,
                               std::vector<Expression> shape, DecisionVarBound lower_bound,
                               DecisionVarBound upper_bound);

// The checks of make_bounded_var on an existing record (for decoders that built it unchecked).
Status check_decision_var(const DecisionVar& variable);

// Rank of a bound: 0 for an expression, else the held placeholder's or subscript's ndim.
std::uint64_t bound_rank(const DecisionVarBound& bound);

// Whether a bound holds a decision variable anywhere.
bool bound_contains_decision_var(const DecisionVarBound& bound);

// An expression bound.
DecisionVarBound bound_from_expression(Expression expression);
// A placeholder bound; a scalar placeholder becomes an expression bound.
DecisionVarBound bound_from_placeholder(PyPlaceholder placeholder);
// A subscript bound: must be a non-scalar subscript of a placeholder.
Result<DecisionVarBound> bound_from_subscript(PySubscript subscript);
// The error an unusable Python bound object is reported with.
Error bound_conversion_error();

// x / divisor for a scalar variable x: refuses a divisor with a decision variable.
Result<Expression> check_division_divisor(DecisionVar variable, Expression divisor);
// The refusal of dividend / x.
Error check_decision_var_divisor(const DecisionVar& variable, const Expression& dividend);

// The variable as a scalar expression; refuses a non-empty shape.
Result<Expression> try_from_decision_var(DecisionVar variable);

}  // namespace tarvolin
