/*
 * Checks build_qplib_instance_data, which turns a QplibInstance into lists split by variable
 * family (binary, integer, continuous), with indices counted inside each family. Quadratic terms
 * of the objective and of each constraint are filed by family pair with their diagonal values
 * halved, and linear terms, bounds and constraint sides go to per-family or per-side lists.
 * Instances come either from kMixedFile through the parser or from the instance helper. A term on
 * an unknown variable comes back as a ValueError Result, while arrays of the wrong size throw
 * InternalFault.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/src/qplib_format/instance_data.h"
#include "dataset/tests/qplib_fixtures.h"

namespace tarvolin::dataset {
namespace {

using T = QplibVariableType;
using Floats = std::vector<double>;
using Pairs = std::vector<ColumnPair>;
using Indices = std::vector<std::uint64_t>;

// Builds an instance with one variable per given type, every lower bound 0, every upper bound 1
// and no terms; the types are used as given, so a test chooses each family directly.
QplibInstance instance(std::vector<T> types) {
  QplibInstance q;
  q.num_vars = types.size();
  q.var_lower.assign(types.size(), 0.0);
  q.var_upper.assign(types.size(), 1.0);
  q.var_types = std::move(types);
  return q;
}

// Turns a failed build into a test failure carrying its message and returns an empty
// QplibInstanceData, so the later checks still run and fail instead of calling value() on an
// error.
QplibInstanceData build_ok(const QplibInstance& q) {
  Result<QplibInstanceData> d = build_qplib_instance_data(q);
  if (!d.ok()) ADD_FAILURE() << d.error().message;
  return d.ok() ? std::move(d).value() : QplibInstanceData{};
}

TEST(QplibInstanceData, BuildsTheListsOfAParsedFile) {
  Result<QplibInstance> q = testing::parse_text(testing::lines(testing::kMixedFile));
  ASSERT_TRUE(q.ok()) << q.error().message;
  QplibInstanceData d = build_ok(*q);
  EXPECT_EQ(d.name, "small");
  EXPECT_EQ(d.sense, QplibSense::Maximize);
  // In kMixedFile the first two variables are binary and the third is continuous, so nb is 2, ni
  // is 0 and nr is 1, and lr and ur hold the third variable's bounds -1e30 and 5.
  EXPECT_EQ(d.nb, 2u);
  EXPECT_EQ(d.ni, 0u);
  EXPECT_EQ(d.nr, 1u);
  EXPECT_EQ(d.lr, Floats{-1e30});
  EXPECT_EQ(d.ur, Floats{5});
  EXPECT_TRUE(d.li.empty() && d.ui.empty());
  // Diagonal halved; the continuous * binary term files the binary index first.
  EXPECT_EQ(d.q0.of(QplibPair::BB), (Floats{2, -1}));
  // Term {1,0} keeps its -1, so only diagonal values are halved.
  EXPECT_EQ(d.q0.columns_of(QplibPair::BB), (Pairs{{0, 0}, {1, 0}}));
  EXPECT_EQ(d.q0.of(QplibPair::BR), Floats{2.5});
  // Term {2,1} pairs continuous variable 2 (continuous index 0) with binary variable 1 (binary
  // index 1), giving columns {1, 0}.
  EXPECT_EQ(d.q0.columns_of(QplibPair::BR), (Pairs{{1, 0}}));
  // b0_b takes the default 1.5 for variable 0 and the file's -2 for variable 1; b0_r holds only
  // the default for variable 2.
  EXPECT_EQ(d.b0_b, (Floats{1.5, -2}));
  EXPECT_TRUE(d.b0_i.empty());
  EXPECT_EQ(d.b0_r, Floats{1.5});
  EXPECT_EQ(d.objective_constant, 7);
  ASSERT_EQ(d.constraint_quadratic.size(), 2u);
  // Constraint 0's raw term {2,2} with value 2 is a diagonal of the continuous variable, so it is
  // halved to 1 at continuous column 0.
  EXPECT_EQ(d.constraint_quadratic[0].of(QplibPair::RR), Floats{1});
  EXPECT_EQ(d.constraint_quadratic[0].columns_of(QplibPair::RR), (Pairs{{0, 0}}));
  ASSERT_EQ(d.constraint_linear.size(), 2u);
  // values and columns are indexed by family. In constraint 1, slot 0 holds the -1 on binary
  // variable 1, and slot 2 holds the 5 on continuous variable 2 at local column 0.
  EXPECT_EQ(d.constraint_linear[0].values[0], Floats{1});
  EXPECT_EQ(d.constraint_linear[1].values[0], Floats{-1});
  EXPECT_EQ(d.constraint_linear[1].columns[0], Indices{1});
  EXPECT_EQ(d.constraint_linear[1].values[2], Floats{5});
  EXPECT_EQ(d.constraint_linear[1].columns[2], Indices{0});
  // Only constraint 1 keeps its sides, -4 below and 10 above; constraint 0's sides lay at the
  // file's infinity and were already dropped by the parser.
  EXPECT_EQ(d.gte_idx, Indices{1});
  EXPECT_EQ(d.constr_c_l, Floats{-4});
  EXPECT_EQ(d.lte_idx, Indices{1});
  EXPECT_EQ(d.constr_c_u, Floats{10});
}

TEST(QplibInstanceData, LocalIndicesCountWithinEachFamily) {
  QplibInstance q = instance(
      {T::Continuous, T::Binary, T::Binary, T::Continuous, T::Integer, T::Binary});
  q.objective_linear_default = 1.5;
  q.objective_linear = {{4, 9}, {6, 3}};
  q.objective_quadratic = {{{5, 5}, 8}};
  // Types C,B,B,C,I,B give variables 1, 2 and 5 the binary indices 0, 1 and 2, variable 4 integer
  // index 0, and variables 0 and 3 continuous indices 0 and 1. So term {5,5} with 8 lands at BB
  // {2,2} halved to 4, and linear entry {4,9} gives b0_i the value 9.
  QplibInstanceData d = build_ok(q);
  EXPECT_EQ(d.nb, 3u);
  EXPECT_EQ(d.ni, 1u);
  EXPECT_EQ(d.nr, 2u);
  EXPECT_EQ(d.q0.columns_of(QplibPair::BB), (Pairs{{2, 2}}));
  EXPECT_EQ(d.q0.of(QplibPair::BB), Floats{4});
  // The entry for index 6 (no such variable) is never looked at.
  EXPECT_EQ(d.b0_b, (Floats{1.5, 1.5, 1.5}));
  EXPECT_EQ(d.b0_i, Floats{9});
  EXPECT_EQ(d.b0_r, (Floats{1.5, 1.5}));
}

struct PairCase {
  std::vector<T> types;
  QplibPair pair;
  ColumnPair columns;
};

class QplibPairs : public ::testing::TestWithParam<PairCase> {};

// Each case puts the term {2,0} with value 7 on a different family pair, and the value is not
// halved since it is off-diagonal. The columns list the family named first in the QplibPair first:
// integer variable 2 (index 1) against continuous variable 0 gives IR {1,0}. When both variables
// share a family, the row and column order given is kept, as in II and RR.
TEST_P(QplibPairs, FilesTheFirstFamilyFirst) {
  QplibInstance q = instance(GetParam().types);
  q.objective_quadratic = {{{2, 0}, 7}};
  QplibInstanceData d = build_ok(q);
  EXPECT_EQ(d.q0.of(GetParam().pair), Floats{7});
  EXPECT_EQ(d.q0.columns_of(GetParam().pair), Pairs{GetParam().columns});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QplibPairs,
    ::testing::Values(PairCase{{T::Binary, T::Integer, T::Integer}, QplibPair::BI, {0, 1}},
                      PairCase{{T::Continuous, T::Integer, T::Integer}, QplibPair::IR, {1, 0}},
                      PairCase{{T::Integer, T::Integer, T::Binary}, QplibPair::BI, {0, 0}},
                      PairCase{{T::Binary, T::Binary, T::Continuous}, QplibPair::BR, {0, 0}},
                      PairCase{{T::Integer, T::Binary, T::Integer}, QplibPair::II, {1, 0}},
                      PairCase{{T::Continuous, T::Binary, T::Continuous}, QplibPair::RR,
                               {1, 0}}));

TEST(QplibInstanceData, TermsComeOutSortedAndMirroredTermsStayTwo) {
  QplibInstance q = instance(std::vector<T>(6, T::Continuous));
  q.objective_quadratic = {{{5, 1}, 1}, {{0, 4}, 2}, {{0, 2}, 3}, {{1, 5}, 4}};
  // Terms come out ordered by their (row, column) pair whatever the input order, and {1,5} and
  // {5,1} stay two separate entries.
  QplibInstanceData d = build_ok(q);
  EXPECT_EQ(d.q0.columns_of(QplibPair::RR), (Pairs{{0, 2}, {0, 4}, {1, 5}, {5, 1}}));
  EXPECT_EQ(d.q0.of(QplibPair::RR), (Floats{3, 2, 4, 1}));
}

TEST(QplibInstanceData, ConstraintListsFollowTheInstance) {
  QplibInstance q = instance({T::Continuous});
  q.constraint_linear = {{}, {{0, 2}}};
  // Constraint 0 has no terms but still gets its entry with every family slot empty;
  // constraint_quadratic stays empty because the instance has no quadratic maps.
  QplibInstanceData d = build_ok(q);
  EXPECT_TRUE(d.constraint_quadratic.empty());
  ASSERT_EQ(d.constraint_linear.size(), 2u);
  for (const auto& list : d.constraint_linear[0].values) EXPECT_TRUE(list.empty());
  EXPECT_EQ(d.constraint_linear[1].values[2], Floats{2});
}

TEST(QplibInstanceData, TermOfAnUnknownVariableIsRefused) {
  QplibInstance q = instance({T::Continuous, T::Continuous});
  // Index 2 is 0-based, so with two variables it is out of range; the message reports it 1-based,
  // as 3.
  q.constraint_linear = {{{2, 1}}};
  Result<QplibInstanceData> d = build_qplib_instance_data(q);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(d.error().message, "Variable index 3 is out of range for 2 variables");
}

TEST(QplibInstanceData, MissingBoundIsAnInternalFault) {
  QplibInstance q = instance({T::Integer, T::Integer});
  // Dropping the last upper bound leaves var_upper shorter than num_vars, which is thrown as
  // InternalFault instead of being returned as a Result error.
  q.var_upper.pop_back();
  EXPECT_THROW((void)build_qplib_instance_data(q), InternalFault);
}

}  // namespace
}  // namespace tarvolin::dataset
