/*
 * Tests the statistics parser end to end. The two stored tables must parse, hold a known number of
 * rows, contain selected rows with known counts, and keep one identity between counts on every
 * row. A parameterized suite checks the exact message, with its 1-based line and column, for each
 * kind of malformed text. A last test checks that a repeated name keeps the later record but the
 * earlier position.
 */
#include <gtest/gtest.h>

#include "dataset/src/statistics/statistics.h"

namespace tarvolin::dataset {
namespace {

using Counts = std::array<std::uint64_t, 6>;

TEST(Statistics, StoredTablesParse) {
  auto miplib = parse_miplib_statistics();
  auto qplib = parse_qplib_statistics();
  ASSERT_TRUE(miplib.ok()) << miplib.error().message;
  ASSERT_TRUE(qplib.ok()) << qplib.error().message;
  // Sizes count distinct names, since a repeated name replaces its record rather than adding one.
  EXPECT_EQ(miplib->size(), 240u);
  EXPECT_EQ(qplib->size(), 453u);
  // Each row pairs a table with a name and the six counts expected for it, in the table's field
  // order.
  const std::pair<const StatTable*, std::pair<const char*, Counts>> rows[] = {
      {&*miplib, {"tr12-30", {1080, 750, 360, 0, 720, 2508}}},
      {&*miplib, {"gen-ip054", {30, 27, 0, 30, 0, 532}}},
      {&*miplib, {"pg", {2700, 125, 100, 0, 2600, 5200}}},
      {&*miplib, {"unitcal_7", {25755, 48939, 2856, 0, 22899, 127595}}},
      {&*miplib, {"square47", {95030, 61591, 94987, 43, 0, 27329856}}},
      {&*qplib, {"QPLIB_0018", {50, 1, 0, 0, 50, 100}}},
      {&*qplib, {"QPLIB_9048", {202, 1, 0, 202, 0, 404}}},
      {&*qplib, {"QPLIB_9008", {1009306, 989604, 0, 0, 1009306, 9653690}}},
  };
  for (const auto& [table, row] : rows) {
    const Stat* stat = table->find(std::string(row.first));
    ASSERT_NE(stat, nullptr) << row.first;
    EXPECT_EQ(stat->counts, row.second) << row.first;
  }
  std::size_t without_constraints = 0;
  for (const StatTable* table : {&*miplib, &*qplib}) {
    for (const auto& [name, stat] : *table) {
      // counts[0] must equal counts[2] + counts[3] + counts[4]; for example, tr12-30 gives 360 + 0
      // + 720 = 1080.
      EXPECT_EQ(stat.counts[0], stat.counts[2] + stat.counts[3] + stat.counts[4]) << name;
      // The bool adds 0 or 1, so this counts qplib rows whose counts[1] is zero; miplib rows are
      // never counted.
      without_constraints += table == &*qplib && stat.counts[1] == 0;
    }
  }
  EXPECT_EQ(without_constraints, 26u);
  // entries() has a fixed order, with these two names at its ends.
  EXPECT_EQ(qplib->entries().front().first, "QPLIB_0018");
  EXPECT_EQ(qplib->entries().back().first, "QPLIB_9048");
}

struct BadText {
  const char* label;
  const char* text;
  const char* error;
};

class StatisticsError : public ::testing::TestWithParam<BadText> {};

TEST_P(StatisticsError, NamesTheFault) {
  // Every text is parsed against kQplibStatFields, so "rows" is an unknown field and "variables"
  // is the first one required.
  auto got = parse_statistics(GetParam().text, kQplibStatFields);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message, GetParam().error);
}

// A complete record whose counts keep the identity: 1 = 1 + 0 + 0. Character 14 is the value of
// "variables".
constexpr const char* kRecord =
    R"({"variables": 1, "constraints": 2, "binary": 1, "integer": 0, "continuous": 0, "non_zero": 3})";

INSTANTIATE_TEST_SUITE_P(
    Texts, StatisticsError,
    ::testing::Values(
        BadText{"NotAnObject", "[]", "expected `{` at line 1 column 1"},
        BadText{"Negative", "{\"a\": {\"variables\": -1}}", "expected a non-negative integer at line 1 column 21"},
        BadText{"TooLarge", "{\"a\": {\"variables\": 18446744073709551616}}",
                "number too large to fit in target type at line 1 column 41"},
        BadText{"UnknownField", "{\"a\": {\"rows\": 1}}", "unknown field `rows` at line 1 column 16"},
        BadText{"DuplicateField", "{\"a\": {\"binary\": 1, \"binary\": 1}}", "duplicate field `binary` at line 1 column 31"},
        BadText{"MissingField", "{\"a\": {}}", "missing field `variables` at line 1 column 9"},
        BadText{"Trailing", "{}\n x", "trailing characters at line 2 column 2"},
        BadText{"Cut", "{\"a\": ", "EOF while parsing at line 1 column 7"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Statistics, LaterRecordWins) {
  // Names "a", "b" and then "a" again; the second "a" has its variables value changed from 1 to 7
  // by replacing character 14.
  const std::string text = std::string("{\"a\": ") + kRecord + ", \"b\": " + kRecord +
                           ", \"a\": " + std::string(kRecord).replace(14, 1, "7") + "}";
  auto got = parse_statistics(text, kQplibStatFields);
  ASSERT_TRUE(got.ok()) << got.error().message;
  // The second "a" replaces the first, so only two names remain.
  ASSERT_EQ(got->size(), 2u);
  // "a" keeps the first position but holds the later record's count of 7.
  EXPECT_EQ(got->entries()[0].first, "a");
  EXPECT_EQ(got->entries()[0].second.counts[0], 7u);
}

}  // namespace
}  // namespace tarvolin::dataset
