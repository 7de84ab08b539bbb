/*
 * Checks how build_mps_instance_data turns a parsed MPS model into per-family column arrays and
 * per-sense row index lists. Every case goes through build(), which gzips the text into a
 * temporary file and reads it with read_mps_file first. Parser behaviour, such as integer columns
 * turning binary and range copies of rows, therefore shows up in the expected arrays. The cases
 * cover default bounds, the objective constant, empty models, the order left by swap removals, and
 * rows that belong to several sense sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "dataset/src/mps/instance_data.h"
#include "dataset/tests/fixtures.h"

namespace tarvolin::dataset {
namespace {

using testing::TempDir;
using testing::gzip;
using testing::write_file;

constexpr double kInf = std::numeric_limits<double>::infinity();
using Floats = std::vector<double>;
using Indices = std::vector<std::uint64_t>;

// On a read error it records a non-fatal failure and returns default data, so the calling test's
// checks still run.
MpsInstanceData build(const std::string& text) {
  TempDir dir;
  write_file(dir.file("m.gz"), gzip(text));
  Result<MpsModel> model = read_mps_file(dir.file("m.gz"));
  if (!model.ok()) {
    ADD_FAILURE() << model.error().message;
    return {};
  }
  return build_mps_instance_data(*model);
}

TEST(MpsInstanceData, SplitsColumnsAndRowsByFamilyAndSense) {
  MpsInstanceData d = build(
      "NAME t\nOBJSENSE MAX\nROWS\n N obj\n E e\n L l\n G g\nCOLUMNS\n"
      " r1 obj 1 e 2\n r1 l 3\n m 'MARKER' 'INTORG'\n i1 obj 4 g 5\n i1 e 6\n b1 l 7\n"
      " m 'MARKER' 'INTEND'\n r2 g 8\nRHS\n rhs e 1 obj 9\n rhs g -1\nBOUNDS\n UP b b1 1\n"
      " LO b i1 -3\n UP b r2 -5\n");
  EXPECT_EQ(d.name, "t");
  EXPECT_EQ(d.sense, MpsSense::Maximize);
  EXPECT_EQ(d.nb, 1u);
  EXPECT_EQ(d.ni, 1u);
  EXPECT_EQ(d.nr, 2u);
  EXPECT_EQ(d.li, Floats{-3});
  EXPECT_EQ(d.ui, Floats{kInf});
  EXPECT_EQ(d.lr, (Floats{0, -kInf}));
  // r2 has UP -5 and no lower bound, so its lower bound becomes -inf.
  EXPECT_EQ(d.ur, (Floats{kInf, -5}));
  EXPECT_TRUE(d.cb.empty());
  EXPECT_EQ(d.ci, Floats{4});
  EXPECT_EQ(d.cr, (Floats{1, 0}));
  // There is one value per row in ROWS order, with 0 where no RHS is given, and the objective
  // row's 9 fills position 0.
  EXPECT_EQ(d.b, (Floats{9, 1, 0, -1}));
  EXPECT_EQ(d.eq_idx, Indices{1});
  EXPECT_EQ(d.lte_idx, Indices{2});
  EXPECT_EQ(d.gte_idx, Indices{3});
  // Row slots follow ROWS order; the objective row's slot stays empty because i1's obj coefficient
  // goes to ci instead.
  EXPECT_EQ(d.ei, (std::vector<Floats>{{}, {6}, {}, {5}}));
  EXPECT_EQ(d.coli, (std::vector<Indices>{{}, {0}, {}, {0}}));
  EXPECT_EQ(d.eb, (std::vector<Floats>{{}, {}, {7}, {}}));
  EXPECT_EQ(d.colb, (std::vector<Indices>{{}, {}, {0}, {}}));
  EXPECT_EQ(d.er, (std::vector<Floats>{{}, {2}, {3}, {8}}));
  EXPECT_EQ(d.colr, (std::vector<Indices>{{}, {0}, {0}, {1}}));
  // The RHS of 9 given on the objective row is negated into the constant.
  EXPECT_EQ(d.objective_constant, -9.0);
}

TEST(MpsInstanceData, ObjectiveConstantOnlyFromTheObjectiveRowsSide) {
  struct Case {
    const char* rhs;
    std::optional<double> constant;
  };
  // Only a side given on the first N row counts: one on a second N row or on a constraint leaves
  // no constant, and the value is negated.
  for (const Case& c : {Case{"", std::nullopt}, Case{" rhs c 4\n", std::nullopt},
                        Case{" rhs obj2 4\n", std::nullopt}, Case{" rhs obj -10\n", 10.0},
                        Case{" rhs obj 0\n", 0.0}}) {
    MpsInstanceData d = build(std::string("ROWS\n N obj\n N obj2\n L c\nCOLUMNS\n x obj 1 c 1\nRHS\n") +
                              c.rhs);
    EXPECT_EQ(d.objective_constant, c.constant) << c.rhs;
    // A side of 0 gives +0.0, not -0.0.
    if (d.objective_constant) {
      EXPECT_FALSE(std::signbit(*d.objective_constant));
    }
  }
  EXPECT_FALSE(build("ROWS\n L c\nRHS\n rhs c 1\n").objective_constant);
}

struct BoundCase {
  const char* bounds;
  double lower, upper;
};

class MpsColumnBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MpsColumnBounds, FillsDefaults) {
  MpsInstanceData d = build(std::string("ROWS\n N obj\nCOLUMNS\n x obj 1\nBOUNDS\n") +
                            GetParam().bounds);
  ASSERT_EQ(d.nr, 1u);
  EXPECT_EQ(d.lr[0], GetParam().lower);
  EXPECT_EQ(d.ur[0], GetParam().upper);
}

// UP with a value of 0 or below also drops the lower bound to -inf, while LO 1 followed by UP -2
// keeps both as given even though they cross.
INSTANTIATE_TEST_SUITE_P(Cases, MpsColumnBounds,
                         ::testing::Values(BoundCase{"", 0, kInf},
                                           BoundCase{" UP b x -5\n", -kInf, -5},
                                           BoundCase{" UP b x 0\n", -kInf, 0},
                                           BoundCase{" UP b x 3\n", 0, 3},
                                           BoundCase{" LO b x 2\n", 2, kInf},
                                           BoundCase{" FX b x 3\n", 3, 3},
                                           BoundCase{" MI b x\n", -kInf, kInf},
                                           BoundCase{" LO b x 1\n UP b x -2\n", 1, -2}));

TEST(MpsInstanceData, EmptyModels) {
  MpsInstanceData none = build("NAME e\n");
  EXPECT_TRUE(none.b.empty() && none.eb.empty() && none.coli.empty() && none.eq_idx.empty());
  MpsInstanceData no_columns = build("ROWS\n N obj\n L c\n");
  // Rows without any columns still give one empty entry and one 0 RHS per row, the objective row
  // included.
  EXPECT_EQ(no_columns.nb + no_columns.ni + no_columns.nr, 0u);
  EXPECT_TRUE(no_columns.ui.empty() && no_columns.cr.empty());
  EXPECT_EQ(no_columns.er, (std::vector<Floats>{{}, {}}));
  EXPECT_EQ(no_columns.b, (Floats{0, 0}));
}

TEST(MpsInstanceData, ExplicitZeroObjectiveMakesAFullArray) {
  MpsInstanceData d = build(
      "ROWS\n N obj\n L c\nCOLUMNS\n m 'MARKER' 'INTORG'\n a obj 0\n b c 1\n"
      " m 'MARKER' 'INTEND'\n");
  // A single explicit 0 coefficient is enough to fill the array with a 0 for every integer column.
  EXPECT_EQ(d.ci, (Floats{0, 0}));
  MpsInstanceData none = build(
      "ROWS\n N obj\n L c\nCOLUMNS\n m 'MARKER' 'INTORG'\n a c 1\n m 'MARKER' 'INTEND'\n");
  EXPECT_EQ(none.ni, 1u);
  EXPECT_TRUE(none.ci.empty());
}

// a, b and z start as integers; after UP 1 the integer order is z, b, so row c lists b then z as
// indices 1, 0, and z's upper bound 9 sits at position 0.
TEST(MpsInstanceData, PositionsFollowSwapRemovals) {
  MpsInstanceData d = build(
      "ROWS\n N obj\n L c\nCOLUMNS\n m 'MARKER' 'INTORG'\n a c 1\n b c 2\n z c 3\n"
      " m 'MARKER' 'INTEND'\nBOUNDS\n UP bnd a 1\n UP bnd z 9\n");
  // a turned binary; z took its place in the integer set.
  EXPECT_EQ(d.coli[1], (Indices{1, 0}));
  EXPECT_EQ(d.ei[1], (Floats{2, 3}));
  EXPECT_EQ(d.ui, (Floats{9, kInf}));
  EXPECT_EQ(d.colb[1], Indices{0});
}

TEST(MpsInstanceData, RowInTwoSenseSetsIsListedOnceAndRangedRowsTwice) {
  MpsInstanceData d = build(
      "ROWS\n E r\n L r\n G s\n L t\nCOLUMNS\n x r 1 s 1\n x t 1\nRANGES\n q t 2\n");
  // r is declared E and then L, yet it appears only in eq_idx; t's range copy t_ is row 3, lands
  // in gte_idx and gets the side 0 − 2.
  EXPECT_EQ(d.eq_idx, Indices{0});
  EXPECT_EQ(d.lte_idx, Indices{2});
  EXPECT_EQ(d.gte_idx, (Indices{1, 3}));
  EXPECT_EQ(d.b[3], -2);
  EXPECT_EQ(d.er[3], Floats{1});
}

}  // namespace
}  // namespace tarvolin::dataset
