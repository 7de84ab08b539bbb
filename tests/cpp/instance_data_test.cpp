// Instance-data values: access operations and their messages, JSON, exact
// conversions, jagged trees.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "interpreter/instance_data.h"
#include "jagged_array/nested_vec.h"

namespace tarvolin {
namespace {

using Idx = std::vector<std::uint64_t>;

// L and N build leaves and nodes of a NestedVec, so N({N({L(1), L(2)}), N({L(3)})}) is the tree
// [[1, 2], [3]].
NestedVec L(double x) { return NestedVec::leaf(x); }
NestedVec N(std::vector<NestedVec> c) { return NestedVec::node(std::move(c)); }

// A 2x3 dense array holding 0..5 in row-major order, so element [1, 2] sits at 1*3 + 2 = 5 and has
// value 5.
InstanceDataValue array23() {
  return InstanceDataValue::array(DenseArray({2, 3}, {0, 1, 2, 3, 4, 5}));
}
// The jagged tree [[1, 2], [3]] has rows of lengths 2 and 1. The dereference needs from_nested to
// succeed, which it does here because every leaf is at depth 2.
InstanceDataValue jagged_12_3() {
  return InstanceDataValue::jagged(*JaggedArray::from_nested(N({N({L(1), L(2)}), N({L(3)})})));
}

// Pulls out the message so that each expectation compares plain strings.
std::string message(const Error& e) { return e.message; }

// get needs a full index and gives a number, subscript takes any prefix and gives the sub-value,
// and len_at gives the length along an axis of the sub-value at a prefix.
TEST(InstanceData, DenseAccessMessages) {
  InstanceDataValue a = array23();
  EXPECT_EQ(*instance_data_get(a, Idx{1, 2}), 5.0);
  EXPECT_EQ(message(instance_data_get(a, Idx{1}).error()),
            "Index [1] is out of range for shape [2, 3]");
  EXPECT_EQ(debug_text(*instance_data_subscript(a, Idx{1})), "Array([3.0, 4.0, 5.0])");
  EXPECT_EQ(debug_text(*instance_data_subscript(a, Idx{1, 2})), "Scalar(5.0)");
  // The first index is checked against axis 0 of the whole shape, so row 2 fails against [2, 3].
  EXPECT_EQ(message(instance_data_subscript(a, Idx{2}).error()),
            "Index 2 is out of range for axis 0 of shape [2, 3]");
  // After index 0 the remaining shape is [3], and the axis in the message counts from there:
  // column 3 is reported as axis 0 of shape [3].
  EXPECT_EQ(message(instance_data_subscript(a, Idx{0, 3}).error()),
            "Index 3 is out of range for axis 0 of shape [3]");
  // An index longer than the shape's rank is reported as a dimension mismatch, not as an
  // out-of-range axis.
  EXPECT_EQ(message(instance_data_subscript(a, Idx{0, 0, 0}).error()),
            "Dimension mismatch: index [0, 0, 0] is out of range for shape [2, 3]");
  // With an empty prefix, axis 1 is the column count 3. With prefix [1], the row has only axis 0,
  // so axis 1 fails after it.
  EXPECT_EQ(*instance_data_len_at(a, Idx{}, 1), 3u);
  EXPECT_EQ(*instance_data_len_at(a, Idx{1}, 0), 3u);
  EXPECT_EQ(message(instance_data_len_at(a, Idx{0}, 1).error()), "axis 1 is out of range");
  // A row that does not exist has no length.
  EXPECT_EQ(message(instance_data_len_at(a, Idx{7}, 0).error()),
            "Index 7 is out of range for axis 0 of shape [2, 3]");
}

// On a jagged value the messages name the jagged array instead of a shape. len_at works only on
// axis 0: an empty prefix counts the 2 rows, [0] gives row 0's length 2, and the leaf at [0, 1]
// has no length.
TEST(InstanceData, JaggedAccessMessages) {
  InstanceDataValue j = jagged_12_3();
  EXPECT_EQ(*instance_data_get(j, Idx{1, 0}), 3.0);
  // Index [1] reaches a row, not a leaf, so get fails even though subscript accepts it.
  EXPECT_EQ(message(instance_data_get(j, Idx{1}).error()),
            "Index [1] is out of range for jagged array");
  EXPECT_EQ(debug_text(*instance_data_subscript(j, Idx{1})), "Array([3.0])");
  EXPECT_EQ(message(instance_data_subscript(j, Idx{2}).error()),
            "Index [2] is out of range for jagged array");
  EXPECT_EQ(*instance_data_len_at(j, Idx{0}, 0), 2u);
  EXPECT_EQ(*instance_data_len_at(j, Idx{}, 0), 2u);
  EXPECT_EQ(message(instance_data_len_at(j, Idx{0, 1}, 0).error()), "index [0, 1] is out of range");
  EXPECT_EQ(message(instance_data_len_at(j, Idx{}, 1).error()),
            "JaggedArray only supports axis 0, but got 1");
}

TEST(InstanceData, RectangularJaggedPartReadsAsArray) {
  // [[[1, 2], [3, 4]], [[5]]]: row 0 is rectangular, so it reads as a dense array.
  InstanceDataValue j = InstanceDataValue::jagged(*JaggedArray::from_nested(
      N({N({N({L(1), L(2)}), N({L(3), L(4)})}), N({N({L(5)})})})));
  // Viewing row 0 through view_subscript turns its rectangular part into a 2x2 dense view, so
  // errors use the shape wording and axis 1 is allowed.
  ValueView row = *view_subscript(view_of(j), Idx{0});
  EXPECT_EQ(message(view_get(row, Idx{2, 0}).error()),
            "Index [2, 0] is out of range for shape [2, 2]");
  EXPECT_EQ(*view_len_at(row, Idx{}, 1), 2u);
  EXPECT_EQ(debug_text(to_value(row)), "Array([[1.0, 2.0], [3.0, 4.0]])");
  // The stored value itself stays jagged even where it is rectangular.
  InstanceDataValue square =
      InstanceDataValue::jagged(*JaggedArray::from_nested(N({N({L(1), L(2)}), N({L(3), L(4)})})));
  // A stored jagged value keeps the jagged wording even when all its rows have equal length.
  EXPECT_EQ(message(instance_data_get(square, Idx{2, 0}).error()),
            "Index [2, 0] is out of range for jagged array");
}

// A scalar refuses any subscript and len_at. When iterated, it acts as a range bound: 3.7 gives
// three items, the last being 2.0.
TEST(InstanceData, ScalarAccess) {
  InstanceDataValue s = InstanceDataValue::scalar(3.7);
  EXPECT_EQ(*instance_data_get(s, Idx{}), 3.7);
  EXPECT_EQ(message(instance_data_get(s, Idx{0}).error()), "Try to subscript scalar placeholder");
  EXPECT_EQ(message(instance_data_subscript(s, Idx{}).error()),
            "Try to subscript scalar placeholder");
  EXPECT_EQ(message(instance_data_len_at(s, Idx{}, 0).error()),
            "len_at of scalar placeholder is not allowed");
  std::vector<InstanceDataValue> items = *instance_data_iter(s);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(debug_text(items[2]), "Scalar(2.0)");
  // A negative or NaN bound gives no items. A bound above 2^53 is refused, because larger doubles
  // no longer step by one.
  EXPECT_TRUE(instance_data_iter(InstanceDataValue::scalar(-1))->empty());
  EXPECT_TRUE(instance_data_iter(InstanceDataValue::scalar(NAN))->empty());
  EXPECT_EQ(message(instance_data_iter(InstanceDataValue::scalar(1e30)).error()),
            "Range bound 1000000000000000000000000000000 exceeds 2^53 and cannot be enumerated");
}

// In JSON, integral doubles are written without a decimal point: -2^63 as its digits, 2^63 (past
// int64) in exponent form. -0.0 is written as 0, NaN and infinities as null, and a 0-d array as
// its single value.
TEST(InstanceData, Json) {
  struct Case {
    InstanceDataValue value;
    std::string json;
  };
  const Case cases[] = {
      {InstanceDataValue::scalar(1e20), "1e20"},
      {InstanceDataValue::scalar(9223372036854775808.0), "9.223372036854776e18"},
      {InstanceDataValue::scalar(-9223372036854775808.0), "-9223372036854775808"},
      {InstanceDataValue::scalar(0.5), "0.5"},
      {InstanceDataValue::scalar(-0.0), "0"},
      {InstanceDataValue::scalar(NAN), "null"},
      {InstanceDataValue::scalar(-INFINITY), "null"},
      {InstanceDataValue::array(DenseArray({2, 2}, {1.0, 2.5, 3.0, 4.0})), "[[1,2.5],[3,4]]"},
      {InstanceDataValue::array(DenseArray({}, {7.0})), "7"},
      {jagged_12_3(), "[[1,2],[3]]"},
  };
  for (const Case& c : cases) {
    // Each case writes into a fresh string, so no output leaks into the next comparison.
    std::string out;
    instance_data_write_json(c.value, out);
    EXPECT_EQ(out, c.json);
  }
}

// 2^53 = 9007199254740992 converts exactly, but 2^53 + 1 has no double and is a ModelingError.
// INT64_MIN = -2^63 is exact.
TEST(InstanceData, ExactConversions) {
  EXPECT_EQ(*int_to_float_exact(9007199254740992), 9007199254740992.0);
  EXPECT_EQ(int_to_float_exact(9007199254740993).error().message,
            "Integer value '9007199254740993' cannot be represented as a 64-bit floating point "
            "number");
  EXPECT_EQ(int_to_float_exact(9007199254740993).error().kind, ErrorKind::ModelingError);
  // 2^63 - 1 rounds to 2^63, which is not an int64.
  EXPECT_FALSE(int_to_float_exact(INT64_MAX).ok());
  EXPECT_EQ(*int_to_float_exact(INT64_MIN), -9223372036854775808.0);
  // For float_to_unsigned_exact, -0.0 gives 0 and 2^64 gives UINT64_MAX. Fractions, negatives and
  // NaN are rejected.
  EXPECT_EQ(*float_to_unsigned_exact(3.0), 3u);
  EXPECT_EQ(*float_to_unsigned_exact(-0.0), 0u);
  EXPECT_EQ(*float_to_unsigned_exact(18446744073709551616.0), UINT64_MAX);
  EXPECT_EQ(float_to_unsigned_exact(3.5).error().message,
            "Floating point value '3.5' cannot be represented as a pointer-sized integer");
  EXPECT_EQ(float_to_unsigned_exact(-1.0).error().message,
            "Floating point value '-1' cannot be represented as a pointer-sized integer");
  EXPECT_FALSE(float_to_unsigned_exact(NAN).ok());
  // subscript_index truncates (1.9 gives 1), saturates huge values at UINT64_MAX, and rejects
  // negatives and NaN.
  EXPECT_EQ(*subscript_index(1.9), 1u);
  EXPECT_EQ(*subscript_index(1e30), UINT64_MAX);
  EXPECT_EQ(subscript_index(-0.5).error().message, "Subscript must be non-negative");
  EXPECT_FALSE(subscript_index(NAN).ok());
}

// Value equality and hashing match NaNs of either sign and both zeros, but the kind of value
// counts: scalar 1 differs from a 0-d array holding 1, and a jagged value differs from a dense
// one.
TEST(InstanceData, EqualityAndHashTreatNanAndZeroAlike) {
  InstanceDataValue nan1 = InstanceDataValue::scalar(NAN);
  InstanceDataValue nan2 = InstanceDataValue::scalar(-NAN);
  EXPECT_TRUE(nan1 == nan2);
  EXPECT_EQ(hash_value(nan1), hash_value(nan2));
  EXPECT_TRUE(InstanceDataValue::scalar(0.0) == InstanceDataValue::scalar(-0.0));
  EXPECT_EQ(hash_value(InstanceDataValue::scalar(0.0)),
            hash_value(InstanceDataValue::scalar(-0.0)));
  EXPECT_FALSE(InstanceDataValue::scalar(1.0) == InstanceDataValue::array(DenseArray({}, {1.0})));
  EXPECT_FALSE(jagged_12_3() == InstanceDataValue::array(DenseArray({2}, {1.0, 2.0})));
}

// A leaf has depth 0 and each node adds one, so an empty node has depth 1. Depth is nullopt when
// leaves sit at different depths. Dense means a rectangular tree with leaves, so empty rows and
// ragged rows are not dense.
TEST(NestedVec, DepthAndDenseShape) {
  struct Case {
    NestedVec tree;
    std::optional<std::uint64_t> depth;
    bool dense;
  };
  const Case cases[] = {
      {L(5), 0, true},
      {N({}), 1, false},
      {N({N({}), N({})}), 2, false},
      {N({N({L(1), L(2)}), N({})}), 2, false},
      {N({N({}), N({N({})})}), 3, false},
      {N({N({N({L(1)})}), N({})}), 3, false},
      {N({N({L(1), L(2)}), N({L(3), L(4)})}), 2, true},
      {N({N({L(1), L(2)}), N({L(3)})}), 2, false},
      {N({L(1), N({L(2)})}), std::nullopt, false},
      {N({N({N({L(1)})}), N({L(2)})}), std::nullopt, false},
      {N({N({L(1)}), L(2)}), std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nested_depth(c.tree), c.depth) << debug_text(c.tree);
    EXPECT_EQ(nested_to_dense_array(c.tree).has_value(), c.dense) << debug_text(c.tree);
  }
  // from_nested rejects a tree of mixed depth with the same failure that nested_depth signals by
  // nullopt.
  EXPECT_EQ(JaggedArray::from_nested(N({L(1), N({L(2)})})).error().message,
            "Depth cannot determined in JaggedArray");
}

TEST(NestedVec, EqualitiesAndText) {
  // eq follows IEEE comparison (NaN unequal, 0 equal to -0), eq_total treats NaN as equal to
  // itself, and hash agrees with eq on signed zeros. A node never equals a leaf.
  EXPECT_FALSE(NestedVec::eq(L(NAN), L(NAN)));
  EXPECT_TRUE(NestedVec::eq_total(L(NAN), L(NAN)));
  EXPECT_TRUE(NestedVec::eq(L(0.0), L(-0.0)));
  EXPECT_EQ(NestedVec::hash(L(0.0)), NestedVec::hash(L(-0.0)));
  EXPECT_FALSE(NestedVec::eq(N({L(1)}), L(1)));
  EXPECT_EQ(debug_text(*JaggedArray::from_nested(N({N({L(1), L(2)}), N({L(3)})}))),
            "JaggedArray { data: Node([Node([Leaf(1.0), Leaf(2.0)]), Node([Leaf(3.0)])]), "
            "dim: 2 }");
}

}  // namespace
}  // namespace tarvolin
