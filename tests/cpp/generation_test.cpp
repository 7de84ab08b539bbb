// The generation order of a schema (with its cycle errors, which Python cannot
// reach), range checks and texts, and the empty cases of sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "generation/generate.h"
#include "generation/random.h"
#include "generation/range.h"
#include "model_fixtures.h"
#include "schema/schema.h"

namespace tarvolin {
namespace {

using testing::P;
using Kind = PlaceholderType::Kind;
// Bounds at the largest 64-bit value check that range checks, sampling and shape conversion handle
// the top of the size range without wrapping.
constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// A default PlaceholderType is a scalar with no shape, so it depends on no other input.
PlaceholderType scalar() { return PlaceholderType{}; }

// dim is taken from the number of shape entries; a nullopt entry is an axis with no size
// expression and adds no dependency.
PlaceholderType array(std::vector<std::optional<Expression>> shape) {
  PlaceholderType type;
  type.kind = Kind::Array;
  type.dim = shape.size();
  type.shape = std::move(shape);
  return type;
}

// x's shape names N and M, so both must precede x; N comes before M because names with no
// dependency between them come out in descending order.
TEST(GenerationOrderTest, ShapesComeAfterWhatTheyUse) {
  ProblemSchema schema;
  schema.inputs.emplace("M", scalar());
  schema.inputs.emplace("N", scalar());
  schema.inputs.emplace("x", array({P("N"), P("M")}));
  auto order = generation_order(schema);
  ASSERT_TRUE(order.ok());
  EXPECT_EQ(*order, (std::vector<std::string>{"N", "M", "x"}));
}

// With no dependencies at all, the whole order is just the names sorted descending: c, b, a.
TEST(GenerationOrderTest, UnrelatedInputsInDescendingNameOrder) {
  ProblemSchema schema;
  for (const char* name : {"a", "b", "c"}) schema.inputs.emplace(name, scalar());
  EXPECT_EQ(*generation_order(schema), (std::vector<std::string>{"c", "b", "a"}));
}

// One refused schema: label names the instantiated test, make builds a fresh schema for each run,
// and kind and message must match exactly.
struct CycleCase {
  const char* label;
  ProblemSchema (*make)();
  ErrorKind kind;
  const char* message;
};

class GenerationOrderErrorTest : public ::testing::TestWithParam<CycleCase> {};

// The message is compared character for character, including the cycle's node index text.
TEST_P(GenerationOrderErrorTest, Refuses) {
  auto order = generation_order(GetParam().make());
  ASSERT_FALSE(order.ok());
  EXPECT_EQ(order.error().kind, GetParam().kind);
  EXPECT_EQ(order.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerationOrderErrorTest,
    ::testing::Values(
        CycleCase{"TwoShapesUseEachOther",
                  [] {
                    // a's size needs b and b's size needs a, so neither can be generated first.
                    ProblemSchema s;
                    s.inputs.emplace("a", array({P("b")}));
                    s.inputs.emplace("b", array({P("a")}));
                    return s;
                  },
                  ErrorKind::ModelingError,
                  "Cyclic dependency found in placeholders: Cycle(NodeIndex(1))"},
        CycleCase{"ShapeUsesItsOwnPlaceholder",
                  [] {
                    ProblemSchema s;
                    s.inputs.emplace("a", scalar());
                    // b's second axis names b itself, a cycle of one node; a is an unrelated
                    // scalar.
                    s.inputs.emplace("b", array({std::nullopt, P("b")}));
                    return s;
                  },
                  ErrorKind::ModelingError,
                  "Cyclic dependency found in placeholders: Cycle(NodeIndex(1))"},
        CycleCase{"NoShapeBeforeCycles",
                  [] {
                    // a has a self-cycle and b has no shape, yet the expected error is b's missing
                    // shape, so the shape check runs before any cycle is reported.
                    ProblemSchema s;
                    s.inputs.emplace("a", array({P("a")}));
                    // A jagged type with dim 2 but no shape entries is what counts here as having
                    // no shape given.
                    PlaceholderType open;
                    open.kind = Kind::Jagged;
                    open.dim = 2;
                    s.inputs.emplace("b", open);
                    return s;
                  },
                  ErrorKind::ValueError, "Placeholder b: no shape is given!"}),
    [](const auto& info) { return std::string(info.param.label); });

// A size range paired with whether check_range accepts it.
struct SizeCheckCase {
  PySizeRange range;
  bool ok;
};

class SizeRangeCheckTest : public ::testing::TestWithParam<SizeCheckCase> {};

TEST_P(SizeRangeCheckTest, Checks) { EXPECT_EQ(check_range(GetParam().range).ok(), GetParam().ok); }

using SB = Bound<std::uint64_t>;
// Empty ranges pass only while the start is at most one past the last value: [3,3) and [5,4] pass,
// [6,4] and [5,3) fail; both ends excluded at the maximum also pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeRangeCheckTest,
    ::testing::Values(SizeCheckCase{{SB::included(3), SB::excluded(3)}, true},
                      SizeCheckCase{{SB::included(5), SB::included(4)}, true},
                      SizeCheckCase{{SB::included(6), SB::included(4)}, false},
                      SizeCheckCase{{SB::included(5), SB::excluded(3)}, false},
                      SizeCheckCase{{SB::excluded(kMax64), SB::excluded(kMax64)}, true},
                      SizeCheckCase{{SB::included(9), SB::included(kMax64)}, true},
                      SizeCheckCase{{SB::unbounded(), SB::excluded(0)}, true}));

// Floats print with a decimal point, as in 2.0, and very large or small values in exponent form,
// such as -2.5e20 and 1.5e-5.
TEST(RangeTextTest, DebugTexts) {
  EXPECT_EQ(debug_text(PySizeRange{SB::included(5), SB::excluded(3)}),
            "PySizeRange { start: Included(5), end: Excluded(3) }");
  using VB = Bound<double>;
  EXPECT_EQ(debug_text(PyValueRange{VB::included(2.0), VB::unbounded()}),
            "PyValueRange { start: Included(2.0), end: Unbounded }");
  EXPECT_EQ(debug_text(PyValueRange{VB::excluded(-2.5e20), VB::included(1.5e-5)}),
            "PyValueRange { start: Excluded(-2.5e20), end: Included(1.5e-5) }");
  // A NaN bound fails the check, and the message embeds the range's debug text with NaN in it.
  auto refused = check_range(PyValueRange{VB::included(std::nan("")), VB::included(1.0)});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Invalid range: PyValueRange { start: Included(NaN), end: Included(1.0) }");
}

// None of these ranges holds an integer: (3,4) has no whole number inside, nothing lies below 0,
// and nothing lies above the maximum.
TEST(SamplingTest, EmptyRangesAreValueErrors) {
  auto rng = Xoshiro256::from_seed(0);
  using VB = Bound<double>;
  for (const PySizeRange& r : {PySizeRange{SB::excluded(3), SB::excluded(4)},
                               PySizeRange{SB::unbounded(), SB::excluded(0)},
                               PySizeRange{SB::excluded(kMax64), SB::unbounded()}}) {
    auto drawn = sample_size_range(rng, r);
    ASSERT_FALSE(drawn.ok());
    EXPECT_EQ(drawn.error().kind, ErrorKind::ValueError);
    EXPECT_EQ(drawn.error().message, "cannot sample empty range");
  }
  // Only the refusal is checked for value ranges, not its kind or message.
  for (const PyValueRange& r :
       {PyValueRange{VB::included(1.0), VB::excluded(1.0)},
        PyValueRange{VB::excluded(1.0), VB::included(1.0)},
        PyValueRange{VB::unbounded(), VB::excluded(std::numeric_limits<double>::infinity())}}) {
    EXPECT_FALSE(sample_value_range(rng, r).ok());
  }
}

TEST(SamplingTest, SingleValuesAndNaN) {
  auto rng = Xoshiro256::from_seed(0);
  using VB = Bound<double>;
  // A closed range of a single value returns that value.
  EXPECT_EQ(*sample_value_range(rng, {VB::included(1.0), VB::included(1.0)}), 1.0);
  // A NaN end is not refused; the sample comes out as NaN.
  EXPECT_TRUE(std::isnan(*sample_value_range(rng, {VB::included(0.0), VB::included(std::nan(""))})));
  // An unbounded end stops at the maximum, so a range starting there can only yield the maximum.
  EXPECT_EQ(*sample_size_range(rng, {SB::included(kMax64), SB::unbounded()}), kMax64);
  // The generator carries on from the draws above; each of 100 draws from the default range lies
  // in 1..5.
  for (int i = 0; i < 100; ++i) {
    const std::uint64_t n = *sample_size_range(rng, default_size_range());
    EXPECT_TRUE(n >= 1 && n <= 5);
  }
}

// Seeding is deterministic: equal seeds give equal first eight outputs.
TEST(SamplingTest, SameSeedSameSequence) {
  auto a = Xoshiro256::from_seed(42);
  auto b = Xoshiro256::from_seed(42);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a.next(), b.next());
}

// -0.0 gives 0, and 2^64 itself is accepted and clamped to the maximum; negatives, fractions, NaN
// and values above 2^64 are modeling errors.
TEST(ShapeEntryTest, WholeNumbersUpTo2Pow64) {
  EXPECT_EQ(*shape_entry_to_size(-0.0), 0u);
  EXPECT_EQ(*shape_entry_to_size(18446744073709551616.0), kMax64);
  for (double bad : {-1.0, 2.5, std::nan(""), 3.6893488147419103e19}) {
    EXPECT_EQ(shape_entry_to_size(bad).error().kind, ErrorKind::ModelingError);
  }
  // The number in the message is printed without a decimal point.
  EXPECT_EQ(shape_entry_to_size(-1.0).error().message, "Expected an integer, but got -1");
}

}  // namespace
}  // namespace tarvolin
