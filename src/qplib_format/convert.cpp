/*
 * Builds one generic QPLIB problem from instance data. Variable families are declared only when
 * their counts are nonzero. The objective sums quadratic terms per variable-type pair and linear
 * terms per family, and each inequality side that has indices becomes one constraint over an
 * element j, with a left side built by qplib_constraint_terms. Terms are written with placeholders
 * whose values come from the instance lists, so only the emptiness of those lists decides which
 * sums appear. The table, indexed by position_of, links the declared families to the term
 * builders.
 */
#include "qplib_format/convert.h"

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

using dataset::QplibInstanceData;
using dataset::QplibLinearTerms;
using dataset::QplibPair;
using dataset::QplibVariableType;

namespace {

// Binary maps to 0, Integer to 1 and anything else to 2. This position indexes the variable table,
// the counts array, the b0 lists and the values[] of linear terms.
int position_of(QplibVariableType family) {
  return family == QplibVariableType::Binary ? 0 : family == QplibVariableType::Integer ? 1 : 2;
}

// ASCII-only uppercasing for LaTeX names, so "ab" becomes "AB"; other bytes are left as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A family slot is empty when its count was zero. If the data still holds terms for that family,
// this throws InternalFault instead of returning an error.
const DeclaredFamily& entry(const QplibVariableTable& table, QplibVariableType family) {
  const auto& found = table[position_of(family)];
  if (!found) throw InternalFault("a family with terms has no variables");
  return *found;
}

// The two variables of a pair, first family first.
std::pair<const DecisionVar*, const DecisionVar*> pair_decision_variables(
    QplibPair pair, const QplibVariableTable& table) {
  // The order given by pair_families decides which variable col[..., 0] and which col[..., 1]
  // index.
  auto [first, second] = dataset::pair_families(pair);
  return {&entry(table, first).variable, &entry(table, second).variable};
}

Expression literal(std::int64_t value) { return Expression::integer(value); }

// Sum over k of q[k...] * x1[col[..., k, 0]] * x2[col[..., k, 1]], the
// subscripts of the coefficient and column placeholders led by `row` when
// one is given.
struct PairTerm {
  // Every member is a reference, so a PairTerm is valid only while its arguments live. Callers
  // build it inline as a call argument.
  const PyPlaceholder& coefficients;
  const PyPlaceholder& columns;
  const PyElement& index;
  const std::optional<Expression>& row;
  bool latex;  // subscripts carry LaTeX of their own
};

Result<Expression> pair_sum(const PairTerm& t, const DecisionVar& x1, const DecisionVar& x2) {
  // k is the term index. lead prepends row when one is given, so the objective uses col[k, 0] and
  // the constraints use col[row, k, 0].
  TV_TRY(Expression k, try_from_element(t.index));
  auto lead = [&](std::vector<Expression> rest) {
    std::vector<Expression> subscripts;
    if (t.row) subscripts.push_back(*t.row);
    for (auto& e : rest) subscripts.push_back(std::move(e));
    return subscripts;
  };
  // Only with latex set is custom_latex read. A LaTeX L becomes L_{i, 0}, L_{i, 1} or L_{i}.
  auto latex = [&](const PyPlaceholder& p, const char* suffix) -> OptText {
    if (!t.latex) return std::nullopt;
    return *p.custom_latex + "_{" + suffix + "}";
  };
  // Column subscript 0 picks the index into x1, and subscript 1 picks the index into x2.
  TV_TRY(Expression first, placeholder_item(t.columns, lead({k, literal(0)}),
                                            latex(t.columns, "i, 0")));
  TV_TRY(Expression second, placeholder_item(t.columns, lead({k, literal(1)}),
                                             latex(t.columns, "i, 1")));
  TV_TRY(Expression q, placeholder_item(t.coefficients, lead({k}), latex(t.coefficients, "i")));
  TV_TRY(Expression v1, variable_item(x1, {std::move(first)}));
  TV_TRY(Expression v2, variable_item(x2, {std::move(second)}));
  return sum_over(t.index, mul(mul(std::move(q), std::move(v1)), std::move(v2)));
}

// A pair gets constraint placeholders if any single row has terms for it, even when every other
// row is empty.
bool any_pair_terms(const QplibInstanceData& data, QplibPair pair) {
  for (const auto& terms : data.constraint_quadratic)
    if (!terms.of(pair).empty()) return true;
  return false;
}

// The same test for linear terms, with family as the position from position_of.
bool any_linear_terms(const QplibInstanceData& data, int family) {
  for (const QplibLinearTerms& terms : data.constraint_linear)
    if (!terms.values[family].empty()) return true;
  return false;
}

// The coefficient and column placeholders of one pair or family in the
// constraints, and the element that runs over the row of constraint `row`.
struct RowTerms {
  PyPlaceholder coefficients;
  PyPlaceholder columns;
  PyElement index;
};

// Declares the 2-dim coefficients `name` and the column indices `col_name`, with column_ndim 3 for
// pairs (row, term, variable) and 2 for linear terms (row, term). It then subscripts the
// coefficients by `row`, and axis 0 of that row's list bounds the element i_name. For example,
// name "ab" with symbol "Q" gives "Q^{jAB}", "col^{jAB}" and element "i_ab".
Result<RowTerms> declare_row_terms(const std::string& name, std::uint64_t column_ndim,
                                   const std::string& long_name, const char* symbol,
                                   const Expression& row) {
  TV_TRY(PyPlaceholder coefficients,
         declare_placeholder(name, 2, "Coefficients of " + long_name + " terms in constraints",
                             symbol + ("^{j" + upper(name) + "}")));
  TV_TRY(PyPlaceholder columns,
         declare_placeholder("col_" + name, column_ndim,
                             "Column indices for " + long_name + " terms in constraints",
                             "col^{j" + upper(name) + "}"));
  TV_TRY(PySubscript rows, placeholder_rows(coefficients, {row}, coefficients.custom_latex));
  TV_TRY(PyArrayLength length, array_length_of_subscript(rows, 0));
  TV_TRY(PyElement index,
         declare_range_element("i_" + name, Expression(std::move(length)),
                               "Index for " + long_name + " terms in a given constraint",
                               std::string("i")));
  return RowTerms{std::move(coefficients), std::move(columns), std::move(index)};
}

}  // namespace

