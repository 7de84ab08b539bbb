// Short forms of the builders for problems written by program (the generic
// benchmark problems): every placeholder with its ndim and no shape, every
// element over a range from the literal 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/constraint.h"
#include "model/expression.h"
#include "util/error.h"

namespace tarvolin {

// A placeholder of `ndim` dimensions, no shape, no data type, not jagged.
Result<PyPlaceholder> declare_placeholder(std::string name, std::uint64_t ndim,
                                          std::string description, std::string latex);

// An element over the range [0, end).
Result<PyElement> declare_range_element(std::string name, Expression end, OptText description,
                                        OptText latex);

// p[subscripts] as a scalar expression, with an optional LaTeX of its own.
Result<Expression> placeholder_item(const PyPlaceholder& placeholder,
                                    std::vector<Expression> subscripts, OptText latex = {});
// p[subscripts] still holding dimensions (for an array length), with an
// optional LaTeX.
Result<PySubscript> placeholder_rows(const PyPlaceholder& placeholder,
                                     std::vector<Expression> subscripts, OptText latex = {});
// x[subscripts] as a scalar expression.
Result<Expression> variable_item(const DecisionVar& variable, std::vector<Expression> subscripts);

// The names, descriptions and LaTeX of one decision-variable family: its size
// placeholder, for bounded kinds its upper and lower bound placeholders (one
// dimension), and the variable of shape (size).
struct VariableFamilyNames {
  const char* size;
  const char* size_description;
  const char* size_latex;
  const char* upper;
  const char* upper_description;
  const char* upper_latex;
  const char* lower;
  const char* lower_description;
  const char* lower_latex;
  const char* variable;
  const char* variable_description;
  const char* variable_latex;
};

struct DeclaredFamily {
  PyPlaceholder size;
  DecisionVar variable;
};

// Declares the size placeholder, then (for kinds other than Binary) the upper
// and lower bound placeholders, then the variable bounded by them.
Result<DeclaredFamily> declare_variable_family(DecisionVarKind kind,
                                               const VariableFamilyNames& names);

// left <sense> right for every value of `index` (a forall list of one item
// without condition).
Result<Constraint> constraint_over(std::string name, ConstraintSense sense, Expression left,
                                   Expression right, PyElement index);

// Sum over `index` (no condition) of `operand`.
Result<Expression> sum_over(const PyElement& index, Expression operand);

}  // namespace tarvolin
