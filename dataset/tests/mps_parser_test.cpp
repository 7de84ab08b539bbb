/*
 * Exercises read_mps_file on MPS text stored as gzip in temporary files. The cases cover every
 * section, comments and line endings, OBJSENSE, RANGES that split a row into an underscore-named
 * copy, and bound types with their integer, binary and continuous sorting. They also cover caps on
 * line and name size, multi-member and damaged gzip, exact error messages with line numbers, and
 * the interrupt callback. The helpers turn the model's id-based sets and maps back into names so
 * that expectations read as strings.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dataset/src/mps/parser.h"
#include "dataset/tests/fixtures.h"

namespace tarvolin::dataset {
namespace {

using testing::TempDir;
using testing::gzip;
using testing::write_file;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Writes the bytes as given, so cases can feed plain text, damaged gzip or nothing at all; the
// directory is removed once the read returns.
Result<MpsModel> read_bytes(const std::string& bytes) {
  TempDir dir;
  std::string path = dir.file("model.mps.gz");
  write_file(path, bytes);
  return read_mps_file(path);
}

Result<MpsModel> read_text(const std::string& text) { return read_bytes(gzip(text)); }

// One gzip member holding `text` uncompressed (deflate level 0).
std::string gzip_stored(const std::string& text) {
  z_stream z{};
  // Level 0 stores the text in uncompressed blocks, so the file is at least as large as the text;
  // if init fails, the empty result reads as non-gzip.
  if (deflateInit2(&z, 0, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// On error it fails the test but still returns an empty model, so the remaining checks run.
MpsModel read_ok(const std::string& text) {
  Result<MpsModel> model = read_text(text);
  if (!model.ok()) ADD_FAILURE() << model.error().message;
  return model.ok() ? std::move(model).value() : MpsModel{};
}

// Lists names in the set's own order, which several tests check after swap removals.
std::vector<std::string> column_names(const MpsModel& m, const OrderedIdSet<ColumnId>& set) {
  std::vector<std::string> names;
  for (ColumnId c : set) names.push_back(m.column_name(c));
  return names;
}

std::vector<std::string> row_names(const MpsModel& m, const OrderedIdSet<RowId>& set) {
  std::vector<std::string> names;
  for (RowId r : set) names.push_back(m.row_name(r));
  return names;
}

// Gives an empty list for an unknown row name, so a missing row and an empty row look alike.
std::vector<std::pair<std::string, double>> row(const MpsModel& m, const std::string& name) {
  std::vector<std::pair<std::string, double>> out;
  const RowEntries* entries = m.rows.find(name);
  if (entries == nullptr) return out;
  for (auto [c, v] : *entries) out.emplace_back(m.column_name(c), v);
  return out;
}

// NaN means the name is not a column or has no entry in that map; callers test for it with isnan,
// since NaN never compares equal.
double bound(const MpsModel& m, const OrderedIdMap<ColumnId, double>& bounds,
             const std::string& column) {
  auto id = m.columns.position(column);
  if (!id) return std::nan("");
  const double* v = bounds.find(static_cast<ColumnId>(*id));
  return v ? *v : std::nan("");
}

using Names = std::vector<std::string>;

constexpr char kSmall[] =
    "* a small model\n"
    "NAME          small  model \n"
    "ROWS\n"
    " N  obj\n"
    " E  c1\n"
    " G  c2\n"
    " L  c3\n"
    "COLUMNS\n"
    "    x  obj  1.5  c1  2\n"
    "    x  c2  -1\n"
    "    m  'MARKER'  'INTORG'\n"
    "    y  obj  -3  c3  1e1\n"
    "    m  'MARKER'  'INTEND'\n"
    "    z  c1  .5  c3  4.\n"
    "RHS\n"
    "    rhs  c1  10  c2  -2\n"
    "    rhs  c3  7\n"
    "BOUNDS\n"
    " UP bnd  x  4\n"
    " LO bnd  y  -1\n"
    "ENDATA\n";

TEST(MpsReader, ReadsEverySection) {
  MpsModel m = read_ok(kSmall);
  // The inner double space is kept, while the leading and trailing spaces around the name are
  // dropped.
  EXPECT_EQ(m.name, "small  model");
  EXPECT_EQ(m.objective_name, "obj");
  EXPECT_EQ(m.sense, MpsSense::Minimize);
  ASSERT_EQ(m.objective.size(), 2u);
  // Objective entries follow COLUMNS order: x, then y, skipping z, which has no obj entry.
  EXPECT_EQ(m.column_name(m.objective.entries()[0].first), "x");
  EXPECT_EQ(m.objective.entries()[0].second, 1.5);
  EXPECT_EQ(m.objective.entries()[1].second, -3.0);
  ASSERT_EQ(m.rows.size(), 4u);
  EXPECT_EQ(m.row_name(0), "obj");
  // Coefficients on the objective row go to m.objective, not to that row's entries.
  EXPECT_TRUE(row(m, "obj").empty());
  EXPECT_EQ(row(m, "c1"), (std::vector<std::pair<std::string, double>>{{"x", 2}, {"z", 0.5}}));
  EXPECT_EQ(row(m, "c2"), (std::vector<std::pair<std::string, double>>{{"x", -1}}));
  // 1e1 and 4. parse as 10 and 4.
  EXPECT_EQ(row(m, "c3"), (std::vector<std::pair<std::string, double>>{{"y", 10}, {"z", 4}}));
  EXPECT_EQ(*m.rhs.find("c1"), 10);
  EXPECT_EQ(*m.rhs.find("c2"), -2);
  EXPECT_EQ(*m.rhs.find("c3"), 7);
  EXPECT_EQ(bound(m, m.upper_bounds, "x"), 4);
  EXPECT_EQ(bound(m, m.lower_bounds, "y"), -1);
  EXPECT_EQ(column_names(m, m.integer_columns), Names{"y"});
  // x and z lie outside the marker block; y, inside it and bounded below by -1, stays integer.
  EXPECT_EQ(column_names(m, m.continuous_columns), (Names{"x", "z"}));
  EXPECT_TRUE(m.binary_columns.empty());
  EXPECT_EQ(row_names(m, m.eq_rows), Names{"c1"});
  EXPECT_EQ(row_names(m, m.gte_rows), Names{"c2"});
  EXPECT_EQ(row_names(m, m.lte_rows), Names{"c3"});
}

TEST(MpsReader, CommentsBlankLinesCrlfAndLastLineWithoutEnd) {
  // Blank lines, space-only lines and lines starting with * are skipped, \r\n is accepted, and the
  // final line is read without a newline.
  MpsModel m = read_ok(
      "NAME n\r\n\r\n   \r\n* comment\r\nROWS\r\n N obj\r\n* c\r\n L c\r\nCOLUMNS\r\n"
      " x obj 1 c 2\r\nRHS\r\n r c 3");
  EXPECT_EQ(m.name, "n");
  EXPECT_EQ(row(m, "c"), (std::vector<std::pair<std::string, double>>{{"x", 2}}));
  EXPECT_EQ(*m.rhs.find("c"), 3);
}

struct SenseCase {
  const char* text;
  MpsSense sense;
};

class MpsObjSense : public ::testing::TestWithParam<SenseCase> {};

TEST_P(MpsObjSense, SetsTheSense) {
  MpsModel m = read_ok(std::string(GetParam().text) + "ROWS\n N obj\n");
  EXPECT_EQ(m.sense, GetParam().sense);
}

// The value may follow on the same line or the next, a second OBJSENSE overrides the first, and
// without one the sense is Minimize.
INSTANTIATE_TEST_SUITE_P(Cases, MpsObjSense,
                         ::testing::Values(SenseCase{"OBJSENSE MAX\n", MpsSense::Maximize},
                                           SenseCase{"OBJSENSE     MAX\n", MpsSense::Maximize},
                                           SenseCase{"OBJSENSE\n    MAX\n", MpsSense::Maximize},
                                           SenseCase{"OBJSENSE\n MIN\n", MpsSense::Minimize},
                                           SenseCase{"OBJSENSE MAX\nOBJSENSE MIN\n",
                                                     MpsSense::Minimize},
                                           SenseCase{"", MpsSense::Minimize}));

struct RangeCase {
  const char* row_type;
  const char* range;
  Names eq, gte, lte;
  double copy_rhs;  // NaN: no entry
};

class MpsRanges : public ::testing::TestWithParam<RangeCase> {};

// Rows obj, e0 and r take ids 0 to 2, so the copy r_ is appended as row 3 with r's coefficient,
// while r keeps its side of 10.
TEST_P(MpsRanges, SplitsTheRowIntoTwo) {
  const RangeCase& c = GetParam();
  MpsModel m = read_ok(std::string("ROWS\n N obj\n E e0\n ") + c.row_type +
                       " r\nCOLUMNS\n x r 2 e0 1\nRHS\n rhs r 10\nRANGES\n rng r " + c.range +
                       "\n");
  EXPECT_EQ(row_names(m, m.eq_rows), c.eq);
  EXPECT_EQ(row_names(m, m.gte_rows), c.gte);
  EXPECT_EQ(row_names(m, m.lte_rows), c.lte);
  EXPECT_EQ(m.row_name(3), "r_");
  EXPECT_EQ(row(m, "r_"), (std::vector<std::pair<std::string, double>>{{"x", 2}}));
  EXPECT_EQ(*m.rhs.find("r"), 10);
  const double* copy = m.rhs.find("r_");
  if (std::isnan(c.copy_rhs)) {
    EXPECT_EQ(copy, nullptr);
  } else {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(*copy, c.copy_rhs);
  }
}

// For E with 4, r moves to the ≥ set and the copy takes the ≤ set at 10 + 4 = 14; for E with -4,
// the copy is ≥ at 6; G adds |R| and L subtracts it; an N row still gets a copy but no side and no
// sense set.
INSTANTIATE_TEST_SUITE_P(
    RowTypes, MpsRanges,
    ::testing::Values(
        // The last member of eq_rows takes the moved row's place.
        RangeCase{"E", "4", {"e0"}, {"r"}, {"r_"}, 14},
        RangeCase{"E", "-4", {"e0"}, {"r_"}, {"r"}, 6},
        RangeCase{"G", "-4", {"e0"}, {"r"}, {"r_"}, 14},
        RangeCase{"L", "4", {"e0"}, {"r_"}, {"r"}, 6},
        RangeCase{"N", "4", {"e0"}, {}, {}, std::nan("")}));

// Ranging a removes it from eq_rows by moving the last member c into slot 0, giving c, b.
TEST(MpsReader, RangeOnAnEqualityRowSwapsTheLastEqualityRowIntoItsPlace) {
  MpsModel m = read_ok("ROWS\n E a\n E b\n E c\nCOLUMNS\n x a 1 b 1\n x c 1\nRANGES\n r a 1\n");
  EXPECT_EQ(row_names(m, m.eq_rows), (Names{"c", "b"}));
}

TEST(MpsReader, RangeCopyTakesTheFirstFreeNameOfUnderscores) {
  // c, c_ and c__ are taken, so c's copy gets c___ as row 3 and c_'s copy gets c____ as row 4;
  // both are L rows, so the copies sit at 0 − 1 and 0 − 2.
  MpsModel m = read_ok(
      "ROWS\n L c\n L c_\n L c__\nCOLUMNS\n x c 1 c_ 1\nRANGES\n r c 1\n r c_ 2\n");
  ASSERT_EQ(m.rows.size(), 5u);
  EXPECT_EQ(m.row_name(3), "c___");
  EXPECT_EQ(m.row_name(4), "c____");
  // No right-hand side: 0.0 is used.
  EXPECT_EQ(*m.rhs.find("c___"), -1);
  EXPECT_EQ(*m.rhs.find("c____"), -2);
}

TEST(MpsReader, RangesOfRowsThatShareAStemNameEveryCopy) {
  // Rows c, c_, c__, ... each ranged once: every copy takes the next free
  // name after the whole run.
  const int k = 1500;
  std::string text = "ROWS\n";
  for (int r = 0; r < k; ++r) text += " L c" + std::string(r, '_') + "\n";
  // With k = 1500, the first copy takes the gap at 1500 underscores as row 1501, and each later
  // copy r takes 1501 + r underscores because 1501 is already used.
  text += " L c" + std::string(k + 1, '_') + "\nRANGES\n";  // a gap at k underscores
  for (int r = 0; r < k; ++r) text += " g c" + std::string(r, '_') + " 1\n";
  MpsModel m = read_ok(text);
  ASSERT_EQ(m.rows.size(), 2u * k + 1);
  EXPECT_EQ(m.row_name(k + 1), "c" + std::string(k, '_'));
  for (int r = 1; r < k; ++r) ASSERT_EQ(m.row_name(k + 1 + r), "c" + std::string(k + 1 + r, '_'));
}

TEST(MpsReader, RepeatedEntriesDoNotPileUp) {
  // Far more repeats than the reader keeps before merging them.
  std::string text = "ROWS\n N obj\n L r\nCOLUMNS\n";
  for (int k = 0; k < 150000; ++k) text += k % 2 == 0 ? " x r 1\n" : " y r 2\n";
  // The RANGES line copies r as it stands at that point, x 5 and y 2; the later y lines change
  // only r, which keeps first-seen order with the last value.
  text += " x r 5\nRANGES\n g r 1\nCOLUMNS\n y r 3\n y r 4\n";
  MpsModel m = read_ok(text);
  using Entries = std::vector<std::pair<std::string, double>>;
  EXPECT_EQ(row(m, "r"), (Entries{{"x", 5}, {"y", 4}}));
  EXPECT_EQ(row(m, "r_"), (Entries{{"x", 5}, {"y", 2}}));
}

TEST(MpsReader, NamesThatGzipShrinksToNothingAreBounded) {
  // 300 names of 60000 bytes that differ at their end: 18 MB of names held
  // from a few kilobytes of gzip data.
  const std::string stem(60000, 'c');
  std::string text = "ROWS\n N obj\nCOLUMNS\n";
  for (int k = 0; k < 300; ++k) text += " " + stem + std::to_string(k) + " obj 1\n";
  // gzip packs these names into a few kilobytes and the reader refuses them with a ValueError,
  // while the stored copy of the same text is read, so the refusal depends on how small the gzip
  // input is against the names, not on the names alone.
  Result<MpsModel> m = read_text(text);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(m.error().message.rfind("Names longer than ", 0), 0u) << m.error().message;
  // The same names stored without compression are read.
  Result<MpsModel> stored = read_bytes(gzip_stored(text));
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  EXPECT_EQ(stored->columns.size(), 300u);
}

TEST(MpsReader, LineLengthCap) {
  const std::size_t cap = std::size_t{1} << 20;
  // At the cap, with or without a "\r", a line is read.
  for (const char* end : {"\n", "\r\n"}) {
    // NAME plus a space is 5 bytes, so the line is exactly 1048576 bytes; a trailing carriage
    // return does not count toward the cap.
    MpsModel m = read_ok("NAME " + std::string(cap - 5, 'a') + end + "ROWS\n N obj\n");
    EXPECT_EQ(m.name.size(), cap - 5);
  }
  // One byte more fails at once, also when the line never ends.
  for (std::size_t length : {cap + 1, 8 * cap}) {
    Result<MpsModel> m = read_text("ROWS\n N obj\n N " + std::string(length - 3, 'b'));
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().kind, ErrorKind::ValueError);
    EXPECT_EQ(m.error().message, "Line is longer than 1048576 bytes (at line 3)");
  }
}

// Expected state of column x after the extra BOUNDS line; a NaN lower or upper bound means no
// entry in that map.
struct BoundCase {
  const char* line;
  double lower, upper;  // NaN: no entry
  Names integer, binary, continuous;
};

class MpsBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MpsBounds, AppliesTheBoundType) {
  const BoundCase& c = GetParam();
  // x starts continuous with UP 5 and y starts integer, so each case shows how one more line
  // changes x.
  MpsModel m = read_ok(std::string("ROWS\n N obj\nCOLUMNS\n x obj 1\n m 'MARKER' 'INTORG'\n"
                                   " y obj 1\n m 'MARKER' 'INTEND'\nBOUNDS\n UP b x 5\n") +
                       c.line + "\n");
  double lower = bound(m, m.lower_bounds, "x");
  double upper = bound(m, m.upper_bounds, "x");
  if (std::isnan(c.lower)) EXPECT_TRUE(std::isnan(lower)) << lower;
  else EXPECT_EQ(lower, c.lower);
  if (std::isnan(c.upper)) EXPECT_TRUE(std::isnan(upper)) << upper;
  else EXPECT_EQ(upper, c.upper);
  EXPECT_EQ(column_names(m, m.integer_columns), c.integer);
  EXPECT_EQ(column_names(m, m.binary_columns), c.binary);
  EXPECT_EQ(column_names(m, m.continuous_columns), c.continuous);
}

const double kNone = std::nan("");

// FR sets the lower bound to -inf but leaves the upper at 5, ignoring its value 9; PL changes
// nothing; BV moves x to binary without touching the maps; UI and LI move x into the integer set
// after y.
INSTANTIATE_TEST_SUITE_P(
    Types, MpsBounds,
    ::testing::Values(BoundCase{" LO b x 2", 2, 5, {"y"}, {}, {"x"}},
                      BoundCase{" UP b x 3", kNone, 3, {"y"}, {}, {"x"}},
                      BoundCase{" FX b x 3", 3, 3, {"y"}, {}, {"x"}},
                      BoundCase{" MI b x", -kInf, 5, {"y"}, {}, {"x"}},
                      BoundCase{" FR b x 9", -kInf, 5, {"y"}, {}, {"x"}},
                      BoundCase{" PL b x", kNone, 5, {"y"}, {}, {"x"}},
                      BoundCase{" BV b x", kNone, 5, {"y"}, {"x"}, {}},
                      BoundCase{" UI b x 7", kNone, 7, {"y", "x"}, {}, {}},
                      BoundCase{" LI b x -2", -2, 5, {"y", "x"}, {}, {}},
                      // An integer column bounded by [0, 1] becomes binary.
                      BoundCase{" UI b x 1", kNone, 1, {"y"}, {"x"}, {}},
                      BoundCase{" LI b x 0\n UI b x 1", 0, 1, {"y"}, {"x"}, {}},
                      BoundCase{" LI b x 1\n UI b x 1", 1, 1, {"y", "x"}, {}, {}},
                      BoundCase{" UP b x 1", kNone, 1, {"y"}, {}, {"x"}}));

// A bound on a name never seen in COLUMNS is stored, and bound() finds it by position, so the name
// is registered among the columns, yet it is not added to continuous_columns.
TEST(MpsReader, BoundsOfUnknownColumnsAreStored) {
  MpsModel m = read_ok("ROWS\n N obj\nBOUNDS\n UP b ghost 3\n");
  EXPECT_EQ(bound(m, m.upper_bounds, "ghost"), 3);
  EXPECT_TRUE(m.continuous_columns.empty());
}

// a, b and c are integers; UP 1 makes a binary, and c is swapped into a's place, giving c, b.
TEST(MpsReader, IntegerColumnWithUpperOneBecomesBinary) {
  MpsModel m = read_ok(
      "ROWS\n N obj\nCOLUMNS\n m 'MARKER' 'INTORG'\n a obj 1\n b obj 1\n c obj 1\n"
      " m 'MARKER' 'INTEND'\nBOUNDS\n UP b a 1\n");
  EXPECT_EQ(column_names(m, m.integer_columns), (Names{"c", "b"}));
  EXPECT_EQ(column_names(m, m.binary_columns), Names{"a"});
}

// x stays integer when listed again outside a marker, y moves from continuous to integer when it
// reappears inside one, and neither gets a second objective entry.
TEST(MpsReader, ColumnListedAgainAfterItsMarkerBlockIsOneIntegerColumn) {
  MpsModel m = read_ok(
      "ROWS\n N obj\n L c\nCOLUMNS\n m 'MARKER' 'INTORG'\n x obj 3\n m 'MARKER' 'INTEND'\n"
      " x c 1\n y c 1\n m 'MARKER' 'INTORG'\n y obj 2\n m 'MARKER' 'INTEND'\n");
  EXPECT_EQ(column_names(m, m.integer_columns), (Names{"x", "y"}));
  EXPECT_TRUE(m.continuous_columns.empty());
  EXPECT_EQ(m.objective.size(), 2u);
}

// BV makes x binary; the later COLUMNS line leaves it binary and replaces its objective value 3
// with 4.
TEST(MpsReader, BinaryColumnListedAgainStaysBinary) {
  MpsModel m = read_ok(
      "ROWS\n N obj\nCOLUMNS\n x obj 3\nBOUNDS\n BV b x\nCOLUMNS\n x obj 4\n");
  EXPECT_EQ(column_names(m, m.binary_columns), Names{"x"});
  EXPECT_TRUE(m.continuous_columns.empty());
  EXPECT_EQ(m.objective.entries()[0].second, 4);
}

TEST(MpsReader, RepeatedColumnAndRowPairKeepsItsPlaceAndLastValue) {
  // x keeps its first position in row c but takes the last value, 3.
  MpsModel m = read_ok("ROWS\n L c\nCOLUMNS\n x c 1\n y c 2\n x c 3\n");
  EXPECT_EQ(row(m, "c"), (std::vector<std::pair<std::string, double>>{{"x", 3}, {"y", 2}}));
}

TEST(MpsReader, RowsNamedTwiceAndFurtherObjectiveRows) {
  // A second N row is kept as an ordinary row, and declaring r again adds no row but puts it in
  // lte_rows too; RHS accepts both an unknown row name and the objective row.
  MpsModel m = read_ok(
      "ROWS\n N obj\n N free\n E r\n L r\nCOLUMNS\n x obj 1 free 2\n x r 3\nRHS\n s ghost 4\n"
      " s obj 5\n");
  EXPECT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(row(m, "free"), (std::vector<std::pair<std::string, double>>{{"x", 2}}));
  EXPECT_EQ(row_names(m, m.eq_rows), Names{"r"});
  EXPECT_EQ(row_names(m, m.lte_rows), Names{"r"});
  EXPECT_TRUE(m.gte_rows.empty());
  EXPECT_EQ(*m.rhs.find("ghost"), 4);
  EXPECT_EQ(*m.rhs.find("obj"), 5);
}

TEST(MpsReader, EndataStopsAtTheNextDataLineButHeaderLinesStillCount) {
  // Header lines after ENDATA are still applied, so NAME b sets the name; the first data line then
  // ends the read, so NAME c and the invalid header line are never seen.
  MpsModel m = read_ok("NAME a\nROWS\n N obj\nENDATA\nNAME b\n this line ends the read\n"
                       "NAME c\nnot a header\n");
  EXPECT_EQ(m.name, "b");
}

TEST(MpsReader, NumbersOfEveryForm) {
  // A leading +, a signed INF, Infinity and either exponent case all parse; 1e30 stays finite,
  // while 1e400 overflows to +inf.
  MpsModel m = read_ok("ROWS\n N obj\nCOLUMNS\n a obj +1.5e+2\n b obj -INF\n c obj 1e30\n"
                       " d obj Infinity\n e obj 1E-2\n f obj 1e400\n");
  std::vector<double> values;
  for (auto& [c, v] : m.objective) values.push_back(v);
  EXPECT_EQ(values, (std::vector<double>{150, -kInf, 1e30, kInf, 0.01, kInf}));
}

TEST(MpsReader, DecodesEveryGzipMember) {
  // The ROWS section continues across the member boundary, so row c from the second member is
  // found.
  Result<MpsModel> m =
      read_bytes(gzip("NAME two\nROWS\n N obj\n") + gzip(" L c\nCOLUMNS\n x c 1\n"));
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_TRUE(m->rows.contains("c"));
}

TEST(MpsReader, EmptyGzipStreamIsAnEmptyModel) {
  // A valid gzip stream with nothing inside gives an empty model, while an empty file fails as not
  // gzip.
  Result<MpsModel> m = read_bytes(gzip(""));
  ASSERT_TRUE(m.ok()) << m.error().message;
  EXPECT_TRUE(m->rows.empty());
  EXPECT_EQ(m->name, "");
}

struct ErrorCase {
  std::string bytes;
  std::string message;
};

class MpsErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(MpsErrors, NamesTheLine) {
  Result<MpsModel> m = read_bytes(GetParam().bytes);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(m.error().message, GetParam().message);
}

std::string broken_checksum() {
  std::string bytes = gzip("ROWS\n N obj\n");
  bytes[bytes.size() - 6] ^= 0x55;  // inside the CRC-32 of the trailer
  return bytes;
}

// Cutting the compressed bytes in half leaves a stream that ends mid-data with no trailer.
std::string truncated() {
  std::string text;
  for (int k = 0; k < 2000; ++k) text += " N r" + std::to_string(k) + "\n";
  std::string bytes = gzip("ROWS\n" + text);
  return bytes.substr(0, bytes.size() / 2);
}

// A line starting with a tab is read as a header, row and bound type codes are case-sensitive, an
// unquoted MARKER field is parsed as a number, -0.0 counts as a zero range, and c_ is refused
// because it is the copy made by ranging c.
INSTANTIATE_TEST_SUITE_P(
    Texts, MpsErrors,
    ::testing::Values(
        ErrorCase{gzip("NAME x\n  a b\n"), "Invalid header line:   a b (at line 2)"},
        ErrorCase{gzip("ROWS\nRHS rhs\n"), "Invalid header line: RHS rhs (at line 2)"},
        ErrorCase{gzip("ROWS\n\tN obj\n"), "Invalid header line: N obj (at line 2)"},
        ErrorCase{gzip("ROWS\n X r\n"), "Invalid row type: X (at line 2)"},
        ErrorCase{gzip("ROWS\n NN r\n"), "Invalid row type: NN (at line 2)"},
        ErrorCase{gzip("ROWS\n n r\n"), "Invalid row type: n (at line 2)"},
        ErrorCase{gzip("BOUNDS\n SC b x 1\n"), "Invalid bound type: SC (at line 2)"},
        ErrorCase{gzip("BOUNDS\n lo b x 1\n"), "Invalid bound type: lo (at line 2)"},
        ErrorCase{gzip("COLUMNS\n m 'MARKER' 'INTBEG'\n"),
                  "Invalid marker in COLUMN section: 'INTBEG' (at line 2)"},
        ErrorCase{gzip("ROWS\n N obj\nCOLUMNS\n m MARKER INTORG\n"),
                  "invalid float literal (at line 4)"},
        ErrorCase{gzip("OBJSENSE MAXIMIZE\n"), "Invalid OBJSENSE: MAXIMIZE (at line 1)"},
        ErrorCase{gzip("OBJSENSE\n\n up\n"), "Invalid OBJSENSE: up (at line 3)"},
        ErrorCase{gzip("ROWS\n N obj\nCOLUMNS\n x obj 1 nope 2\n"),
                  "Unknown row name: nope (at line 4)"},
        ErrorCase{gzip("ROWS\n N obj\nRANGES\n r nope 2\n"),
                  "Unknown row name: nope (at line 4)"},
        ErrorCase{gzip("ROWS\n L c\nRANGES\n r c -0.0\n"),
                  "RANGES with 0.0 is not supported (at line 4)"},
        ErrorCase{gzip("ROWS\n L c\nRANGES\n r c 1\n r c 2\n"),
                  "Row already has a range: c (at line 5)"},
        ErrorCase{gzip("ROWS\n E c\nRANGES\n r c 1 c 2\n"),
                  "Row already has a range: c (at line 4)"},
        ErrorCase{gzip("ROWS\n G c\nRANGES\n r c 1\n r c_ 2\n"),
                  "Row already has a range: c_ (at line 5)"},
        ErrorCase{gzip("ROWS\n N obj\nCOLUMNS\n x obj 1,5\n"), "invalid float literal (at line 4)"},
        ErrorCase{gzip("ROWS\n N obj\nCOLUMNS\n x obj 0x10\n"), "invalid float literal (at line 4)"},
        ErrorCase{gzip("ROWS\n N obj\nCOLUMNS\n x obj 1d5\n"), "invalid float literal (at line 4)"},
        ErrorCase{gzip("ROWS\n N obj extra\n"),
                  "Expected 2 fields in a ROWS line, found 3 (at line 2)"},
        ErrorCase{gzip("ROWS\n N obj\nCOLUMNS\n x obj 1 obj\n"),
                  "Expected 3 or 5 fields in a COLUMNS line, found 4 (at line 4)"},
        ErrorCase{gzip("RHS\n obj 1\n"),
                  "Expected 3 or 5 fields in a RHS line, found 2 (at line 2)"},
        ErrorCase{gzip("BOUNDS\n UP b x\n"),
                  "Expected at least 4 fields in a BOUNDS line of type UP, found 3 (at line 2)"},
        ErrorCase{gzip("BOUNDS\n BV b\n"),
                  "Expected at least 3 fields in a BOUNDS line of type BV, found 2 (at line 2)"},
        ErrorCase{"NAME plain\nROWS\n", "Not gzip data (at line 1)"},
        ErrorCase{"", "Not gzip data (at line 1)"},
        ErrorCase{gzip("ROWS\n N obj\n") + "garbage",
                  "Invalid gzip data: data after the end of a gzip member is not gzip (at line 3)"},
        ErrorCase{broken_checksum(), "Invalid gzip data: incorrect data check (at line 1)"},
        ErrorCase{truncated(), "Unexpected end of gzip data (at line 996)"},
        ErrorCase{gzip("NAME ok\nNAME \xff\xfe\n"), "Line is not valid UTF-8 (at line 2)"}));

// The error carries the system's own message, with no line suffix.
TEST(MpsReader, MissingFileIsTheOperatingSystemText) {
  TempDir dir;
  Result<MpsModel> m = read_mps_file(dir.file("absent.mps.gz"));
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().message, "No such file or directory");
}

Status refuse() { return Error::runtime("stopped"); }

// The callback's status becomes the result unchanged: a RuntimeError with its message, not a
// ValueError with a line number.
TEST(MpsReader, InterruptCheckEndsALongReadWithItsOwnError) {
  std::string text = "ROWS\n";
  for (int k = 0; k < 10000; ++k) text += " L r" + std::to_string(k) + "\n";
  TempDir dir;
  write_file(dir.file("m.gz"), gzip(text));
  Result<MpsModel> m = read_mps_file(dir.file("m.gz"), &refuse);
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().kind, ErrorKind::RuntimeError);
  EXPECT_EQ(m.error().message, "stopped");
}

}  // namespace
}  // namespace tarvolin::dataset