Result<Expression> qplib_objective_terms(const QplibInstanceData& data,
                                         const QplibVariableTable& table) {
  // The sum begins with the integer 0, and the sum of each pair with objective terms is added to
  // it.
  Expression quadratic = literal(0);
  for (QplibPair pair : dataset::kQplibPairs) {
    // Only q0.of(pair) being empty skips a pair. Its placeholders are the 1-dim q0_ coefficients
    // and the 2-dim q0_col_ columns (term, variable), with no row lead.
    if (data.q0.of(pair).empty()) continue;
    auto [x1, x2] = pair_decision_variables(pair, table);
    std::string p(dataset::pair_name(pair));
    std::string long_name(dataset::pair_long_name(pair));
    TV_TRY(PyPlaceholder q, declare_placeholder(
                                "q0_" + p, 1,
                                "Coefficients of " + long_name + " terms in the objective function",
                                "Q^{0" + upper(p) + "}"));
    TV_TRY(PyPlaceholder c,
           declare_placeholder("q0_col_" + p, 2,
                               "Column indices for " + long_name + " terms in the objective function",
                               "col^{0" + upper(p) + "}"));
    // The number of terms is the length of axis 0 of the q0_ coefficients.
    TV_TRY(PyArrayLength length, array_length_of_placeholder(q, 0));
    TV_TRY(PyElement k,
           declare_range_element("i" + p, Expression(std::move(length)),
                                 "Index for " + long_name + " terms in the objective function",
                                 std::string("i")));
    // latex false gives objective subscripts no LaTeX of their own. std::nullopt binds to a
    // temporary that lives until the call returns.
    TV_TRY(Expression sum, pair_sum(PairTerm{q, c, k, std::nullopt, false}, *x1, *x2));
    quadratic = add(std::move(quadratic), std::move(sum));
  }
  Expression linear = literal(0);
  // The order binary, integer, real matches position_of.
  const std::vector<double>* lists[] = {&data.b0_b, &data.b0_i, &data.b0_r};
  for (QplibVariableType family : dataset::kQplibFamilies) {
    if (lists[position_of(family)]->empty()) continue;
    const DeclaredFamily& e = entry(table, family);
    std::string t(1, dataset::family_letter(family));
    std::string long_name(dataset::family_long_name(family));
    TV_TRY(PyPlaceholder b,
           declare_placeholder("b0_" + t, 1,
                               "Coefficients of linear " + long_name +
                                   " terms in the objective function",
                               "b^{0" + upper(t) + "}"));
    // Linear objective terms run over every variable of the family, bounded by its size
    // placeholder, so b0_ is indexed directly by k. Constraint terms instead go through column
    // indices.
    TV_TRY(Expression n, try_from_placeholder(e.size));
    TV_TRY(PyElement k, declare_range_element(
                            "i" + t, std::move(n),
                            "Index for " + long_name + " term linear coefficients (obf function)",
                            std::string("i")));
    TV_TRY(Expression k_expr, try_from_element(k));
    TV_TRY(Expression coefficient, placeholder_item(b, {k_expr}));
    TV_TRY(Expression x, variable_item(e.variable, {k_expr}));
    TV_TRY(Expression sum, sum_over(k, mul(std::move(coefficient), std::move(x))));
    linear = add(std::move(linear), std::move(sum));
  }
  // The result is (quadratic + linear) + constant, and the constant is added even when it is zero.
  return add(add(std::move(quadratic), std::move(linear)),
             Expression::floating(data.objective_constant));
}

