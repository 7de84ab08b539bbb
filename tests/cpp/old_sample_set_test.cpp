// The legacy sample-set records: JSON texts, conversions between dense and
// sparse samples, feasibility, selection and joining.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "old_sample_set/json_form.h"
#include "old_sample_set/sample_set.h"
#include "print/number_text.h"

namespace tarvolin::legacy {
namespace {

// A quiet NaN, used both as a float to print and as a violation value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct FloatCase {
  double value;
  const char* json;
};

// Integral floats keep a ".0". The plain form holds up to 1e15 and down to 1e-5; past those the
// exponent form starts. NaN and infinity both print as null.
class FloatJsonText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatJsonText, IsWritten) {
  EXPECT_EQ(float_json_text(GetParam().value), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FloatJsonText,
    ::testing::Values(FloatCase{1.0, "1.0"}, FloatCase{100.0, "100.0"},
                      FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e16"},
                      FloatCase{1.5e16, "1.5e16"}, FloatCase{12.25, "12.25"},
                      FloatCase{0.5, "0.5"}, FloatCase{1e-5, "0.00001"}, FloatCase{1e-6, "1e-6"},
                      FloatCase{-1.5e-7, "-1.5e-7"}, FloatCase{0.0, "0.0"},
                      FloatCase{-0.0, "-0.0"}, FloatCase{5e-324, "5e-324"},
                      FloatCase{kNaN, "null"},
                      FloatCase{std::numeric_limits<double>::infinity(), "null"}));

struct ReadCase {
  const char* text;
  const char* message;  // empty: the text reads
};

class SolvingTimeReader : public ::testing::TestWithParam<ReadCase> {};

// An empty expected message means the text must read. Otherwise it must fail as a ValueError with
// the exact message, which ends in the line and column of the error.
TEST_P(SolvingTimeReader, ReportsPositions) {
  auto read = solving_time_from_json(GetParam().text);
  if (*GetParam().message == '\0') {
    EXPECT_TRUE(read.ok()) << read.error().message;
  } else {
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().kind, ErrorKind::ValueError);
    EXPECT_EQ(read.error().message, GetParam().message);
  }
}

// Both the object form and a three-element array are read, with null allowed in the array. An
// empty array, a repeated field, a wrong type, trailing text and a number past the double range
// are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, SolvingTimeReader,
    ::testing::Values(
        ReadCase{"{}", ""}, ReadCase{"[1,null,3]", ""}, ReadCase{"\n {\"x\":[{}]} \n", ""},
        ReadCase{"[]", "invalid length 0, expected struct PySolvingTime with 3 elements at line 1 column 2"},
        ReadCase{"{\n\"solve\":1,\n\"solve\":2}", "duplicate field `solve` at line 3 column 8"},
        ReadCase{"{\"solve\":true}", "invalid type: boolean `true`, expected f64 at line 1 column 13"},
        ReadCase{"{\"solve\":-12}}", "trailing characters at line 1 column 14"},
        ReadCase{"{\"solve\":1e400}", "number out of range at line 1 column 14"}));

TEST(LegacyJson, RecordsRoundTrip) {
  Record dense{DenseSolution{{"x", {DenseArray{{2, 2}, {1.0, 0.0, 0.0, 1.0}}}}}, {1}};
  EXPECT_EQ(to_json(dense),
            "{\"solution\":{\"Dense\":{\"x\":[{\"v\":1,\"dim\":[2,2],\"data\":[1.0,0.0,0.0,1.0]}]}},"
            "\"num_occurrences\":[1]}");
  auto read = record_from_json(to_json(dense));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read.value(), dense);
  Record sparse = to_sparse(dense);
  EXPECT_EQ(to_json(sparse),
            "{\"solution\":{\"Sparse\":{\"x\":[[[[0,1],[0,1]],[1.0,1.0],[2,2]]]}},"
            "\"num_occurrences\":[1]}");
  Evaluation e{{1.0}, {2.0}, {{"c\t\x01", {0.5}}}, {{"c", {{0, 1}}}}, {{{"c", {3.0}}}}, {}};
  auto back = evaluation_from_json(to_json(e));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), e);
  EXPECT_NE(to_json(e).find("\"c\\t\\u0001\""), std::string::npos);
}

