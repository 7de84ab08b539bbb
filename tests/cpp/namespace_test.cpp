// The decision-variable and constraint namespaces.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interpreter/namespace/constraints.h"
#include "interpreter/namespace/decision_variables.h"
#include "model_fixtures.h"

namespace tarvolin {
namespace {

using testing::I;
using testing::P;
using Idx = std::vector<std::uint64_t>;

TEST(DecisionVarNamespace, RegistersRowMajorRanges) {
  Namespace ns;
  ASSERT_TRUE(ns.register_name("x", {2, 3}, DecisionVarKind::Binary).ok());
  ASSERT_TRUE(ns.register_name("y", {}, DecisionVarKind::Integer).ok());
  EXPECT_EQ(ns.last_id(), 7u);
  EXPECT_EQ(*ns.lookup_id("x", Idx{1, 2}), 5u);
  EXPECT_EQ(*ns.lookup_id("y", Idx{}), 6u);
  EXPECT_EQ(ns.lookup_id("x", Idx{2, 0}).error().message,
            "Subscript for decision variable 'x' out of range: Subscript([2, 0]) not in "
            "Shape([2, 3])");
  EXPECT_EQ(ns.lookup_id("x", Idx{}).error().message,
            "Subscript for decision variable 'x' out of range: Subscript([]) not in Shape([2, 3])");
  EXPECT_EQ(ns.lookup_id("y", Idx{0}).error().message,
            "Subscript for decision variable 'y' out of range: Subscript([0]) not in Shape([])");
  EXPECT_EQ(ns.lookup_id("z", Idx{}).error().message, "Unknown decision variable name 'z'");
  EXPECT_EQ(ns.register_name("x", {1}, DecisionVarKind::Binary).error().message,
            "Decision variable 'x' is already registered");
  EXPECT_EQ(ns.last_id(), 7u);

  // Id 4 in x is 4 / 3 = 1 and 4 % 3 = 1, hence subscripts {1, 1}; a binary variable reports
  // bounds 0 and 1.
  OmmxDecisionVariable v = *ns.decision_variable_by_id(4);
  EXPECT_EQ(v.name, "x");
  EXPECT_EQ(v.subscripts, (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(v.kind, 1);
  EXPECT_EQ(v.bound.lower, 0.0);
  EXPECT_EQ(v.bound.upper, 1.0);
  EXPECT_EQ(ns.decision_variable_by_id(7).error().message, "Unknown decision variable ID 7");
  // The integer y has no bound set, so its upper bound is infinite until set_bound stores one. The
  // debug text lists only the bound stored that way.
  EXPECT_TRUE(std::isinf(ns.decision_variable_by_id(6)->bound.upper));
  ns.set_bound(6, OmmxBound{0, 10});
  EXPECT_EQ(ns.decision_variable_by_name("y", Idx{})->bound.upper, 10.0);
  // One entry per id: 6 from x and 1 from y.
  EXPECT_EQ(collect_decision_variables(ns).size(), 7u);
  EXPECT_EQ(debug_text(ns),
            "Namespace { last_id: 7, id_ranges: {\"x\": IdRange { range: 0..6, kind: Binary, "
            "shape: [2, 3] }, \"y\": IdRange { range: 6..7, kind: Integer, shape: [] }}, bounds: "
            "{DecisionVarId(6): Bound { lower: 0.0, upper: 10.0 }} }");
}

// A zero-length axis takes no ids, and no subscript fits it. A shape of 2^63 takes ids 0 to 2^63 -
// 1, and id 12345 maps back to subscript {12345}. Another 2^63 ids would pass 2^64, and three axes
// of 2^31 multiply to 2^93; both are refused, and last_id stays at 2^63.
TEST(DecisionVarNamespace, EmptyAndHugeShapes) {
  Namespace ns;
  ASSERT_TRUE(ns.register_name("e", {0}, DecisionVarKind::Binary).ok());
  EXPECT_FALSE(ns.lookup_id("e", Idx{0}).ok());
  ASSERT_TRUE(ns.register_name("big", {std::uint64_t{1} << 63}, DecisionVarKind::Binary).ok());
  EXPECT_EQ(*ns.lookup_id("big", Idx{(std::uint64_t{1} << 63) - 1}), (std::uint64_t{1} << 63) - 1);
  EXPECT_EQ(ns.decision_variable_by_id(12345)->subscripts, (std::vector<std::int64_t>{12345}));
  EXPECT_EQ(ns.register_name("more", {std::uint64_t{1} << 63}, DecisionVarKind::Binary)
                .error()
                .message,
            "Decision variable 'more' of Shape([9223372036854775808]) does not fit the 64-bit id "
            "space");
  EXPECT_EQ(ns.register_name("wide", {1u << 31, 1u << 31, 1u << 31}, DecisionVarKind::Binary)
                .error()
                .message,
            "Decision variable 'wide' of Shape([2147483648, 2147483648, 2147483648]) does not fit "
            "the 64-bit id space");
  EXPECT_EQ(ns.last_id(), std::uint64_t{1} << 63);
}

// The range covers ids 10 to 15, with the end exclusive. Id 13 is offset 3 from the start: 3 / 3 =
// 1 and 3 % 3 = 0, giving {1, 0}. Ids 9 and 16 lie outside and give no subscript, and a scalar
// range yields the empty subscript.
TEST(IdRange, SubscriptOfInvertsRowMajorIds) {
  IdRange r{10, 16, DecisionVarKind::Binary, {2, 3}};
  EXPECT_EQ(*r.subscript_of(10), (Idx{0, 0}));
  EXPECT_EQ(*r.subscript_of(12), (Idx{0, 2}));
  EXPECT_EQ(*r.subscript_of(13), (Idx{1, 0}));
  EXPECT_EQ(*r.subscript_of(15), (Idx{1, 2}));
  EXPECT_FALSE(r.subscript_of(9));
  EXPECT_FALSE(r.subscript_of(16));
  EXPECT_EQ(*IdRange({3, 4, DecisionVarKind::Binary, {}}).subscript_of(3), Idx{});
  EXPECT_EQ(debug_text(r), "IdRange { range: 10..16, kind: Binary, shape: [2, 3] }");
}

// A constraint subscript made of scalar values only.
ConstraintSubscript S(std::vector<double> xs) {
  ConstraintSubscript s;
  for (double x : xs) s.push_back(InstanceDataValue::scalar(x));
  return s;
}

// The origin is a <= right. Changing right gives the same point a different definition, which is
// how these tests make conflicts.
ConstraintOrigin schema(std::int64_t right) {
  return ConstraintOrigin{ConstraintSchema{ConstraintSense::LessThanEqual, P("a"), I(right)}};
}

// One definition per point, all sharing the same schema.
std::vector<ConstraintDefinition> defs(std::vector<std::vector<double>> points,
                                       std::int64_t right) {
  std::vector<ConstraintDefinition> out;
  for (auto& p : points) out.emplace_back(S(p), schema(right));
  return out;
}

// Ids come from one counter across names: c takes 0 to 2 and d takes 3. Registering the same
// points with the same definition returns the old ids and takes no new ones. In the mixed call,
// point 2 keeps id 1 and the new point 4 gets id 4. Entries come back in registration order, and
// an empty call still makes the name known.
TEST(ConstraintNamespace, HandsOutAndReusesIds) {
  ConstraintNamespace ns;
  EXPECT_EQ(*ns.register_definitions("c", defs({{1}, {2}, {3}}, 1)), (Idx{0, 1, 2}));
  EXPECT_EQ(*ns.register_definitions("d", defs({{}}, 1)), (Idx{3}));
  EXPECT_EQ(ns.last_id(), 4u);
  EXPECT_EQ(*ns.register_definitions("c", defs({{1}, {2}, {3}}, 1)), (Idx{0, 1, 2}));
  EXPECT_EQ(ns.last_id(), 4u);
  EXPECT_EQ(*ns.register_definitions("c", defs({{2}, {4}}, 1)), (Idx{1, 4}));
  std::vector<ConstraintEntry> entries = *ns.entries("c");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].id, 4u);
  EXPECT_EQ(debug_text(entries[3].subscript), "ConstraintSubscript([Scalar(4.0)])");
  EXPECT_EQ(ns.entries("x").error().message, "Unknown constraint name 'x'");
  EXPECT_TRUE(ns.register_definitions("e", {})->empty());
  EXPECT_TRUE(ns.entries("e")->empty());
}

// Points known distinct are registered without lookups; later calls find
// them as if they had been looked up.
TEST(ConstraintNamespace, DistinctPointsAreFoundByLaterCalls) {
  ConstraintNamespace ns;
  // The third argument says the points are distinct, so a fresh name takes them without checking
  // for repeats.
  EXPECT_EQ(*ns.register_definitions("c", defs({{1}, {2}, {3}}, 1), true), (Idx{0, 1, 2}));
  EXPECT_EQ(*ns.register_definitions("d", defs({{1}}, 1), true), (Idx{3}));
  EXPECT_EQ(ns.table().at("c").get(S({2}))->id, 1u);
  EXPECT_FALSE(ns.table().at("c").get(S({4})).has_value());
  // A name with points takes the usual road even when told they are distinct.
  EXPECT_EQ(*ns.register_definitions("c", defs({{3}, {4}}, 1), true), (Idx{2, 4}));
  // A changed definition at a known point is still refused with the flag set, and the refusal
  // takes no id: point 5 then gets 5, leaving last_id at 6.
  EXPECT_FALSE(ns.register_definitions("c", defs({{2}}, 2), true).ok());
  EXPECT_EQ(*ns.register_definitions("c", defs({{5}}, 1)), (Idx{5}));
  EXPECT_EQ(ns.last_id(), 6u);
}

// The whole call is refused when any one point conflicts: point 1 was registered with right 1 and
// now comes with 2.
TEST(ConstraintNamespace, RefusesChangedDefinitionsAndSizes) {
  ConstraintNamespace ns;
  ASSERT_TRUE(ns.register_definitions("c", defs({{1}, {2}}, 1)).ok());
  Error conflict = ns.register_definitions("c", defs({{3}, {1}}, 2)).error();
  EXPECT_EQ(conflict.message.rfind("Constraint 'c' already has subscript ConstraintSubscript("
                                   "[Scalar(1.0)]) with conflicting definion!\n    old: UserInput("
                                   "ConstraintSchema { sense: LessThanEqual, left: ",
                                   0),
            0u);
  EXPECT_NE(conflict.message.find("\n    new: UserInput("), std::string::npos);
  EXPECT_EQ(ns.last_id(), 2u);
  // The refused call left nothing behind: point 3 is new on the next call.
  EXPECT_EQ(*ns.register_definitions("c", defs({{3}}, 1)), (Idx{2}));
  // The first registered point fixed the subscript length at 1. Within one call to a fresh name f,
  // the first point fixes it the same way.
  EXPECT_EQ(ns.register_definitions("c", defs({{1, 2}}, 1)).error().message,
            "Constraint 'c' has given different sizes of subscripts; expected 1, but got 2 "
            "(ConstraintSubscript([Scalar(1.0), Scalar(2.0)]))");
  EXPECT_EQ(ns.register_definitions("f", defs({{1}, {1, 2}}, 1)).error().message,
            "Constraint 'f' has given different sizes of subscripts; expected 1, but got 2 "
            "(ConstraintSubscript([Scalar(1.0), Scalar(2.0)]))");
}

// Points match with NaN equal to itself and -0.0 equal to 0.0, so the second call gets back ids 0
// and 1 and takes no new ids.
TEST(ConstraintNamespace, PointsCompareWithNanAndSignedZeroAlike) {
  ConstraintNamespace ns;
  EXPECT_EQ(*ns.register_definitions("c", defs({{NAN}, {0.0}}, 1)), (Idx{0, 1}));
  EXPECT_EQ(*ns.register_definitions("c", defs({{NAN}, {-0.0}}, 1)), (Idx{0, 1}));
}

// A point repeated in one call gets a single id, so the counter only reaches 2. The same point
// given twice with different definitions in one call is a conflict. That refused call leaves point
// 5 free, so it later takes id 2 with its new definition.
TEST(ConstraintNamespace, PointGivenTwiceInOneCallGetsOneId) {
  ConstraintNamespace ns;
  EXPECT_EQ(*ns.register_definitions("c", defs({{1}, {1}, {2}}, 1)), (Idx{0, 0, 1}));
  EXPECT_EQ(ns.last_id(), 2u);
  std::vector<ConstraintDefinition> mixed = defs({{5}}, 1);
  mixed.emplace_back(S({5}), schema(2));
  EXPECT_FALSE(ns.register_definitions("c", std::move(mixed)).ok());
  EXPECT_EQ(ns.last_id(), 2u);
  EXPECT_EQ(*ns.register_definitions("c", defs({{5}}, 2)), (Idx{2}));
}

// Derived origins compare by content. The same derivation reason reuses id 0, while a different
// reason for the same point conflicts, and the message prints both the old and the new origin.
TEST(ConstraintNamespace, DerivedOrigins) {
  ConstraintNamespace ns;
  std::vector<ConstraintDefinition> d;
  d.emplace_back(S({7, 3}), ConstraintOrigin{DerivationReason{DuplicatedOneHotVariables{3, 7}}});
  EXPECT_EQ(*ns.register_definitions("h", d), (Idx{0}));
  EXPECT_EQ(*ns.register_definitions("h", d), (Idx{0}));
  std::vector<ConstraintDefinition> other;
  other.emplace_back(S({7, 3}),
                     ConstraintOrigin{DerivationReason{DuplicatedSOS1Variables{3, {7, 8}}}});
  EXPECT_NE(ns.register_definitions("h", other).error().message.find(
                "old: Derived(DuplicatedOneHotVariables { dec_var_id: 3, constraint_id: 7 })\n"
                "    new: Derived(DuplicatedSOS1Variables { dec_var_id: 3, constraint_ids: "
                "[7, 8] })"),
            std::string::npos);
  EXPECT_EQ(infeasible_constraint_error("c", "why").message, "Infeasible constraint 'c': why");
}

// Points held as numbers and points holding arrays: ids, lookups, entries and
// conflicts agree with the values given.
TEST(ConstraintNamespace, PointsWithArraysAndNumbers) {
  const InstanceDataValue row = InstanceDataValue::array(DenseArray({2}, {1, 2}));
  // Each pass uses a fresh namespace. The second coordinate is either the scalar 0 or the array
  // row, so both kinds of point value go through the same checks.
  for (bool arrays : {false, true}) {
    ConstraintNamespace ns;
    std::vector<ConstraintDefinition> d;
    for (double k : {1.0, 2.0, 3.0}) {
      d.emplace_back(ConstraintSubscript{InstanceDataValue::scalar(k), arrays ? row : InstanceDataValue::scalar(0)},
                     schema(1));
    }
    // Registered once as distinct and then again normally, the points are found and keep ids 0 to
    // 2.
    EXPECT_EQ(*ns.register_definitions("c", d, true), (Idx{0, 1, 2}));
    EXPECT_EQ(*ns.register_definitions("c", d), (Idx{0, 1, 2}));
    std::vector<ConstraintEntry> entries = *ns.entries("c");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].subscript, d[2].first);
    EXPECT_EQ(entries[2].id, 2u);
    // more holds d[1] with a changed schema, d[0] unchanged, and a new point keyed 9. The changed
    // d[1] makes the whole call fail.
    std::vector<ConstraintDefinition> more = {d[1], d[0]};
    more.emplace_back(ConstraintSubscript{InstanceDataValue::scalar(9), row}, schema(1));
    more[0].second = schema(2);
    EXPECT_NE(ns.register_definitions("c", more).error().message.find("conflicting definion"), std::string::npos);
    // The conflict left nothing behind: the new point gets the next id.
    more.erase(more.begin());
    // Without d[1], d[0] reuses id 0 and the point keyed 9 takes 3.
    EXPECT_EQ(*ns.register_definitions("c", more), (Idx{0, 3}));
    EXPECT_EQ(ns.entries("c")->back().subscript, more.back().first);
  }
}