Result<Expression> qplib_constraint_terms(const Expression& row, const QplibInstanceData& data,
                                          const QplibVariableTable& table) {
  // The row is copied once into an optional so that each PairTerm can refer to it as its lead.
  const std::optional<Expression> lead = row;
  Expression quadratic = literal(0);
  for (QplibPair pair : dataset::kQplibPairs) {
    if (!any_pair_terms(data, pair)) continue;
    auto [x1, x2] = pair_decision_variables(pair, table);
    std::string p(dataset::pair_name(pair));
    std::string long_name(dataset::pair_long_name(pair));
    // The columns are 3-dim: row, term, variable position.
    TV_TRY(RowTerms t, declare_row_terms(p, 3, long_name, "Q", row));
    TV_TRY(Expression sum,
           pair_sum(PairTerm{t.coefficients, t.columns, t.index, lead, true}, *x1, *x2));
    quadratic = add(std::move(quadratic), std::move(sum));
  }
  Expression linear = literal(0);
  for (QplibVariableType family : dataset::kQplibFamilies) {
    int f = position_of(family);
    if (!any_linear_terms(data, f)) continue;
    const DeclaredFamily& e = entry(table, family);
    std::string t(1, dataset::family_letter(family));
    std::string long_name(dataset::family_long_name(family));
    // The columns are 2-dim: row, term.
    TV_TRY(RowTerms terms, declare_row_terms(t, 2, long_name, "b", row));
    const PyPlaceholder& b = terms.coefficients;
    const PyPlaceholder& d = terms.columns;
    const PyElement& k = terms.index;
    TV_TRY(Expression k_expr, try_from_element(k));
    // Both placeholders take the subscripts [row, k], with LaTeX L_{i}.
    TV_TRY(Expression coefficient, placeholder_item(b, {row, k_expr}, *b.custom_latex + "_{i}"));
    TV_TRY(Expression position, placeholder_item(d, {row, k_expr}, *d.custom_latex + "_{i}"));
    // The variable is indexed by the column value, not by k, so only the listed variables appear
    // in a row.
    TV_TRY(Expression x, variable_item(e.variable, {std::move(position)}));
    TV_TRY(Expression sum, sum_over(k, mul(std::move(coefficient), std::move(x))));
    linear = add(std::move(linear), std::move(sum));
  }
  return add(std::move(quadratic), std::move(linear));
}