TEST(LegacyRecord, DenseAndSparseConvert) {
  // Rows {0,1,1} and columns {1,0,2} in a 2x3 shape land at row-major positions 1, 3 and 5, giving
  // {0,1,0,2,0,3}; converting back yields the same COO.
  COOFormat coo{{{0, 1, 1}, {1, 0, 2}}, {1.0, 2.0, 3.0}, {2, 3}};
  auto dense = coo_to_dense(coo);
  ASSERT_TRUE(dense.ok());
  EXPECT_EQ(dense.value().data, (std::vector<double>{0, 1, 0, 2, 0, 3}));
  EXPECT_EQ(coo_from_dense(dense.value()), coo);
  // Index 3 on an axis of length 3 is out of range and fails as an IndexError. An index list
  // shorter than the value list is refused with its own message.
  auto bad = coo_to_dense(COOFormat{{{3}}, {1.0}, {3}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().kind, ErrorKind::IndexError);
  auto short_indices = coo_to_dense(COOFormat{{{0}}, {1.0, 2.0}, {3}});
  ASSERT_FALSE(short_indices.ok());
  EXPECT_EQ(short_indices.error().message, "the index list 0 has 1 entries for 2 values");
  // A 2x0 array prints as one empty inner list, and a zero-axis array prints its single value,
  // with -0.0 as "-0".
  EXPECT_EQ(array_text(DenseArray{{2, 0}, {}}), "[[]]");
  EXPECT_EQ(array_text(DenseArray{{}, {-0.0}}), "-0");
}

// Sample 0 has no violation. Sample 1 has 1.0 under a and -1.0 under b, a total of 0, and still
// counts as feasible. The NaN in sample 2 makes it infeasible. Violation lists of different
// lengths are an error, and so is an empty violation map.
TEST(LegacyEvaluation, FeasibilityFollowsTotals) {
  Evaluation e;
  e.constraint_violations = {{"a", {0.0, 1.0, kNaN}}, {"b", {0.0, -1.0, 0.0}}};
  EXPECT_EQ(feasible_indices(e, 1e-5, 1e-8).value(), (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(infeasible_indices(e, 1e-5, 1e-8).value(), (std::vector<std::uint64_t>{2}));
  e.constraint_violations = {{"a", {0.0, 0.0, 0.0}}, {"b", {0.0, 0.0}}, {"c", {0.0, 0.0, 0.0, 0.0}}};
  auto ragged = feasible_indices(e, 1e-5, 1e-8);
  ASSERT_FALSE(ragged.ok());
  EXPECT_EQ(ragged.error().message, "ShapeError/IncompatibleShape: incompatible shapes");
  e.constraint_violations.clear();
  EXPECT_EQ(feasible_indices(e, 1e-5, 1e-8).error().message, "constraint violation is empty");
}

// Each name gets the given number of copies of a one-entry COO at index 0 of a length-2 axis, with
// zero violations. Every sample occurs once, with energy and objective 1.
SampleSet sparse_set(std::vector<std::string> names, std::size_t samples) {
  SampleSet set;
  SparseSolution solution;
  for (const auto& name : names) {
    solution[name].assign(samples, COOFormat{{{0}}, {1.0}, {2}});
    set.evaluation.constraint_violations[name].assign(samples, 0.0);
  }
  set.record = Record{std::move(solution), std::vector<std::uint64_t>(samples, 1)};
  set.evaluation.energy.assign(samples, 1.0);
  set.evaluation.objective.assign(samples, 1.0);
  return set;
}

TEST(LegacySampleSet, ConcatenatePadsMissingNames) {
  // Joining a one-sample set of a with a two-sample set of b gives three samples. Where a name was
  // absent, it is padded with an empty COO of the same shape {2}, and its violations with NaN.
  auto joined = concatenate({sparse_set({"a"}, 1), sparse_set({"b"}, 2)});
  ASSERT_TRUE(joined.ok());
  const auto& solution = std::get<SparseSolution>(joined.value().record.solution);
  ASSERT_EQ(solution.at("a").size(), 3u);
  ASSERT_EQ(solution.at("b").size(), 3u);
  EXPECT_EQ(solution.at("a")[1], (COOFormat{{{}}, {}, {2}}));
  EXPECT_EQ(solution.at("b")[0], (COOFormat{{{}}, {}, {2}}));
  const auto& violations = joined.value().evaluation.constraint_violations;
  EXPECT_TRUE(std::isnan(violations.at("a")[2]));
  EXPECT_EQ(violations.at("b")[1], 0.0);
  // An empty list of sets is refused.
  EXPECT_EQ(concatenate({}).error().message, "empty list is invalid");
}

TEST(LegacySampleSet, SelectionRefusesMissingPositions) {
  SampleSet set = sparse_set({"a"}, 2);
  // The penalty p holds one sample while the set holds two, so position 1 exists for the set but
  // not for p.
  set.evaluation.penalty["p"] = {1.0};
  auto picked = select(set, {1});
  ASSERT_FALSE(picked.ok());
  EXPECT_EQ(picked.error().message, "sample position 1 is out of range of penalty 'p' with 1 samples");
  // Positions may repeat, so {0, 0} yields two samples.
  auto first = select(set, {0, 0});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().record.num_occurrences.size(), 2u);
}

}  // namespace
}  // namespace tarvolin::legacy
