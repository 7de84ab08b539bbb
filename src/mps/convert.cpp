/*
 * Builds the single symbolic MPS problem, whose sizes, costs, coefficients and right-hand sides
 * are all placeholders. build_mps_problem declares up to three variable families through
 * declare_family. When cost data exists, declare_family also adds sum c[i] * x[i] to the
 * objective, and it returns the family's row coefficient and column position placeholders. Then,
 * for each of the three constraint senses, a constraint over j is built: the row is index[j], and
 * the left side sums row_term over the families that are present. The instance data only decides
 * which families, terms and constraints exist.
 */
#include "mps/convert.h"

#include <optional>
#include <string>
#include <vector>

#include "model/builders.h"
#include "model/constraint.h"
#include "model/decision_var.h"
#include "model/declare.h"
#include "model/element.h"
#include "model/forall.h"
#include "model/placeholder.h"
#include "model/subscript.h"

namespace tarvolin {
namespace {

// One column family's share of the constraints: coefficients, positions and
// the variable.
struct RowFamily {
  // This is a two-dimensional placeholder: e[r, i] is the coefficient of row r's i-th entry.
  PyPlaceholder coefficients;
  // Also two-dimensional: col[r, i] is the variable position of that same entry.
  PyPlaceholder positions;
  DecisionVar variable;
};

// The objective term: sum over the family's index of c[i] * x[i].
Result<Expression> objective_term(const char* index_name, const char* index_description,
                                  const Expression& size, PyPlaceholder coefficients,
                                  const DecisionVar& variable) {
  TV_TRY(PyElement index,
         declare_range_element(index_name, size, std::string(index_description), std::nullopt));
  TV_TRY(Expression i, try_from_element(index));
  // This builds c[i] * x[i] for the one index i.
  TV_TRY(Expression c, placeholder_item(coefficients, {i}));
  TV_TRY(Expression x, variable_item(variable, {i}));
  return sum_over(index, mul(std::move(c), std::move(x)));
}

// Sum over the row's entries of the family: e[r, i] * x[col[r, i]].
Result<Expression> row_term(const RowFamily& family, const Expression& row) {
  // e[row] has as its length the row's entry count, so the inner range changes from row to row.
  TV_TRY(PySubscript entries, placeholder_rows(family.coefficients, {row}));
  TV_TRY(PyArrayLength length, array_length_of_subscript(entries, 0));
  // The index is named after the coefficient placeholder: "i_eb" for binary, "i_ei" for integer,
  // "i_er" for continuous.
  TV_TRY(PyElement index,
         declare_range_element("i_" + family.coefficients.name, Expression(std::move(length)),
                               std::string("Index for variables in a given constraint"),
                               std::string("i")));
  TV_TRY(Expression i, try_from_element(index));
  TV_TRY(Expression e, placeholder_item(family.coefficients, {row, i}));
  TV_TRY(Expression position, placeholder_item(family.positions, {row, i}));
  // The variable is reached through the position array: x[col[r, i]].
  TV_TRY(Expression x, variable_item(family.variable, {std::move(position)}));
  return sum_over(index, mul(std::move(e), std::move(x)));
}

// It holds the names of the placeholders for one family, each as a triple of name, description and
// LaTeX.
struct FamilySpec {
  VariableFamilyNames names;
  const char* cost;
  const char* cost_description;
  const char* cost_latex;
  const char* coefficients;
  const char* coefficients_description;
  const char* coefficients_latex;
  const char* positions;
  const char* positions_description;
  const char* positions_latex;
  const char* index;
  const char* index_description;
};

// The bound slots are null because binary variables have no bounds.
constexpr FamilySpec kBinary{
    {"nb", "Size of binary variables", "N^B", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, "xb", "Binary variables", "x^B"},
    "cb", "Coefficients of binary variables in objective function", "c^B",
    "eb", "Coefficients for binary variables", "e^B",
    "colb", "Column indices for binary variables", "col^B",
    "ib", "Index for binary variables"};
constexpr FamilySpec kInteger{
    {"ni", "Size of integer variables", "N^I", "ui", "Upper bounds for integer variables", "u^I",
     "li", "Lower bounds for integer variables", "l^I", "xi", "Integer variables", "x^I"},
    "ci", "Coefficients of integer variables in objective function", "c^I",
    "ei", "Coefficients for integer variables", "e^I",
    "coli", "Column indices for integer variables", "col^I",
    "ii", "Index for integer variables"};
constexpr FamilySpec kReal{
    {"nr", "Size of real variables", "N^R", "ur", "Upper bounds for real variables", "u^R",
     "lr", "Lower bounds for real variables", "l^R", "xr", "Real variables", "x^R"},
    "cr", "Coefficients of real variables in objective function", "c^R",
    "er", "Coefficients for real variables", "e^R",
    "colr", "Column indices for real variables", "col^R",
    "ir", "Index for real variables"};

// Declares one family and adds its objective term; returns its share of
// the constraints.
Result<RowFamily> declare_family(const FamilySpec& spec, DecisionVarKind kind, bool has_costs,
                                 Problem& problem) {
  // This declares the size placeholder and the decision variable that the rest of the function
  // uses.
  TV_TRY(DeclaredFamily family, declare_variable_family(kind, spec.names));
  // When the cost array is empty, no cost placeholder is declared and the objective is left as it
  // is.
  if (has_costs) {
    TV_TRY(Expression n, try_from_placeholder(family.size));
    TV_TRY(PyPlaceholder costs, declare_placeholder(spec.cost, 1, spec.cost_description,
                                                    spec.cost_latex));
    TV_TRY(Expression term, objective_term(spec.index, spec.index_description, n,
                                           std::move(costs), family.variable));
    // Terms are added in the order the families are declared: binary, integer, real.
    problem.objective = add(std::move(problem.objective), std::move(term));
  }
  TV_TRY(PyPlaceholder coefficients,
         declare_placeholder(spec.coefficients, 2, spec.coefficients_description,
                             spec.coefficients_latex));
  TV_TRY(PyPlaceholder positions, declare_placeholder(spec.positions, 2,
                                                      spec.positions_description,
                                                      spec.positions_latex));
  return RowFamily{std::move(coefficients), std::move(positions), std::move(family.variable)};
}

// index points at a placeholder that is local to build_mps_problem, so a spec is valid only while
// that function runs.
struct ConstraintSpec {
  const char* name;
  ConstraintSense sense;
  const PyPlaceholder* index;
};

}  // namespace

Result<Problem> build_mps_problem(const dataset::MpsInstanceData& data) {
  // Any sense other than Maximize maps to Minimize.
  Problem problem = make_problem(data.name, data.sense == dataset::MpsSense::Maximize
                                                ? ProblemSense::Maximize
                                                : ProblemSense::Minimize);
  std::optional<RowFamily> binary, integer, real;
  // A family with zero columns stays nullopt and is skipped in every row sum.
  if (data.nb > 0) {
    TV_TRY(binary, declare_family(kBinary, DecisionVarKind::Binary, !data.cb.empty(), problem));
  }
  if (data.ni > 0) {
    TV_TRY(integer, declare_family(kInteger, DecisionVarKind::Integer, !data.ci.empty(), problem));
  }
  if (data.nr > 0) {
    TV_TRY(real, declare_family(kReal, DecisionVarKind::Continuous, !data.cr.empty(), problem));
  }
  if (data.objective_constant) {
    // This is a zero-dimensional placeholder, added to the objective as a scalar.
    TV_TRY(PyPlaceholder constant, declare_placeholder("c0", 0, "Constant term of objective function",
                                                       "c^0"));
    TV_TRY(Expression c0, try_from_placeholder(constant));
    problem.objective = add(std::move(problem.objective), std::move(c0));
  }
  TV_TRY(PyPlaceholder b, declare_placeholder("b", 1, "Right hand side of constraints", "b"));
  TV_TRY(PyPlaceholder eq, declare_placeholder("eq_idx", 1, "Indices of equality constraints",
                                               "eq"));
  TV_TRY(PyPlaceholder lte, declare_placeholder("lte_idx", 1,
                                                "Indices of less-than-eq constraints", "lte"));
  TV_TRY(PyPlaceholder gte, declare_placeholder("gte_idx", 1,
                                                "Indices of greater-than-eq constraints", "gte"));
  const ConstraintSpec constraints[] = {
      {"Equality constraint", ConstraintSense::Equal, &eq},
      {"Inequality constraint (<=)", ConstraintSense::LessThanEqual, &lte},
      {"Inequality constraint (>=)", ConstraintSense::GreaterThanEqual, &gte},
  };
  // Row sums run integer, binary, continuous.
  const std::optional<RowFamily>* families[] = {&integer, &binary, &real};
  for (const ConstraintSpec& spec : constraints) {
    // If eq_idx holds 3 entries, j runs over 3 values and row is eq_idx[j].
    TV_TRY(PyArrayLength count, array_length_of_placeholder(*spec.index, 0));
    TV_TRY(PyElement j, declare_range_element("j", Expression(std::move(count)),
                                              std::string("Index for constraints"),
                                              std::nullopt));
    TV_TRY(Expression j_expr, try_from_element(j));
    TV_TRY(Expression row, placeholder_item(*spec.index, {std::move(j_expr)}));
    Expression left = Expression::integer(0);
    for (const auto* family : families) {
      if (!family->has_value()) continue;
      // Each row sum adds one term per family that is present.
      TV_TRY(Expression term, row_term(**family, row));
      left = add(std::move(left), std::move(term));
    }
    // With no family present, left is still the literal 0, and this sense gets no constraint.
    if (left == Expression::integer(0)) continue;
    TV_TRY(Expression right, placeholder_item(b, {row}));
    TV_TRY(Constraint constraint, constraint_over(spec.name, spec.sense, std::move(left),
                                                  std::move(right), std::move(j)));
    // The three names are distinct, so the problem gets at most three constraints here.
    problem.constraints.insert_or_assign(spec.name, std::move(constraint));
  }
  return problem;
}

}  // namespace tarvolin