// Bounds are stored only for ids passed to set_bound, set here in any order and far apart. Setting
// id 3 twice keeps the later bound, so three remain, and sorted() lists them by ascending id.
TEST(DecisionVarNamespace, BoundsAcrossPages) {
  Namespace ns;
  ASSERT_TRUE(ns.register_name("x", {1000}, DecisionVarKind::Continuous).ok());
  ns.set_bound(999, OmmxBound{1, 2});
  ns.set_bound(3, OmmxBound{0, 5});
  ns.set_bound(17, OmmxBound{-1, 1});
  ns.set_bound(3, OmmxBound{0, 4});
  EXPECT_EQ(ns.bounds().size(), 3u);
  EXPECT_EQ(ns.bounds().find(4), nullptr);
  EXPECT_EQ(ns.bounds().find(16), nullptr);
  EXPECT_EQ(ns.bounds().find(3)->upper, 4.0);
  EXPECT_EQ(ns.decision_variable_by_id(17)->bound.lower, -1.0);
  const auto sorted = ns.bounds().sorted();
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].first, 3u);
  EXPECT_EQ(sorted[1].first, 17u);
  EXPECT_EQ(sorted[2].first, 999u);
  EXPECT_EQ(sorted[2].second.upper, 2.0);
}

}  // namespace
}  // namespace tarvolin
