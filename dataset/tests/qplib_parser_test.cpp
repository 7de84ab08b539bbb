/*
 * Runs read_qplib_file on QPLIB text written to a temporary file and checks the QplibInstance it
 * fills: header fields, sparse maps keyed by 0-based indices, defaults, constraint sides, bounds
 * and variable types. Most error cases change one line of kMixedFile through mixed_with or cut it
 * short with mixed_until, so the line numbers in the expected messages follow that file's 1-based
 * line order. Errors come back as a Result with a ValueError and a message ending in the line
 * number, while the interrupt callback's own error is passed through unchanged. Further cases
 * cover the declared-size budget against file length, the line length cap and apply_infinity.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "dataset/src/qplib_format/parser.h"
#include "dataset/tests/qplib_fixtures.h"

namespace tarvolin::dataset {
namespace {

using testing::kMixedFile;
using testing::lines;
using testing::parse_text;

constexpr double kInf = std::numeric_limits<double>::infinity();
using T = QplibVariableType;

// Same pattern as build_ok: the parse error is recorded as a failure and an empty instance is
// returned so the remaining checks still run.
QplibInstance parse_ok(const std::string& text) {
  Result<QplibInstance> q = parse_text(text);
  if (!q.ok()) ADD_FAILURE() << q.error().message;
  return q.ok() ? std::move(q).value() : QplibInstance{};
}

TEST(QplibReader, ReadsEverySection) {
  // File indices are 1-based and stored 0-based: the quadratic line "3 2 2.5" becomes key {2,1},
  // the linear entry "2 -2" becomes key 1, and the constraint line "1 3 3 2" puts {2,2} with value
  // 2 into constraint 0.
  QplibInstance q = parse_ok(lines(kMixedFile));
  EXPECT_EQ(q.name, "small");
  EXPECT_EQ(q.problem_type.objective, QplibObjectiveKind::Q);
  EXPECT_EQ(q.problem_type.variables, QplibVariableKind::M);
  EXPECT_EQ(q.problem_type.constraints, QplibConstraintKind::Q);
  EXPECT_EQ(q.sense, QplibSense::Maximize);
  EXPECT_EQ(q.num_vars, 3u);
  EXPECT_EQ(q.num_constraints, 2u);
  EXPECT_EQ(q.objective_quadratic, (QplibQuadraticMap{{{0, 0}, 4}, {{1, 0}, -1}, {{2, 1}, 2.5}}));
  EXPECT_EQ(q.objective_linear_default, 1.5);
  EXPECT_EQ(q.objective_linear, (QplibSparseMap{{1, -2}}));
  EXPECT_EQ(q.objective_constant, 7);
  EXPECT_EQ(q.constraint_quadratic, (std::vector<QplibQuadraticMap>{{{{2, 2}, 2}}, {}}));
  EXPECT_EQ(q.constraint_linear, (std::vector<QplibSparseMap>{{{0, 1}}, {{1, -1}, {2, 5}}}));
  EXPECT_EQ(q.infinity, 1e30);
  EXPECT_EQ(q.constraint_lower_indices, std::vector<std::uint64_t>{1});
  EXPECT_EQ(q.constraint_lower_values, std::vector<double>{-4});
  EXPECT_EQ(q.constraint_upper_indices, std::vector<std::uint64_t>{1});
  EXPECT_EQ(q.constraint_upper_values, std::vector<double>{10});
  // Bounds start from the defaults 0 and 1, and the file overrides the third variable's two
  // bounds; -1e30 is kept as written, not turned into an infinity.
  EXPECT_EQ(q.var_lower, (std::vector<double>{0, 0, -1e30}));
  EXPECT_EQ(q.var_upper, (std::vector<double>{1, 1, 5}));
  // The type lines "1 1" and "2 2" give the first two variables non-default codes, and with bounds
  // 0 and 1 both come out Binary; the third keeps the default type 0 and is Continuous.
  EXPECT_EQ(q.var_types, (std::vector<T>{T::Binary, T::Binary, T::Continuous}));
  EXPECT_EQ(q.default_starting_x, 0.5);
  EXPECT_EQ(q.starting_x, (QplibSparseMap{{0, 0.25}}));
  EXPECT_EQ(q.starting_y, (QplibSparseMap{{1, 3}}));
  EXPECT_TRUE(q.starting_z.empty());
  // Only the first token after the index is kept, so "3 third var" names variable 2 "third".
  EXPECT_EQ(q.var_names, (QplibNameMap{{0, "first"}, {2, "third"}}));
  EXPECT_EQ(q.constr_names, (QplibNameMap{{1, "c2"}}));
}

TEST(QplibReader, ProblemTypeLettersIgnoreCaseAndExtraCharacters) {
  // The first three letters set the kinds in any case, and anything after them is ignored.
  for (const char* token : {"qmq", "QMQX"}) {
    std::vector<std::string> file = kMixedFile;
    file[2] = token;
    QplibInstance q = parse_ok(lines(file));
    EXPECT_EQ(q.problem_type.constraints, QplibConstraintKind::Q) << token;
  }
}

TEST(QplibReader, SenseIgnoresCase) {
  std::vector<std::string> file = kMixedFile;
  // The sense word must be whole but may be in any case; the shortened "max" is refused among the
  // error cases.
  file[3] = "Minimize";
  EXPECT_EQ(parse_ok(lines(file)).sense, QplibSense::Minimize);
  file[3] = "MAXIMIZE";
  EXPECT_EQ(parse_ok(lines(file)).sense, QplibSense::Maximize);
}

// Linear objective, binary variables, no constraints: no count, side, bound,
// type or y lines; the file may stop before the constraint names.
const std::vector<std::string> kBinaryUnconstrained = {
    "bin", "LBN", "minimize", "2", "0", "0", "0", "1e20", "0", "0", "0", "0", "0", "0"};

TEST(QplibReader, FileWithoutConstraintsMayEndAfterTheVariableNames) {
  QplibInstance q = parse_ok(lines(kBinaryUnconstrained));
  EXPECT_EQ(q.num_constraints, 0u);
  EXPECT_TRUE(q.constraint_linear.empty());
  EXPECT_TRUE(q.constraint_quadratic.empty());
  EXPECT_EQ(q.var_lower, (std::vector<double>{0, 0}));
  EXPECT_EQ(q.var_upper, (std::vector<double>{1, 1}));
  EXPECT_EQ(q.var_types, (std::vector<T>{T::Binary, T::Binary}));
  EXPECT_EQ(q.default_starting_y, 0.0);
  std::vector<std::string> with_names = kBinaryUnconstrained;
  with_names.push_back("0");
  EXPECT_TRUE(parse_ok(lines(with_names)).constr_names.empty());
}

TEST(QplibReader, LinearConstraintsHaveNoQuadraticMaps) {
  // With constraint kind L no constraint quadratic count is read: the count after the objective is
  // for linear terms, and "1 2 3" puts 3 on variable 1 of constraint 0.
  QplibInstance q = parse_ok(lines({"lin", "LCL", "minimize", "2", "2", "0", "0", "0", "1",
                                    "1 2 3", "1e30", "0", "0", "1e30", "0", "0", "0", "1e30",
                                    "0", "0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_TRUE(q.constraint_quadratic.empty());
  EXPECT_EQ(q.constraint_linear, (std::vector<QplibSparseMap>{{{1, 3}}, {}}));
  // Lower sides 0 kept, upper sides at the infinity dropped.
  EXPECT_EQ(q.constraint_lower_indices, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_TRUE(q.constraint_upper_indices.empty());
  EXPECT_EQ(q.var_types, (std::vector<T>{T::Continuous, T::Continuous}));
}

struct IntegerCase {
  double lower, upper;
  T type;
};

class QplibIntegerBounds : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(QplibIntegerBounds, OnlyZeroOneIntegersBecomeBinary) {
  const IntegerCase& c = GetParam();
  // std::to_string writes six decimals, such as "-1.000000", so the bounds are read as float
  // literals; only an integer variable with bounds exactly 0 and 1 becomes Binary.
  auto text = lines({"int", "LIN", "minimize", "1", "0", "0", "0", "1e20", std::to_string(c.lower),
                     "0", std::to_string(c.upper), "0", "0", "0", "0", "0", "0", "0"});
  EXPECT_EQ(parse_ok(text).var_types, std::vector<T>{c.type});
}

INSTANTIATE_TEST_SUITE_P(Cases, QplibIntegerBounds,
                         ::testing::Values(IntegerCase{0, 1, T::Binary},
                                           IntegerCase{1, 1, T::Integer},
                                           IntegerCase{0, 0, T::Integer},
                                           IntegerCase{0, 2, T::Integer},
                                           IntegerCase{-1, 1, T::Integer}));

TEST(QplibReader, SidesAtOrBeyondTheInfinityAreDropped) {
  // The lower sides -1e30 and -5e30 of constraints 0 and 2 reach minus infinity, and constraint
  // 1's 2e30 exceeds infinity in size, so all three are dropped. Only constraint 3 keeps the
  // default 0, and the default upper side of 1e30 drops every upper side.
  QplibInstance q = parse_ok(lines({"s", "LCL", "minimize", "1", "4", "0", "0", "0", "1",
                                    "1 1 1", "1e30", "0", "3", "1 -1e30", "2 2e30", "3 -5e30",
                                    "1e30", "0", "0", "0", "1e30", "0", "0", "0", "0", "0", "0",
                                    "0", "0", "0"}));
  EXPECT_EQ(q.constraint_lower_indices, std::vector<std::uint64_t>{3});
  EXPECT_EQ(q.constraint_lower_values, std::vector<double>{0});
  EXPECT_TRUE(q.constraint_upper_indices.empty());
}

TEST(QplibReader, ApplyInfinityKeepsTheSignOfTheBound) {
  QplibInstance q;
  // A bound whose size reaches the infinity becomes an infinity of its own sign, even a lower
  // bound of 1e21 or an upper bound of -2e20; -5 and 5 pass unchanged.
  q.infinity = 1e20;
  q.var_lower = {-1e20, 1e21, -5};
  q.var_upper = {1e20, -2e20, 5};
  apply_infinity(q);
  EXPECT_EQ(q.var_lower, (std::vector<double>{-kInf, kInf, -5}));
  EXPECT_EQ(q.var_upper, (std::vector<double>{kInf, -kInf, 5}));
}

TEST(QplibReader, NegativeDenseCountReadsNothingAndPlusCountIsACount) {
  // "+2" and "+1" are read as counts, while the bound counts -7 and -3 read no lines, so both
  // variables keep the defaults -1 and 3.
  QplibInstance q = parse_ok(lines({"n", "LCN", "minimize", "+2", "0", "+1", "1 4", "0", "1e20",
                                    "-1", "-7", "3", "-3", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(q.objective_linear, (QplibSparseMap{{0, 4}}));
  EXPECT_EQ(q.var_lower, (std::vector<double>{-1, -1}));
  EXPECT_EQ(q.var_upper, (std::vector<double>{3, 3}));
}

TEST(QplibReader, RepeatedKeysKeepTheLastValueAndMirroredPairsAreTwoKeys) {
  // Key {0,1} is written twice and keeps 3, its last value; {1,0} is a separate key and is not
  // merged with its mirror.
  QplibInstance q = parse_ok(lines({"r", "QCN", "minimize", "2", "3", "1 2 1", "2 1 2", "1 2 3",
                                    "0", "0", "0", "1e20", "0", "0", "0", "0", "0", "0", "0",
                                    "0", "0"}));
  EXPECT_EQ(q.objective_quadratic, (QplibQuadraticMap{{{0, 1}, 3}, {{1, 0}, 2}}));
}

struct ErrorCase {
  std::string text;
  std::string message;
};

class QplibErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(QplibErrors, NamesTheLine) {
  Result<QplibInstance> q = parse_text(GetParam().text);
  ASSERT_FALSE(q.ok());
  EXPECT_EQ(q.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(q.error().message, GetParam().message);
}

// Copy of kMixedFile with the line at a 0-based index replaced; errors on that line name it as
// index + 1.
std::string mixed_with(std::size_t index, const std::string& line) {
  std::vector<std::string> file = kMixedFile;
  file[index] = line;
  return lines(file);
}

// Only the first count lines of kMixedFile, so a read that needs one more line stops with an end
// of file at line count.
std::string mixed_until(std::size_t count) {
  return lines(std::vector<std::string>(kMixedFile.begin(), kMixedFile.begin() + count));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QplibErrors,
    ::testing::Values(
        ErrorCase{"", "Unexpected end of file at line 0"},
        ErrorCase{"\n! only a comment\n", "Unexpected end of file at line 2"},
        ErrorCase{mixed_until(12), "Unexpected end of file at line 12"},
        ErrorCase{mixed_until(48), "Unexpected end of file at line 48"},
        ErrorCase{mixed_until(4) + "3\n\xff\n", "Unexpected end of file at line 5"},
        ErrorCase{mixed_with(2, "QX"), "Invalid problem type: QX (at line 3)"},
        ErrorCase{mixed_with(2, "QXQ"), "Invalid problem type: QXQ (at line 3)"},
        ErrorCase{mixed_with(3, "max"), "Invalid OBJSENSE: max (at line 4)"},
        ErrorCase{mixed_with(6, "-3"), "invalid digit found in string (at line 7)"},
        ErrorCase{mixed_with(6, "18446744073709551616"),
                  "number too large to fit in target type (at line 7)"},
        ErrorCase{mixed_with(4, "10000001"),
                  "Number of variables 10000001 exceeds the limit of 10000000 (at line 5)"},
        ErrorCase{mixed_with(15, "-2147483649"),
                  "number too small to fit in target type (at line 16)"},
        ErrorCase{mixed_with(15, "2147483648"),
                  "number too large to fit in target type (at line 16)"},
        ErrorCase{mixed_with(15, ""), "Line 18 did not match expected formatting"},
        ErrorCase{mixed_with(7, "1 1"), "Line 8 did not match expected formatting"},
        ErrorCase{mixed_with(7, "1 1 # 4.0"), "Line 8 did not match expected formatting"},
        ErrorCase{mixed_with(7, "1 1 4,0"), "invalid float literal (at line 8)"},
        ErrorCase{mixed_with(7, "1 x 4"), "invalid digit found in string (at line 8)"},
        ErrorCase{mixed_with(11, "1.5.0"), "invalid float literal (at line 12)"},
        ErrorCase{mixed_with(7, "0 1 4"), "Index 0 out of range 1..3 (at line 8)"},
        ErrorCase{mixed_with(7, "1 4 4"), "Index 4 out of range 1..3 (at line 8)"},
        ErrorCase{mixed_with(13, "4 -2"), "Index 4 out of range 1..3 (at line 14)"},
        ErrorCase{mixed_with(16, "  3 3 3 2"), "Index 3 out of range 1..2 (at line 17)"},
        ErrorCase{mixed_with(20, "2 4 5"), "Index 4 out of range 1..3 (at line 21)"},
        ErrorCase{mixed_with(24, "3 -4"), "Index 3 out of range 1..2 (at line 25)"},
        ErrorCase{mixed_with(30, "4 -1e30"), "Index 4 out of range 1..3 (at line 31)"},
        ErrorCase{mixed_with(43, "3 3"), "Index 3 out of range 1..2 (at line 44)"},
        ErrorCase{mixed_with(48, "0 third"), "Index 0 out of range 1..3 (at line 49)"},
        ErrorCase{mixed_with(50, "3 c3"), "Index 3 out of range 1..2 (at line 51)"},
        ErrorCase{mixed_with(34, "3 # default type"),
                  "Invalid variable type: 3 (at line 35)"},
        ErrorCase{mixed_with(37, "2 00"), "Invalid variable type: 00 (at line 38)"},
        ErrorCase{mixed_with(37, "2 +1"), "Invalid variable type: +1 (at line 38)"}));

// A complete file of kind L?L (or L?N without constraints) with no entries:
// every array has its default.
std::string empty_instance(const std::string& n, const std::string& m, std::size_t padding = 0) {
  // With no m the kind is LCN, and the constraint count, constraint term count, side lines and y
  // lines are left out; the bounds default to -2 and 3 with no entries.
  std::vector<std::string> file = {"big", m.empty() ? "LCN" : "LCL", "minimize", n};
  if (!m.empty()) file.push_back(m);
  for (const char* line : {"0", "0", "0"}) file.push_back(line);  // objective
  if (!m.empty()) file.push_back("0");                          // constraint terms
  file.push_back("1e30");
  if (!m.empty()) file.insert(file.end(), {"-1e30", "0", "1e30", "0"});
  file.insert(file.end(), {"-2", "0", "3", "0", "0", "0"});  // bounds, x
  if (!m.empty()) file.insert(file.end(), {"0", "0"});       // y
  file.insert(file.end(), {"0", "0", "0", "0"});             // z, names
  return lines(file) + std::string(padding, '\n');
}

TEST(QplibReader, DeclaredSizesMustBePaidForByTheFile) {
  struct Case {
    const char* n;
    const char* m;
    std::size_t padding;  // blank lines after the last section
    bool accepted;
  };
  // Up to 2^18 declared elements come free, a constraint counting as 8; each
  // further element takes 4 bytes of file (these files are 45 to 60 bytes).
  for (const Case& c : {Case{"262144", "", 0, true}, Case{"262244", "", 0, false},
                        Case{"262244", "", 400, true}, Case{"10000000", "", 0, false},
                        Case{"1", "32768", 0, true}, Case{"1", "32780", 0, false},
                        Case{"1", "32780", 400, true}, Case{"10000000", "10000000", 0, false}}) {
    // 262144 variables are exactly 2^18 and pass. 262244 variables are 100 over and need 400
    // bytes, which the 400 blank lines of padding supply. 32768 constraints count as 262144 and
    // pass with one variable on the file's own bytes. 32780 constraints count as 262240, which
    // with the variable is 97 over and needs 388 bytes.
    std::string text = empty_instance(c.n, c.m, c.padding);
    Result<QplibInstance> q = parse_text(text);
    SCOPED_TRACE(std::string(c.n) + " " + c.m);
    if (c.accepted) {
      ASSERT_TRUE(q.ok()) << q.error().message;
      const std::uint64_t n = std::stoull(c.n);
      EXPECT_EQ(q->var_lower, std::vector<double>(n, -2));
      EXPECT_EQ(q->var_upper, std::vector<double>(n, 3));
      EXPECT_EQ(q->var_types, std::vector<T>(n, T::Continuous));
      if (*c.m != '\0') {
        EXPECT_EQ(q->constraint_linear.size(), std::stoull(c.m));
        EXPECT_TRUE(q->constraint_lower_indices.empty() && q->constraint_upper_indices.empty());
      }
    } else {
      ASSERT_FALSE(q.ok());
      EXPECT_EQ(q.error().kind, ErrorKind::ValueError);
      // The message gives the declared counts as written and the size of the whole text in bytes,
      // padding included.
      EXPECT_EQ(q.error().message, std::string("The file declares ") + c.n + " variables and " +
                                       (*c.m ? c.m : "0") + " constraints, too many for its " +
                                       std::to_string(text.size()) + " bytes");
    }
  }
}

TEST(QplibReader, LineLengthCap) {
  std::string text = lines(kMixedFile);
  // at is the start of the name line. at_cap pads "small" with spaces to exactly 1048576 bytes and
  // keeps the rest of the file, and that text still reads.
  std::size_t at = text.find("\nsmall\n") + 1;
  Result<QplibInstance> at_cap =
      parse_text(text.substr(0, at) + "small" + std::string((1 << 20) - 5, ' ') + text.substr(at + 5));
  EXPECT_TRUE(at_cap.ok());
  for (std::size_t extra : {std::size_t{1}, std::size_t{40} << 20}) {
    Result<QplibInstance> q = parse_text(text.substr(0, at) + "small" +
                                         std::string((1 << 20) - 5 + extra, ' ') + "\n");
    ASSERT_FALSE(q.ok());
    EXPECT_EQ(q.error().message, "Line is longer than 1048576 bytes (at line 2)");
  }
}

TEST(QplibReader, MissingFileIsTheOperatingSystemText) {
  Result<QplibInstance> q = read_qplib_file("/nonexistent/p.qplib");
  ASSERT_FALSE(q.ok());
  // The message is the operating system's text for the failed open, with no line number.
  EXPECT_EQ(q.error().message, "No such file or directory");
}

// Interrupt check that always refuses; read_qplib_file returns this Status error instead of an
// error of its own.
Status refuse() { return Error::runtime("stopped"); }

TEST(QplibReader, InterruptCheckEndsALongReadWithItsOwnError) {
  testing::TempDir dir;
  // 10000 leading blank lines make the read long enough for the check to run before the instance
  // is complete.
  testing::write_file(dir.file("long.qplib"), std::string(10000, '\n') + lines(kMixedFile));
  Result<QplibInstance> q = read_qplib_file(dir.file("long.qplib"), &refuse);
  ASSERT_FALSE(q.ok());
  EXPECT_EQ(q.error().kind, ErrorKind::RuntimeError);
  EXPECT_EQ(q.error().message, "stopped");
}

TEST(QplibReader, ReadsThePublishedInstance) {
  Result<QplibInstance> q = read_qplib_file("/work/shared/data/instances/QPLIB_0018.qplib");
  ASSERT_TRUE(q.ok()) << q.error().message;
  EXPECT_EQ(q->name, "QPLIB_0018");
  EXPECT_EQ(q->num_vars, 50u);
  EXPECT_EQ(q->num_constraints, 1u);
  EXPECT_EQ(q->objective_quadratic.size(), 1275u);
  EXPECT_EQ(q->constraint_linear[0].size(), 50u);
  // infinity equals kInf and var_upper[0] is kInf, so this file's unbounded values arrive as the
  // double infinity.
  EXPECT_EQ(q->infinity, kInf);
  EXPECT_EQ(q->constraint_lower_values, std::vector<double>{1});
  EXPECT_EQ(q->constraint_upper_values, std::vector<double>{1});
  EXPECT_EQ(q->var_upper[0], kInf);
}

}  // namespace
}  // namespace tarvolin::dataset
