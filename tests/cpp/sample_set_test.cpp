/*
 * Tests the sample-set helpers: text forms that print each record with sorted keys and a fixed
 * number style, time totals and summing, feasibility and lowest-objective selection, splitting and
 * joining sets by run id, conversion between dense and sparse variable values, and equality by
 * value. Helpers build samples whose constraints are named c0, c1, … and sets whose id is "s", so
 * tests can see which fields a result copies, filters or renews. Operations that loop over samples
 * take an InterruptPoll and return a Result, checked with ok before use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <regex>
#include <set>

#include "sample_set/operations.h"
#include "sample_set/text.h"

namespace tarvolin::sample_set {
namespace {

// One constraint per violation, named c0, c1, … in order, each with no per-index values.
Sample sample_with(std::string run_id, double objective, std::vector<double> violations) {
  Sample s;
  s.run_id = std::move(run_id);
  s.eval.objective = objective;
  for (std::size_t i = 0; i < violations.size(); ++i) {
    std::string name = "c" + std::to_string(i);
    s.eval.constraints[name] = Violation{name, violations[i], {}};
  }
  return s;
}

SampleSet set_of(std::vector<Sample> samples) {
  SampleSet set;
  // The fixed id lets tests tell a copied set_id from a newly made one.
  set.set_id = "s";
  set.data = std::move(samples);
  return set;
}

TEST(SampleSetIds, FreshVersion4Uuids) {
  // Version 4 layout in lowercase hex: the third group starts with 4 and the fourth with 8, 9, a
  // or b.
  std::regex pattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string id = new_uuid();
    EXPECT_TRUE(std::regex_match(id, pattern)) << id;
    seen.insert(id);
  }
  // Fifty draws must give fifty distinct ids.
  EXPECT_EQ(seen.size(), 50u);
  // 36 is 32 hex digits plus 4 hyphens.
  EXPECT_EQ(empty_sample_set().set_id.size(), 36u);
}

struct TextCase {
  std::string actual;
  std::string expected;
};

// gtest prints a parameter through PrintTo; showing the expected text identifies the failing case.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.expected; }

class SampleSetText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SampleSetText, Matches) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// expr_values keyed by tuples of lengths 2, 1 and 0, so the text has to order mixed-length keys.
Violation violation_c() { return Violation{"c", 1, {{{1, 2}, 0.5}, {{0}, 2}, {{}, 3}}}; }

EvaluationResult evaluation_b_a() {
  EvaluationResult r;
  r.objective = 1.5;
  r.constraints["b"] = Violation{"b", 0.5, {}};
  // Map key "a" differs from the violation's name "y", so the text must show each separately; 0.1
  // + 0.2 prints as 0.30000000000000004.
  r.constraints["a"] = Violation{"y", 0.1 + 0.2, {{{0}, 0}}};
  // NaN prints as NaN.
  r.penalties["B"] = Violation{"B", std::nan(""), {}};
  return r;
}

SparseVarValues values_x() {
  return SparseVarValues{"x", {2, 3}, {{{0, 1}, 1}, {{0, 2}, 2}, {{1, 0}, 1}}, VarType::Binary};
}

Sample sample_r1() {
  Sample s;
  // The run id holds a double quote, and the expected text shows how it is quoted.
  s.run_id = "r\"1";
  s.num_occurrences = 2;
  s.run_info["solver"] = InfoValue{std::string("sa")};
  s.run_info["seed"] = InfoValue{std::int64_t{7}};
  // A list nesting a double and an empty InfoValue, printed as [1, [2.5, null]].
  s.run_info["list"] = InfoValue{InfoList{InfoValue{std::int64_t{1}},
                                          InfoValue{InfoList{InfoValue{2.5}, InfoValue{}}}}};
  s.var_values["x"] = SparseVarValues{"x", {3}, {{{1}, 1}}, VarType::Binary};
  return s;
}

// Each case pairs text computed when the suite is instantiated with the text expected. A
// one-element tuple prints with a trailing comma as "(3,)", and passing false elides expr_values
// as "... ". Numbers print without exponents: 1e16 in full, 1e-7 as 0.0000001, -0.0 as -0, and
// whole values such as 1.0 as 1; unset system times print None.
INSTANTIATE_TEST_SUITE_P(
    Forms, SampleSetText,
    ::testing::Values(
        TextCase{tuple_key_text({}), "()"}, TextCase{tuple_key_text({3}), "(3,)"},
        TextCase{tuple_key_text({1, 2}), "(1, 2)"},
        TextCase{shape_list_text({2, 2}), "[2, 2]"},
        TextCase{violation_text(Violation{"c1", 0.5, {}}, false),
                 "Violation(name=\"c1\", total_violation=0.5, ... )"},
        TextCase{violation_text(violation_c(), true),
                 "Violation(name=\"c\", total_violation=1, expr_values={(): 3, (0,): 2, "
                 "(1, 2): 0.5})"},
        TextCase{evaluation_text(EvaluationResult{}, true),
                 "EvaluationResult(objective=0, constraints={}, penalties={})"},
        TextCase{evaluation_text(evaluation_b_a(), false),
                 "EvaluationResult(objective=1.5, constraints={\"a\": Violation(name=\"y\", "
                 "total_violation=0.30000000000000004, ... ), \"b\": Violation(name=\"b\", "
                 "total_violation=0.5, ... )}, penalties={\"B\": Violation(name=\"B\", "
                 "total_violation=NaN, ... )})"},
        TextCase{measuring_time_text(MeasuringTime{}),
                 "MeasuringTime(solving_time=SolvingTime(compiling_time=0, transpiling_time=0, "
                 "preprocess_time=0, solving_time=0, decoding_time=0, postprocess_time=0), "
                 "system_time=SystemTime(posting_time=None, request_queuing_time=None, "
                 "fetching_problem_time=None, fetching_result_time=None, "
                 "deserialize_time=None))"},
        TextCase{system_time_text(SystemTime{1e16, 1e-7, -0.0, std::nullopt, 2.5}),
                 "SystemTime(posting_time=10000000000000000, request_queuing_time=0.0000001, "
                 "fetching_problem_time=-0, fetching_result_time=None, deserialize_time=2.5)"},
        TextCase{sparse_var_values_text(values_x()),
                 "SparseVarValues(name=\"x\", values={(0, 1): 1, (0, 2): 2, (1, 0): 1}, "
                 "shape=(2, 3), var_type=VarType.BINARY)"},
        TextCase{sparse_var_values_text(SparseVarValues{"s", {}, {}, VarType::Continuous}),
                 "SparseVarValues(name=\"s\", values={}, shape=(), var_type=VarType.CONTINUOUS)"},
        TextCase{sparse_var_values_text(SparseVarValues{"v", {4}, {}, VarType::Integer}),
                 "SparseVarValues(name=\"v\", values={}, shape=(4,), var_type=VarType.INTEGER)"},
        TextCase{sample_text(sample_r1(), false),
                 "Sample(run_id=\"r\"1\", num_occurrences=2, run_info={\"list\": [1, [2.5, "
                 "null]], \"seed\": 7, \"solver\": \"sa\"}, var_values={\"x\": "
                 "SparseVarValues(name=\"x\", values={(1,): 1}, shape=(3,), "
                 "var_type=VarType.BINARY)}, eval=EvaluationResult(objective=0, constraints={}, "
                 "penalties={}))"},
        TextCase{sample_set_text(set_of({}), true),
                 "SampleSet(data=[], set_id=\"s\", set_info={}, run_info={}, "
                 "measuring_time=" + measuring_time_text(MeasuringTime{}) + ", run_times={})"}));

TEST(SampleSetText, KeyOrderIsByteOrderWithPrefixFirst) {
  InfoMap info;
  // Keys sort by byte value, so "B" (0x42) precedes "a", and "a" precedes its extension "ab".
  for (const char* key : {"b", "a", "ab", "B"}) info[key] = InfoValue{3.0};
  Sample s;
  s.run_info = info;
  EXPECT_NE(sample_text(s, false).find("run_info={\"B\": 3, \"a\": 3, \"ab\": 3, \"b\": 3}"),
            std::string::npos);
  // Tuple keys compare element by element with a prefix first: (1,) < (1, 0) < (1, 10) < (2,).
  Violation v{"v", 0, {{{2}, 1}, {{1, 10}, 1}, {{1}, 1}, {{1, 0}, 1}}};
  EXPECT_EQ(violation_text(v, true),
            "Violation(name=\"v\", total_violation=0, expr_values={(1,): 1, (1, 0): 1, "
            "(1, 10): 1, (2,): 1})");
}

TEST(SampleSetTimes, TotalsAndAddAssign) {
  MeasuringTime a;
  a.solving_time.compiling_time = 1;
  a.solving_time.transpiling_time = 2;
  a.system_time.posting_time = 0.5;
  // total adds the solving times and the set system times: 1 + 2 + 0.5 = 3.5, while the
  // solving-only total is 3.
  EXPECT_EQ(total(a), 3.5);
  EXPECT_EQ(total(a.solving_time), 3.0);
  MeasuringTime b;
  b.system_time.posting_time = 2.0;
  b.system_time.deserialize_time = 1.0;
  // Set optionals are summed: posting 0.5 + 2.0 = 2.5; deserialize unset in a and 1.0 in b gives
  // 1.0; unset in both stays unset.
  add_assign(a, b);
  EXPECT_EQ(a.system_time.posting_time, 2.5);
  EXPECT_EQ(a.system_time.deserialize_time, 1.0);
  EXPECT_FALSE(a.system_time.fetching_result_time.has_value());
}

TEST(SampleSetSelection, Feasibility) {
  // A sample is feasible when every constraint violation is at most epsilon: 1e-8 passes at 1e-8,
  // 2e-8 fails, a negative epsilon fails even with no constraints, a NaN violation or NaN epsilon
  // never passes, and penalties do not count.
  EXPECT_TRUE(is_feasible(sample_with("r", 0, {}), 0.0));
  EXPECT_FALSE(is_feasible(sample_with("r", 0, {}), -1.0));
  EXPECT_TRUE(is_feasible(sample_with("r", 0, {1e-8}), 1e-8));
  EXPECT_FALSE(is_feasible(sample_with("r", 0, {2e-8}), 1e-8));
  EXPECT_FALSE(is_feasible(sample_with("r", 0, {std::nan("")}), 1.0));
  EXPECT_FALSE(is_feasible(sample_with("r", 0, {}), std::nan("")));
  Sample penalised = sample_with("r", 0, {});
  penalised.eval.penalties["p"] = Violation{"p", 1e9, {}};
  EXPECT_TRUE(is_feasible(penalised, 1e-8));
}

TEST(SampleSetSelection, LowestKeepsTiesWithinEpsilonAndSkipsNaN) {
  double nan = std::nan("");
  SampleSet set = set_of({sample_with("r", nan, {}), sample_with("r", 1.0, {}),
                          sample_with("r", 1.000000005, {}), sample_with("r", 2.0, {}),
                          sample_with("r", 0.0, {1.0})});
  // The NaN objective and the infeasible sample are skipped; the minimum is 1.0, and 1.000000005
  // lies within 1e-8 of it, so positions 1 and 2 are kept, while epsilon 0 keeps only the exact
  // minimum.
  EXPECT_EQ(lowest_positions(set, 1e-8), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(lowest_positions(set, 0.0), (std::vector<std::size_t>{1}));
  // Empty when no sample is feasible or every objective is NaN.
  EXPECT_TRUE(lowest_positions(set_of({sample_with("r", 1, {1})}), 1e-8).empty());
  EXPECT_TRUE(lowest_positions(set_of({sample_with("r", nan, {})}), 1e-8).empty());
}

TEST(SampleSetSelection, FeasibleSubsetKeepsTheSet) {
  SampleSet set = set_of({sample_with("r", 1, {}), sample_with("r", 1, {1e-9})});
  set.run_info["r"] = InfoValue{std::int64_t{1}};
  // Epsilon 0 drops the sample with a 1e-9 violation while set_id and run_info are copied over.
  SampleSet kept = feasible_subset(set, 0.0);
  ASSERT_EQ(kept.data.size(), 1u);
  EXPECT_EQ(kept.set_id, "s");
  EXPECT_EQ(kept.run_info, set.run_info);
}

TEST(SampleSetSeparation, OnePartPerRun) {
  SampleSet set =
      set_of({sample_with("a", 1, {}), sample_with("b", 2, {}), sample_with("a", 3, {})});
  set.set_info["k"] = InfoValue{std::string("v")};
  set.run_info["a"] = InfoValue{std::int64_t{1}};
  set.run_info["z"] = InfoValue{std::int64_t{2}};
  set.run_times["b"].solving_time.solving_time = 4;
  set.measuring_time.solving_time.solving_time = 9;
  InterruptPoll poll;
  // Parts are keyed by run id and keep input order; run_info and run_times are filtered to each
  // part's own run, so a keeps "a" and not "z"; set_info is copied, measuring_time reset, and each
  // part gets a new set_id.
  auto parts = separate_by_run_id(set, poll);
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->size(), 2u);
  const SampleSet& a = parts->at("a");
  const SampleSet& b = parts->at("b");
  ASSERT_EQ(a.data.size(), 2u);
  EXPECT_EQ(a.data[0].eval.objective, 1);
  EXPECT_EQ(a.data[1].eval.objective, 3);
  EXPECT_EQ(a.run_info.size(), 1u);
  EXPECT_TRUE(a.run_times.empty());
  EXPECT_EQ(b.run_times.size(), 1u);
  EXPECT_EQ(a.set_info, set.set_info);
  EXPECT_EQ(a.measuring_time, MeasuringTime{});
  EXPECT_NE(a.set_id, b.set_id);
  EXPECT_TRUE(separate_by_run_id(set_of({}), poll)->empty());
}

TEST(SampleSetConcat, SumsRunTimesAndKeepsLastRunInfo) {
  SampleSet a = set_of({sample_with("r", 1, {})});
  SampleSet b = set_of({sample_with("r", 2, {}), sample_with("q", 3, {})});
  a.run_times["r"].solving_time = SolvingTime{1, 1, 1, 1, 1, 1};
  b.run_times["r"].solving_time = SolvingTime{2, 2, 2, 2, 2, 2};
  b.run_times["r"].system_time.posting_time = 0.5;
  a.run_info["r"] = InfoValue{std::int64_t{1}};
  b.run_info["r"] = InfoValue{std::int64_t{2}};
  a.set_info["x"] = InfoValue{};
  a.measuring_time.solving_time.solving_time = 5;
  InterruptPoll poll;
  // Data is appended in order; run_times are summed per run id field by field (1 + 2 = 3) and a
  // time set in only one set is kept; the later set's run_info wins; set_info and measuring_time
  // are not carried and the set_id is new.
  auto joined = concat({a, b}, poll);
  ASSERT_TRUE(joined.ok());
  ASSERT_EQ(joined->data.size(), 3u);
  EXPECT_EQ(joined->data[0].eval.objective, 1);
  EXPECT_EQ(joined->run_times.at("r").solving_time, (SolvingTime{3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(joined->run_times.at("r").system_time.posting_time, 0.5);
  EXPECT_EQ(joined->run_info.at("r"), InfoValue{std::int64_t{2}});
  EXPECT_TRUE(joined->set_info.empty());
  EXPECT_EQ(joined->measuring_time, MeasuringTime{});
  EXPECT_NE(joined->set_id, "s");
}

TEST(SampleSetDense, SparseFromDenseKeepsNonZeroAndNaN) {
  InterruptPoll poll;
  // Row-major 2 × 3: zeros and -0.0 are dropped, leaving (0, 1) = 1, (0, 2) = 2 and (1, 0) = 1.
  DenseArray array{{2, 3}, {0, 1, 2, 1, 0, -0.0}};
  auto v = sparse_from_dense("x", array, VarType::Binary, poll);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->values, (TupleMap{{{0, 1}, 1}, {{0, 2}, 2}, {{1, 0}, 1}}));
  EXPECT_EQ(v->shape, (std::vector<std::uint64_t>{2, 3}));
  // An empty shape is a scalar keyed by the empty tuple; NaN is kept because it is not zero.
  auto scalar = sparse_from_dense("s", DenseArray{{}, {std::nan("")}}, VarType::Continuous, poll);
  ASSERT_EQ(scalar->values.size(), 1u);
  EXPECT_TRUE(std::isnan(scalar->values.at({})));
  // A zero-length axis gives no entries.
  auto empty = sparse_from_dense("e", DenseArray{{0, 4}, {}}, VarType::Continuous, poll);
  EXPECT_TRUE(empty->values.empty());
}

TEST(SampleSetDense, DenseFromSparse) {
  auto dense = dense_from_sparse(values_x());
  ASSERT_TRUE(dense.ok());
  // Missing entries become 0 in row-major order; an empty shape gives one zero.
  EXPECT_EQ(dense->data, (std::vector<double>{0, 1, 2, 1, 0, 0}));
  auto scalar = dense_from_sparse(SparseVarValues{"s", {}, {}, VarType::Continuous});
  EXPECT_EQ(scalar->data, std::vector<double>{0.0});
}

TEST(SampleSetDense, DenseFromSparseRefusesMisfits) {
  // (0, 5) exceeds an axis of length 2 and (1) has the wrong rank; both give an IndexError naming
  // the key and the shape.
  for (TupleKey key : {TupleKey{0, 5}, TupleKey{1}}) {
    auto dense = dense_from_sparse(SparseVarValues{"x", {2, 2}, {{key, 1.0}}, VarType::Continuous});
    ASSERT_FALSE(dense.ok());
    EXPECT_EQ(dense.error().kind, ErrorKind::IndexError);
    EXPECT_EQ(dense.error().message,
              "Failed to index dense array by sparse index TupleKey(" + shape_list_text(key) +
                  "). This is likely due to a shape mismatch. Array shape was: [2, 2]");
  }
  // The element count of huge × huge overflows 64 bits and is reported as a ValueError.
  std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  auto too_big = dense_from_sparse(SparseVarValues{"x", {huge, huge}, {}, VarType::Continuous});
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().kind, ErrorKind::ValueError);
  // 2^28 × 2^28 = 2^56 elements fits in 64 bits, but the buffer cannot be allocated, and bad_alloc
  // escapes as an exception rather than a Result.
  std::uint64_t beyond = std::uint64_t{1} << 28;
  SparseVarValues unallocatable{"x", {beyond, beyond}, {}, VarType::Continuous};
  EXPECT_THROW((void)dense_from_sparse(unallocatable), std::bad_alloc);
}

TEST(SampleSetDense, SampleFromArrays) {
  std::map<std::string, DenseArray> arrays{{"x", DenseArray{{2}, {0, 1}}},
                                           {"y", DenseArray{{}, {3.5}}}};
  std::map<std::string, VarType> types{{"x", VarType::Binary}, {"z", VarType::Integer}};
  InterruptPoll poll;
  // x takes its Binary type from the map, y is absent from it and gets Continuous, and z has no
  // array so adds nothing; the sample has one occurrence and an empty evaluation.
  auto sample = sample_from_dense_arrays(arrays, "r", &types, {}, poll);
  ASSERT_TRUE(sample.ok());
  EXPECT_EQ(sample->var_values.at("x").var_type, VarType::Binary);
  EXPECT_EQ(sample->var_values.at("y").var_type, VarType::Continuous);
  EXPECT_EQ(sample->var_values.size(), 2u);
  EXPECT_EQ(sample->num_occurrences, 1u);
  EXPECT_EQ(sample->eval, EvaluationResult{});
}

TEST(SampleSetEquality, FloatsCompareByValue) {
  Sample a = sample_with("r", 0.0, {0.5});
  Sample b = sample_with("r", -0.0, {0.5});
  // 0.0 equals -0.0 by value, NaN is unequal to itself, and an integer and a double holding the
  // same number are unequal InfoValues.
  EXPECT_EQ(a, b);
  Sample nan = sample_with("r", std::nan(""), {});
  EXPECT_FALSE(nan == nan);
  EXPECT_NE(InfoValue{std::int64_t{1}}, InfoValue{1.0});
}

}  // namespace
}  // namespace tarvolin::sample_set