namespace {

struct FamilyNames {
  QplibVariableType family;
  DecisionVarKind kind;
  VariableFamilyNames names;
};

// The binary entry leaves the upper- and lower-bound name fields null. counts is indexed through
// position_of, not through this array's order.
constexpr FamilyNames kFamilies[] = {
    {QplibVariableType::Binary, DecisionVarKind::Binary,
     {"nb", "Number of binary variables", "N^B", nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, "xb", "Binary variables", "x^B"}},
    {QplibVariableType::Integer, DecisionVarKind::Integer,
     {"ni", "Number of integer variables", "N^I", "ui", "Upper bounds for integer variables",
      "u^I", "li", "Lower bounds for integer variables", "l^I", "xi", "Integer variables",
      "x^I"}},
    {QplibVariableType::Continuous, DecisionVarKind::Continuous,
     {"nr", "Number of real variables", "N^R", "ur", "Upper bounds for real variables", "u^R",
      "lr", "Lower bounds for real variables", "l^R", "xr", "Real variables", "x^R"}},
};

struct SideNames {
  const char* constraint;
  ConstraintSense sense;
  const char* sides;
  const char* sides_description;
  const char* sides_latex;
  const char* index;
  const char* index_description;
  const char* index_latex;
  const char* element_description;
};

constexpr SideNames kSides[] = {
    {"Greater-than-eq", ConstraintSense::GreaterThanEqual, "constr_c_l",
     ">= Constraint right-hand sides", "c^l", "gte_idx", "Indices of greater-than-eq constraints",
     "gte", "Index for GTE constraints"},
    {"Less-than-eq", ConstraintSense::LessThanEqual, "constr_c_u",
     "<= Constraint right-hand sides", "c^u", "lte_idx", "Indices of less-than-eq constraint",
     "lte", "Index for LTE constraints"},
};

}  // namespace

Result<Problem> build_qplib_problem(const QplibInstanceData& data) {
  // Any sense other than Maximize becomes Minimize.
  Problem problem = make_problem(data.name, data.sense == dataset::QplibSense::Maximize
                                                ? ProblemSense::Maximize
                                                : ProblemSense::Minimize);
  QplibVariableTable table;
  const std::uint64_t counts[] = {data.nb, data.ni, data.nr};
  for (const FamilyNames& names : kFamilies) {
    int f = position_of(names.family);
    // A family with count 0 keeps an empty slot, which entry rejects if terms still name it.
    if (counts[f] == 0) continue;
    TV_TRY(table[f], declare_variable_family(names.kind, names.names));
  }
  // The objective is built after the table is filled, because the pair and linear sums look their
  // variables up in it.
  TV_TRY(problem.objective, qplib_objective_terms(data, table));
  // Index s pairs gte_idx with kSides[0] (greater-than-eq) and lte_idx with kSides[1]
  // (less-than-eq).
  const std::vector<std::uint64_t>* indices[] = {&data.gte_idx, &data.lte_idx};
  for (int s = 0; s < 2; ++s) {
    if (indices[s]->empty()) continue;
    const SideNames& names = kSides[s];
    TV_TRY(PyPlaceholder sides, declare_placeholder(names.sides, 1, names.sides_description,
                                                    names.sides_latex));
    TV_TRY(PyPlaceholder index, declare_placeholder(names.index, 1, names.index_description,
                                                    names.index_latex));
    TV_TRY(PyArrayLength count, array_length_of_placeholder(index, 0));
    // Both sides name their element "j" with no LaTeX, and each side declares its own element.
    TV_TRY(PyElement j, declare_range_element("j", Expression(std::move(count)),
                                              std::string(names.element_description),
                                              std::nullopt));
    TV_TRY(Expression j_expr, try_from_element(j));
    TV_TRY(Expression right, placeholder_item(sides, {j_expr}));
    // row = index[j] is the constraint number, passed as the lead so that the shared left side
    // reads that row of every term list. The right side is sides[j].
    TV_TRY(Expression row, placeholder_item(index, {j_expr}));
    TV_TRY(Expression left, qplib_constraint_terms(row, data, table));
    TV_TRY(Constraint constraint, constraint_over(names.constraint, names.sense, std::move(left),
                                                  std::move(right), std::move(j)));
    // The constraints are keyed by their distinct side names, so the problem has at most two
    // constraints.
    problem.constraints.insert_or_assign(names.constraint, std::move(constraint));
  }
  return problem;
}

}  // namespace tarvolin
