/*
 * Tests from_old_sample_set, which turns a legacy sample set into a SampleSet under an info map
 * and an InterruptPoll. The legacy set keeps per-sample data in parallel sequences. There is one
 * objective per sample, and occurrences, constraint values, violations, penalties and per-variable
 * solutions are indexed by sample. The conversion makes one Sample per objective entry and turns
 * dense and COO solutions into maps from index tuples to values. It pairs constraint values with
 * their forall indices. When any sequence is too short for a sample, it fails with a ValueError
 * that names the field and the sample.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sample_set/from_old.h"

namespace tarvolin::sample_set {
namespace {

// Each sample gets one occurrence and one empty constraint-value map, so the set passes every
// length check. Tests then overwrite only the field they exercise.
legacy::SampleSet legacy_set(std::vector<double> objectives) {
  legacy::SampleSet old;
  old.evaluation.objective = objectives;
  old.evaluation.constraint_values.resize(objectives.size());
  old.record.num_occurrences.assign(objectives.size(), 1);
  return old;
}

Result<SampleSet> convert(const legacy::SampleSet& old) {
  InterruptPoll poll;
  return from_old_sample_set(old, {}, poll);
}

TEST(FromOldSampleSet, EmptyObjectiveGivesNoSamples) {
  legacy::SampleSet old;
  // Samples follow the objective. An empty objective gives no samples, even though two occurrences
  // are present.
  old.record.num_occurrences = {1, 2};
  InfoMap info{{"k", InfoValue{std::int64_t{3}}}};
  InterruptPoll poll;
  auto set = from_old_sample_set(old, info, poll);
  ASSERT_TRUE(set.ok());
  EXPECT_TRUE(set->data.empty());
  EXPECT_EQ(set->set_info, info);
  // set_id is a fresh 36-character string, so only its length can be checked.
  EXPECT_EQ(set->set_id.size(), 36u);
}

TEST(FromOldSampleSet, DenseSolutions) {
  legacy::SampleSet old = legacy_set({1.0, 2.0});
  old.record.num_occurrences = {3, 4};
  // One dense array per sample. Sample 0 is 2x3 row-major, and sample 1 is a scalar 0.
  old.record.solution = legacy::DenseSolution{
      {"x", {legacy::DenseArray{{2, 3}, {0, 1, 2, 1, 0, 0}}, legacy::DenseArray{{}, {0}}}}};
  auto set = convert(old);
  ASSERT_TRUE(set.ok());
  ASSERT_EQ(set->data.size(), 2u);
  const Sample& first = set->data[0];
  EXPECT_EQ(first.num_occurrences, 3u);
  EXPECT_EQ(first.eval.objective, 1.0);
  const SparseVarValues& x = first.var_values.at("x");
  EXPECT_EQ(x.shape, (std::vector<std::uint64_t>{2, 3}));
  // Reading {0,1,2,1,0,0} row by row gives (0,1)=1, (0,2)=2 and (1,0)=1. Zero entries are left
  // out.
  EXPECT_EQ(x.values, (TupleMap{{{0, 1}, 1}, {{0, 2}, 2}, {{1, 0}, 1}}));
  EXPECT_EQ(x.var_type, VarType::Continuous);
  // The scalar sample's only value is 0, so its map is empty.
  EXPECT_TRUE(set->data[1].var_values.at("x").values.empty());
  EXPECT_NE(set->data[0].run_id, set->data[1].run_id);
  EXPECT_NE(set->data[0].run_id, set->set_id);
}

struct SparseCase {
  legacy::COOFormat coo;
  TupleMap expected;
};

// Names a case by its value count so that gtest output stays short.
void PrintTo(const SparseCase& c, std::ostream* os) {
  *os << c.coo.non_zero_values.size() << " values";
}

class FromOldSparse : public ::testing::TestWithParam<SparseCase> {};

TEST_P(FromOldSparse, Values) {
  legacy::SampleSet old = legacy_set({0.0});
  old.record.solution = legacy::SparseSolution{{"x", {GetParam().coo}}};
  auto set = convert(old);
  ASSERT_TRUE(set.ok());
  EXPECT_EQ(set->data[0].var_values.at("x").values, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, FromOldSparse,
    ::testing::Values(SparseCase{{{{0, 2}}, {0.0, 5.0}, {3}}, {{{0}, 0.0}, {{2}, 5.0}}},
                      SparseCase{{{{1, 1}}, {1.0, 2.0}, {3}}, {{{1}, 2.0}}},
                      SparseCase{{{}, {}, {}}, {{{}, 0.0}}},
                      SparseCase{{{}, {3.0, 4.0}, {}}, {{{}, 3.0}}}));

TEST(FromOldSampleSet, ConstraintsAndPenalties) {
  legacy::SampleSet old = legacy_set({0.0, 1.0});
  // Each forall entry gives the index tuple for the constraint value at the same position.
  old.evaluation.constraint_forall = {{"c", {{0}, {1}}}};
  old.evaluation.constraint_values = {{{"c", {5.0}}}, {{"c", {6.0, 7.0, 8.0}}}};
  old.evaluation.constraint_violations = {{"c", {0.5, 0.0}}};
  old.evaluation.penalty = {{"p", {0.5, 1.5}}};
  old.evaluation.energy = {99.0, 99.0};
  auto set = convert(old);
  ASSERT_TRUE(set.ok());
  // Sample 0's single value pairs with the first forall entry {0}. The violation comes from the
  // sample's slot in constraint_violations.
  EXPECT_EQ(set->data[0].eval.constraints.at("c"), (Violation{"c", 0.5, {{{0}, 5.0}}}));
  // Sample 1 has three values but only two forall entries, so only 6.0 and 7.0 are paired and 8.0
  // is dropped.
  EXPECT_EQ(set->data[1].eval.constraints.at("c"),
            (Violation{"c", 0.0, {{{0}, 6.0}, {{1}, 7.0}}}));
  // A penalty keeps only its total for the sample and carries no values.
  EXPECT_EQ(set->data[1].eval.penalties.at("p"), (Violation{"p", 1.5, {}}));
  EXPECT_EQ(set->measuring_time, MeasuringTime{});
}

struct FaultCase {
  const char* label;
  // spoil breaks the valid two-sample set in one way. Each message names the first field and
  // sample that fail.
  void (*spoil)(legacy::SampleSet&);
  const char* message;
};

class FromOldFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FromOldFaults, AreValueErrors) {
  legacy::SampleSet old = legacy_set({1.0, 2.0});
  GetParam().spoil(old);
  auto set = convert(old);
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(set.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FromOldFaults,
    ::testing::Values(
        FaultCase{"ShortSolution",
                  [](legacy::SampleSet& s) {
                    // One array for two samples, so sample 1 is short.
                    s.record.solution =
                        legacy::DenseSolution{{"x", {legacy::DenseArray{{1}, {1.0}}}}};
                  },
                  "the solution of 'x' has 1 entries, too few for sample 1"},
        FaultCase{"NoConstraintValues",
                  [](legacy::SampleSet& s) { s.evaluation.constraint_values.clear(); },
                  "evaluation.constraint_values has 0 entries, too few for sample 0"},
        FaultCase{"ConstraintWithoutForall",
                  [](legacy::SampleSet& s) {
                    // Violations and values exist for c, but constraint_forall has no entry for
                    // it.
                    s.evaluation.constraint_violations = {{"c", {0.0, 0.0}}};
                    s.evaluation.constraint_values = {{{"c", {1.0}}}, {{"c", {1.0}}}};
                  },
                  "constraint 'c' is missing from evaluation.constraint_forall"},
        FaultCase{"ConstraintWithoutValues",
                  [](legacy::SampleSet& s) {
                    // The forall entry exists, but sample 0's constraint values (empty from
                    // legacy_set) lack c.
                    s.evaluation.constraint_violations = {{"c", {0.0, 0.0}}};
                    s.evaluation.constraint_forall = {{"c", {{0}}}};
                  },
                  "constraint 'c' has no values for sample 0"},
        FaultCase{"ShortViolations",
                  [](legacy::SampleSet& s) {
                    // Sample 0 passes with empty forall and values, so the single violation runs
                    // out at sample 1.
                    s.evaluation.constraint_violations = {{"c", {0.0}}};
                    s.evaluation.constraint_forall = {{"c", {}}};
                    s.evaluation.constraint_values = {{{"c", {}}}, {{"c", {}}}};
                  },
                  "the violations of constraint 'c' has 1 entries, too few for sample 1"},
        FaultCase{"ShortPenalty",
                  [](legacy::SampleSet& s) { s.evaluation.penalty = {{"p", {}}}; },
                  "the penalty 'p' has 0 entries, too few for sample 0"},
        FaultCase{"ShortOccurrences",
                  [](legacy::SampleSet& s) { s.record.num_occurrences = {1}; },
                  "record.num_occurrences has 1 entries, too few for sample 1"},
        FaultCase{"IndicesShorterThanValues",
                  [](legacy::SampleSet& s) {
                    // One index on one axis but two values: the count check fails before any value
                    // is read.
                    legacy::COOFormat coo{{{0}}, {1.0, 2.0}, {3}};
                    s.record.solution = legacy::SparseSolution{{"x", {coo, coo}}};
                  },
                  "the sparse solution of 'x' has fewer indices than values"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tarvolin::sample_set
