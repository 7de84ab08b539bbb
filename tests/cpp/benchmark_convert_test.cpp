/*
 * Checks that build_mps_problem and build_qplib_problem turn instance data into a problem with the
 * expected name, sense, objective, constraints and placeholders, and that a constraint side
 * without any term is refused. Expressions are compared as Str text, and constraints and
 * placeholders as sorted name sets, so the order in which a builder records them does not matter.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "analysis/visitors.h"
#include "dataset/src/mps/instance_data.h"
#include "dataset/src/qplib_format/instance_data.h"
#include "mps/convert.h"
#include "print/printer.h"
#include "qplib_format/convert.h"

namespace tarvolin {
namespace {

using dataset::MpsInstanceData;
using dataset::QplibInstanceData;
using Names = std::set<std::string>;

// Str mode gives the plain text form, such as sum(ib in [0..nb), cb[ib] * xb[ib]), that the
// expectations below spell out.
std::string text(const Expression& e) { return render_expression(PrintMode::Str, e); }

// Only placeholders the problem's expressions use are listed, so data that appears in no
// expression leaves no name here.
Names placeholder_names(const Problem& problem) {
  Names names;
  for (const auto& [name, placeholder] : collect_used_placeholders(problem)) names.insert(name);
  return names;
}

Names constraint_names(const Problem& problem) {
  Names names;
  for (const auto& [name, constraint] : problem.constraints) names.insert(name);
  return names;
}

// Each cost vector gets as many 1.0 entries as its count; with costs false they stay empty and the
// objective then has no cost sums.
MpsInstanceData mps_data(std::uint64_t nb, std::uint64_t ni, std::uint64_t nr, bool costs) {
  MpsInstanceData d;
  d.name = "m";
  d.nb = nb;
  d.ni = ni;
  d.nr = nr;
  if (costs) {
    d.cb.assign(nb, 1.0);
    d.ci.assign(ni, 1.0);
    d.cr.assign(nr, 1.0);
  }
  return d;
}

TEST(MpsProblem, AllFamilies) {
  Result<Problem> p = build_mps_problem(mps_data(1, 1, 1, true));
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->name, "m");
  EXPECT_EQ(p->sense, ProblemSense::Minimize);
  EXPECT_EQ(placeholder_names(*p),
            (Names{"nb", "cb", "eb", "colb", "ni", "ui", "li", "ci", "ei", "coli", "nr", "ur",
                   "lr", "cr", "er", "colr", "b", "eq_idx", "lte_idx", "gte_idx"}));
  EXPECT_EQ(text(p->objective),
            "sum(ib in [0..nb), cb[ib] * xb[ib]) + sum(ii in [0..ni), ci[ii] * xi[ii]) + "
            "sum(ir in [0..nr), cr[ir] * xr[ir])");
  // All three constraint templates exist although no row data was filled in; each picks its rows
  // through eq_idx, lte_idx or gte_idx.
  EXPECT_EQ(constraint_names(*p), (Names{"Equality constraint", "Inequality constraint (<=)",
                                         "Inequality constraint (>=)"}));
  const Constraint& eq = p->constraints.at("Equality constraint");
  EXPECT_EQ(eq.sense, ConstraintSense::Equal);
  // Row sums run integer, binary, continuous.
  EXPECT_EQ(text(eq.left),
            "sum(i_ei in [0..len(ei[eq_idx[j]], 0)), ei[eq_idx[j], i_ei] * xi[coli[eq_idx[j], "
            "i_ei]]) + sum(i_eb in [0..len(eb[eq_idx[j]], 0)), eb[eq_idx[j], i_eb] * "
            "xb[colb[eq_idx[j], i_eb]]) + sum(i_er in [0..len(er[eq_idx[j]], 0)), "
            "er[eq_idx[j], i_er] * xr[colr[eq_idx[j], i_er]])");
  EXPECT_EQ(text(eq.right), "b[eq_idx[j]]");
  EXPECT_EQ(p->constraints.at("Inequality constraint (>=)").sense,
            ConstraintSense::GreaterThanEqual);
}

TEST(MpsProblem, FamiliesWithoutCostsOrColumns) {
  // Only the last count is nonzero and costs are off, so only that count's placeholders and sums
  // remain; the empty name passes through unchanged.
  MpsInstanceData d = mps_data(0, 0, 2, false);
  d.sense = dataset::MpsSense::Maximize;
  d.name = "";
  Result<Problem> p = build_mps_problem(d);
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->sense, ProblemSense::Maximize);
  EXPECT_EQ(p->name, "");
  // With no cost sum at all the objective is exactly the integer literal 0.
  EXPECT_EQ(p->objective, Expression::integer(0));
  EXPECT_EQ(placeholder_names(*p),
            (Names{"nr", "ur", "lr", "er", "colr", "b", "eq_idx", "lte_idx", "gte_idx"}));
  EXPECT_EQ(text(p->constraints.at("Inequality constraint (<=)").left),
            "sum(i_er in [0..len(er[lte_idx[j]], 0)), er[lte_idx[j], i_er] * "
            "xr[colr[lte_idx[j], i_er]])");
}

TEST(MpsProblem, NoColumnsNoConstraints) {
  // Unlike the test above, with every count zero not even the constraint templates are built.
  Result<Problem> p = build_mps_problem(mps_data(0, 0, 0, false));
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->objective, Expression::integer(0));
  EXPECT_TRUE(p->constraints.empty());
}

TEST(QplibProblem, MixedInstance) {
  QplibInstanceData d;
  d.name = "q";
  d.sense = dataset::QplibSense::Maximize;
  d.nb = 1;
  d.nr = 2;
  // Per-pair data is indexed by the QplibPair value as an int; per the rendering below, a column
  // pair's first entry indexes xb and its second xr.
  d.q0.values[static_cast<int>(dataset::QplibPair::BR)] = {1.0};
  d.q0.columns[static_cast<int>(dataset::QplibPair::BR)] = {{0, 1}};
  d.b0_b = {1.0};
  d.b0_r = {0.0, 0.0};
  d.objective_constant = 2.5;
  d.constraint_quadratic.resize(2);
  d.constraint_quadratic[1].values[static_cast<int>(dataset::QplibPair::RR)] = {1.0};
  d.constraint_quadratic[1].columns[static_cast<int>(dataset::QplibPair::RR)] = {{0, 0}};
  // Only constraint 0 gets a linear term and only constraint 1 a quadratic one; both are listed in
  // gte_idx, so they share one template.
  d.constraint_linear.resize(2);
  d.constraint_linear[0].values[0] = {3.0};
  d.constraint_linear[0].columns[0] = {0};
  d.gte_idx = {0, 1};
  d.constr_c_l = {1, 2};
  Result<Problem> p = build_qplib_problem(d);
  ASSERT_TRUE(p.ok()) << p.error().message;
  EXPECT_EQ(p->sense, ProblemSense::Maximize);
  // add(Q, L) appends the one quadratic sum to the linear sums' addition.
  EXPECT_EQ(text(p->objective),
            "sum(ib in [0..nb), b0_b[ib] * xb[ib]) + sum(ir in [0..nr), b0_r[ir] * xr[ir]) + "
            "sum(ibr in [0..len(q0_br, 0)), q0_br[ibr] * xb[q0_col_br[ibr, 0]] * "
            "xr[q0_col_br[ibr, 1]]) + 2.5");
  // No rows are listed in eq_idx or lte_idx, so only the >= template is built.
  EXPECT_EQ(constraint_names(*p), Names{"Greater-than-eq"});
  const Constraint& c = p->constraints.at("Greater-than-eq");
  EXPECT_EQ(text(c.left),
            "sum(i_rr in [0..len(rr[gte_idx[j]], 0)), rr[gte_idx[j], i_rr] * "
            "xr[col_rr[gte_idx[j], i_rr, 0]] * xr[col_rr[gte_idx[j], i_rr, 1]]) + "
            "sum(i_b in [0..len(b[gte_idx[j]], 0)), b[gte_idx[j], i_b] * "
            "xb[col_b[gte_idx[j], i_b]])");
  // The LaTeX form names the same sums by pair and family, such as Q^{jRR} for rr and b^{jB} for
  // b.
  EXPECT_EQ(render_expression(PrintMode::Latex, c.left),
            "\\sum_{i = 0}^{\\mathrm{len}\\left(Q^{jRR}, 0\\right) - 1} Q^{jRR}_{i} \\cdot "
            "{x^R}_{col^{jRR}_{i, 0}} \\cdot {x^R}_{col^{jRR}_{i, 1}} + "
            "\\sum_{i = 0}^{\\mathrm{len}\\left(b^{jB}, 0\\right) - 1} b^{jB}_{i} \\cdot "
            "{x^B}_{col^{jB}_{i}}");
  EXPECT_EQ(text(c.right), "constr_c_l[j]");
  EXPECT_EQ(placeholder_names(*p), (Names{"nb", "nr", "ur", "lr", "q0_br", "q0_col_br", "b0_b",
                                          "b0_r", "constr_c_l", "gte_idx", "rr", "col_rr", "b",
                                          "col_b"}));
}

TEST(QplibProblem, SidesWithoutTermsAreRefused) {
  QplibInstanceData d;
  // One constraint with neither linear nor quadratic data leaves its left side without a term,
  // which the builder refuses.
  d.nr = 1;
  d.b0_r = {0.0};
  d.constraint_linear.resize(1);
  d.lte_idx = {0};
  d.constr_c_u = {1};
  Result<Problem> p = build_qplib_problem(d);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().kind, ErrorKind::ModelingError);
  EXPECT_EQ(p.error().message, "Constraint expression does not contain a decision variable");
}

}  // namespace
}  // namespace tarvolin
