/*
 * Reads a QPLIB text file into a QplibInstance in one pass. Sections have no headers, so run()
 * reads them in a fixed order chosen by the problem-type token. QplibReader draws content lines
 * from a LineReader, skipping blank and comment lines and polling the interrupt as it goes. Entry
 * lines are split into fields_, which field_float and field_index then parse. Sections sized by
 * the declared n or m are held as a default plus listed entries, and are expanded into full
 * vectors only after check_declared_sizes has weighed the declared sizes against the bytes read.
 * apply_infinity is a separate step for the caller.
 */
#include "dataset/src/qplib_format/parser.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "dataset/src/io/line_reader.h"
#include "dataset/src/text/number.h"

namespace tarvolin::dataset {
namespace {

// The interrupt is polled once per 4096 passes of the line loop, counting skipped blank and
// comment lines, so a file made mostly of comments is still interruptible.
constexpr std::uint32_t kInterruptInterval = 4096;

// Byte length of the Unicode White_Space character at `at`, 0 if none.
std::size_t whitespace_length(std::string_view s, std::size_t at) {
  // Bytes past the end read as 0, which matches no pattern below, so a multibyte sequence cut off
  // by the end of the view returns 0 instead of reading out of bounds.
  auto byte = [&](std::size_t k) -> unsigned char {
    return at + k < s.size() ? static_cast<unsigned char>(s[at + k]) : 0;
  };
  unsigned char c = byte(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (c == 0xc2 && (byte(1) == 0x85 || byte(1) == 0xa0)) return 2;
  if (c == 0xe1 && byte(1) == 0x9a && byte(2) == 0x80) return 3;
  if (c == 0xe2 && byte(1) == 0x80) {
    unsigned char d = byte(2);
    if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
  }
  if (c == 0xe2 && byte(1) == 0x81 && byte(2) == 0x9f) return 3;
  if (c == 0xe3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;
  return 0;
}

// Skips whole multibyte white-space characters, so the cut never falls inside a UTF-8 sequence.
std::string_view trim_start(std::string_view s) {
  std::size_t k = 0;
  while (std::size_t n = whitespace_length(s, k)) k += n;
  return s.substr(k);
}

// Only the first character after leading white space is tested, so "  # note" is a comment and a
// line of white space alone is blank.
bool is_blank_or_comment(std::string_view line) {
  std::string_view rest = trim_start(line);
  return rest.empty() || rest[0] == '!' || rest[0] == '%' || rest[0] == '#';
}

// The token ends at the first Unicode white space, so any trailing text on header lines, such as a
// note after the count, is ignored.
std::string_view first_token(std::string_view line) {
  std::string_view rest = trim_start(line);
  std::size_t k = 0;
  while (k < rest.size() && whitespace_length(rest, k) == 0) ++k;
  return rest.substr(0, k);
}

// Separators of entry-line fields; runs of them count as one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string line_suffix(std::uint64_t line) { return " (at line " + std::to_string(line) + ")"; }

// A dense section as read: its default and the entries that differ, kept
// until the whole file has shown that the declared length is worth its
// memory.
template <class T>
struct DenseSection {
  // Entries are applied in file order, so a repeated index keeps its last value. Example: default
  // 0, entries (2, 5) and (2, 7), length 4 gives {0, 0, 7, 0}. Each index is below length, because
  // field_index bounded it by the same d.
  T default_value{};
  std::vector<std::pair<std::uint64_t, T>> entries;

  std::vector<T> expand(std::uint64_t length) const {
    std::vector<T> values(static_cast<std::size_t>(length), default_value);
    for (const auto& [index, value] : entries) values[index] = value;
    return values;
  }
};

using ColumnPair = std::pair<std::uint64_t, std::uint64_t>;

// One constraint-term line: the constraint and its key (a variable, or a pair).
template <class Key>
struct ConstraintEntry {
  std::uint64_t constraint;
  Key key;
  double value;
};

// A repeated (constraint, key) keeps the value listed last. Every entry.constraint is below m,
// because field_index checked it against m.
template <class Map, class Key>
std::vector<Map> by_constraint(const std::vector<ConstraintEntry<Key>>& entries, std::uint64_t m) {
  std::vector<Map> maps(static_cast<std::size_t>(m));
  for (const auto& entry : entries) maps[entry.constraint][entry.key] = entry.value;
  return maps;
}

// Declared sizes are paid for by the file: each variable may cost a few
// hundred bytes and each constraint a few kilobytes once converted, so a
// file of B bytes may declare up to kFreeDeclared + B / 4 variables, a
// constraint counting as kConstraintWeight variables. Real instances list at
// least one term per variable and constraint and stay far below.
constexpr std::uint64_t kFreeDeclared = std::uint64_t{1} << 18;
// Example: a 1,000,000-byte file affords 262,144 + 250,000 = 512,144 units, so 100,000 variables
// and 50,000 constraints (100,000 + 400,000) pass, but 60,000 constraints would not.
constexpr std::uint64_t kBytesPerDeclared = 4;
constexpr std::uint64_t kConstraintWeight = 8;

// The member functions move forward through the file only and are called once each by run().
// fields_ always holds the last line split by read_fields, and field_float and field_index index
// into it.
class QplibReader {
 public:
  QplibReader(ByteSource& source, ReadInterrupt interrupt)
      : lines_(source), interrupt_(interrupt) {}
  Result<QplibInstance> run();

 private:
  // The number is line_, the last content line read, which is also the line that holds the
  // offending token or field.
  Error at_line(std::string text) const { return Error::value(std::move(text) + line_suffix(line_)); }
  Error unexpected_eof() const {
    return Error::value("Unexpected end of file at line " + std::to_string(line_));
  }
  Result<std::optional<std::string_view>> next_content_line();
  Result<std::string_view> next_line();
  Result<std::string_view> next_token();
  Result<double> read_float();
  Result<std::int32_t> read_int();
  Result<std::uint64_t> read_count();
  Result<std::uint64_t> read_dimension(const char* what);
  Status read_fields(std::size_t used);
  Result<double> field_float(std::size_t k) const;
  Result<std::uint64_t> field_index(std::size_t k, std::uint64_t limit) const;

  Result<QplibQuadraticMap> read_quadratic_terms(std::uint64_t n);
  Result<QplibSparseMap> read_sparse_values(std::uint64_t limit);
  Result<QplibNameMap> read_names(std::uint64_t limit, bool may_be_absent);
  Result<DenseSection<double>> read_dense_values(std::uint64_t d);
  Result<DenseSection<QplibVariableType>> read_variable_types(std::uint64_t n);
  Result<std::vector<ConstraintEntry<ColumnPair>>> read_constraint_quadratic_terms(
      std::uint64_t m, std::uint64_t n);
  Result<std::vector<ConstraintEntry<std::uint64_t>>> read_constraint_linear_terms(
      std::uint64_t m, std::uint64_t n);
  Status check_declared_sizes(std::uint64_t n, std::uint64_t m) const;

  LineReader lines_;
  ReadInterrupt interrupt_;
  std::uint32_t until_poll_ = kInterruptInterval;
  // Set only for lines that are read and valid UTF-8, so error texts point at the last content
  // line taken.
  std::uint64_t line_ = 0;
  std::vector<std::string_view> fields_;
};

// An empty optional means the input has ended. next_line turns that into an error, while
// read_names may accept it.
Result<std::optional<std::string_view>> QplibReader::next_content_line() {
  for (;;) {
    if (interrupt_ != nullptr && --until_poll_ == 0) {
      until_poll_ = kInterruptInterval;
      TV_CHECK(interrupt_());
    }
    auto next = lines_.next();
    // A line that cannot be read, or is not UTF-8, ends the file here; an
    // interrupt stays itself, and so does a line beyond the length cap.
    if (!next.ok() && (next.error().kind != ErrorKind::ValueError || is_fatal(next.error()))) {
      return std::move(next).error();
    }
    // The over-long line was not counted, so its number is one past the last counted line.
    if (!next.ok() && lines_.line_too_long()) {
      return Error::value(std::move(next).error().message + line_suffix(lines_.line_number() + 1));
    }
    // Any other ValueError, such as bad encoding, is treated like end of input rather than
    // reported.
    if (!next.ok() || !next->has_value()) return std::optional<std::string_view>();
    std::string_view line = **next;
    // A line that is not valid UTF-8 also ends the file quietly; line_ is not advanced past it.
    if (!is_valid_utf8(line)) return std::optional<std::string_view>();
    line_ = lines_.line_number();
    if (!is_blank_or_comment(line)) return std::optional<std::string_view>(line);
  }
}

// The end of input becomes "Unexpected end of file at line N", where N is the last content line
// seen.
Result<std::string_view> QplibReader::next_line() {
  TV_TRY(std::optional<std::string_view> line, next_content_line());
  if (!line) return unexpected_eof();
  return *line;
}

Result<std::string_view> QplibReader::next_token() {
  TV_TRY(std::string_view line, next_line());
  std::string_view token = first_token(line);
  if (token.empty()) {
    return Error::value("Line " + std::to_string(line_) + " did not match expected formatting");
  }
  return token;
}

Result<double> QplibReader::read_float() {
  TV_TRY(std::string_view token, next_token());
  Parsed<double> value = parse_float(token);
  if (auto* error = std::get_if<NumberError>(&value)) return at_line(float_error_text(*error));
  return std::get<double>(value);
}

Result<std::int32_t> QplibReader::read_int() {
  TV_TRY(std::string_view token, next_token());
  Parsed<std::int32_t> value = parse_int32(token);
  if (auto* error = std::get_if<NumberError>(&value)) return at_line(integer_error_text(*error));
  return std::get<std::int32_t>(value);
}

// Sparse-section counts are unsigned and unbounded; the loops reading them still fail at end of
// file, so a huge count cannot run on without input.
Result<std::uint64_t> QplibReader::read_count() {
  TV_TRY(std::string_view token, next_token());
  Parsed<std::uint64_t> value = parse_unsigned(token);
  if (auto* error = std::get_if<NumberError>(&value)) return at_line(integer_error_text(*error));
  return std::get<std::uint64_t>(value);
}

// The cap of 10,000,000 keeps n + kConstraintWeight * m well inside 64 bits in
// check_declared_sizes.
Result<std::uint64_t> QplibReader::read_dimension(const char* what) {
  TV_TRY(std::uint64_t count, read_count());
  if (count > kMaxQplibDimension) {
    return at_line(std::string("Number of ") + what + " " + std::to_string(count) +
                   " exceeds the limit of " + std::to_string(kMaxQplibDimension));
  }
  return count;
}

// Cuts the next content line into at most used + 1 fields at runs of blanks,
// up to the first field that starts a comment; fewer than `used` fields is a
// formatting error.
Status QplibReader::read_fields(std::size_t used) {
  TV_TRY(std::string_view line, next_line());
  fields_.clear();
  std::size_t k = 0;
  // At most used + 1 fields are taken. The extra one takes the rest of the line unsplit and is
  // never parsed. Example: used = 3 and "3 5 1.5 tail text" gives "3", "5", "1.5", "tail text".
  while (fields_.size() < used + 1) {
    while (k < line.size() && is_blank(line[k])) ++k;
    if (k == line.size()) break;
    std::size_t start = k;
    if (fields_.size() == used) {
      k = line.size();
    } else {
      while (k < line.size() && !is_blank(line[k])) ++k;
    }
    std::string_view field = line.substr(start, k - start);
    // A field that starts a comment ends the line, so "3 5 # c" with used = 3 yields two fields
    // and fails.
    if (is_blank_or_comment(field)) break;
    fields_.push_back(field);
  }
  if (fields_.size() < used) {
    return Error::value("Line " + std::to_string(line_) + " did not match expected formatting");
  }
  return Status();
}

Result<double> QplibReader::field_float(std::size_t k) const {
  Parsed<double> value = parse_float(fields_[k]);
  if (auto* error = std::get_if<NumberError>(&value)) return at_line(float_error_text(*error));
  return std::get<double>(value);
}

// A one-based index within 1..limit, returned zero-based.
Result<std::uint64_t> QplibReader::field_index(std::size_t k, std::uint64_t limit) const {
  Parsed<std::uint64_t> value = parse_unsigned(fields_[k]);
  if (auto* error = std::get_if<NumberError>(&value)) return at_line(integer_error_text(*error));
  std::uint64_t index = std::get<std::uint64_t>(value);
  if (index == 0 || index > limit) {
    return at_line("Index " + std::to_string(index) + " out of range 1.." +
                   std::to_string(limit));
  }
  return index - 1;
}

// Keys are (i, j) as written, so (i, j) and (j, i) stay apart. A repeated pair keeps its last
// value.
Result<QplibQuadraticMap> QplibReader::read_quadratic_terms(std::uint64_t n) {
  TV_TRY(std::uint64_t count, read_count());
  QplibQuadraticMap terms;
  for (std::uint64_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(3));
    TV_TRY(std::uint64_t i, field_index(0, n));
    TV_TRY(std::uint64_t j, field_index(1, n));
    TV_TRY(double value, field_float(2));
    terms[{i, j}] = value;
  }
  return terms;
}

Result<QplibSparseMap> QplibReader::read_sparse_values(std::uint64_t limit) {
  TV_TRY(std::uint64_t count, read_count());
  QplibSparseMap values;
  for (std::uint64_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(2));
    TV_TRY(std::uint64_t i, field_index(0, limit));
    TV_TRY(double value, field_float(1));
    values[i] = value;
  }
  return values;
}

// Only the constraint-name section may be absent. Its count is parsed from the raw line, because
// next_token would turn the end of input into an error. A name is the second field only, so it
// never holds blanks.
Result<QplibNameMap> QplibReader::read_names(std::uint64_t limit, bool may_be_absent) {
  QplibNameMap names;
  std::uint64_t count;
  if (may_be_absent) {
    TV_TRY(std::optional<std::string_view> line, next_content_line());
    if (!line) return names;
    std::string_view token = first_token(*line);
    Parsed<std::uint64_t> value = parse_unsigned(token);
    if (auto* error = std::get_if<NumberError>(&value)) return at_line(integer_error_text(*error));
    count = std::get<std::uint64_t>(value);
  } else {
    TV_TRY(count, read_count());
  }
  for (std::uint64_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(2));
    TV_TRY(std::uint64_t i, field_index(0, limit));
    names[i] = std::string(fields_[1]);
  }
  return names;
}

// The count is read as a signed 32-bit integer; a negative count lists no entries. Entries are
// stored, not expanded, until the size check.
Result<DenseSection<double>> QplibReader::read_dense_values(std::uint64_t d) {
  DenseSection<double> section;
  TV_TRY(section.default_value, read_float());
  TV_TRY(std::int32_t count, read_int());
  for (std::int32_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(2));
    TV_TRY(std::uint64_t i, field_index(0, d));
    TV_TRY(double value, field_float(1));
    section.entries.emplace_back(i, value);
  }
  return section;
}

// File codes 0, 1 and 2 map to continuous, integer and binary. The error has no line number yet;
// callers add it with at_line.
Result<QplibVariableType> variable_type(std::string_view token) {
  if (token == "0") return QplibVariableType::Continuous;
  if (token == "1") return QplibVariableType::Integer;
  if (token == "2") return QplibVariableType::Binary;
  return Error::value("Invalid variable type: " + std::string(token));
}

// The default type comes first as a bare token, followed by the count of entries that differ from
// it.
Result<DenseSection<QplibVariableType>> QplibReader::read_variable_types(std::uint64_t n) {
  TV_TRY(std::string_view token, next_token());
  auto default_type = variable_type(token);
  if (!default_type.ok()) return at_line(std::move(default_type).error().message);
  DenseSection<QplibVariableType> section{*default_type, {}};
  TV_TRY(std::int32_t count, read_int());
  for (std::int32_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(2));
    TV_TRY(std::uint64_t i, field_index(0, n));
    auto type = variable_type(fields_[1]);
    if (!type.ok()) return at_line(std::move(type).error().message);
    section.entries.emplace_back(i, *type);
  }
  return section;
}

// h is limited by m and i, j by n, so by_constraint can index the per-constraint maps directly.
Result<std::vector<ConstraintEntry<ColumnPair>>> QplibReader::read_constraint_quadratic_terms(
    std::uint64_t m, std::uint64_t n) {
  TV_TRY(std::int32_t count, read_int());
  std::vector<ConstraintEntry<ColumnPair>> terms;
  for (std::int32_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(4));
    TV_TRY(std::uint64_t h, field_index(0, m));
    TV_TRY(std::uint64_t i, field_index(1, n));
    TV_TRY(std::uint64_t j, field_index(2, n));
    TV_TRY(double value, field_float(3));
    terms.push_back({h, {i, j}, value});
  }
  return terms;
}

Result<std::vector<ConstraintEntry<std::uint64_t>>> QplibReader::read_constraint_linear_terms(
    std::uint64_t m, std::uint64_t n) {
  TV_TRY(std::int32_t count, read_int());
  std::vector<ConstraintEntry<std::uint64_t>> terms;
  for (std::int32_t t = 0; t < count; ++t) {
    TV_CHECK(read_fields(3));
    TV_TRY(std::uint64_t h, field_index(0, m));
    TV_TRY(std::uint64_t j, field_index(1, n));
    TV_TRY(double value, field_float(2));
    terms.push_back({h, j, value});
  }
  return terms;
}

// Runs after the last section, so every byte up to the constraint names counts toward what the
// file may declare.
Status QplibReader::check_declared_sizes(std::uint64_t n, std::uint64_t m) const {
  // Both at most kMaxQplibDimension: no overflow.
  std::uint64_t declared = n + kConstraintWeight * m;
  std::uint64_t affordable = kFreeDeclared + lines_.bytes_read() / kBytesPerDeclared;
  if (declared <= affordable) return Status();
  return Error::value("The file declares " + std::to_string(n) + " variables and " +
                      std::to_string(m) + " constraints, too many for its " +
                      std::to_string(lines_.bytes_read()) + " bytes");
}

// Each of the first three letters, in either case, is looked up in a string whose order matches
// its enum. Example: "qcq" gives objective Q (3), variables C (0), constraints Q (5). Characters
// after the third are ignored.
Result<QplibProblemType> problem_type(std::string_view token) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  auto fail = [&] { return Error::value("Invalid problem type: " + std::string(token)); };
  if (token.size() < 3) return fail();
  static constexpr std::string_view kObjective = "LDCQ";
  static constexpr std::string_view kVariables = "CBMIG";
  static constexpr std::string_view kConstraints = "NBLDCQ";
  std::size_t o = kObjective.find(upper(token[0]));
  std::size_t v = kVariables.find(upper(token[1]));
  std::size_t c = kConstraints.find(upper(token[2]));
  if (o == std::string_view::npos || v == std::string_view::npos || c == std::string_view::npos)
    return fail();
  return QplibProblemType{static_cast<QplibObjectiveKind>(o), static_cast<QplibVariableKind>(v),
                          static_cast<QplibConstraintKind>(c)};
}

// Only ASCII letters are folded, so "MAXIMIZE" and "Maximize" both match.
Result<QplibSense> sense(std::string_view token) {
  std::string lower(token);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "minimize") return QplibSense::Minimize;
  if (lower == "maximize") return QplibSense::Maximize;
  return Error::value("Invalid OBJSENSE: " + std::string(token));
}

// Keeps the sides that are not infinite, with their indices.
void finite_constraint_sides(const std::vector<double>& sides, double infinity,
                             std::vector<std::uint64_t>& indices, std::vector<double>& values) {
  for (std::size_t k = 0; k < sides.size(); ++k) {
    if (qplib_is_infinite(sides[k], infinity)) continue;
    indices.push_back(k);
    values.push_back(sides[k]);
  }
}

// Integer variables bounded by [0, 1] are binary. Fixed ones keep their type,
// since a binary variable takes no bounds of its own.
void mark_binary_integers(std::vector<QplibVariableType>& types, const std::vector<double>& lower,
                          const std::vector<double>& upper) {
  // The three vectors have the same length n. The test is exact, so bounds of 0.0 and 1.0 only.
  for (std::size_t k = 0; k < types.size(); ++k) {
    if (types[k] == QplibVariableType::Integer && lower[k] == 0.0 && upper[k] == 1.0)
      types[k] = QplibVariableType::Binary;
  }
}

// Sections are read strictly in file order; which ones exist is chosen by the problem-type token
// read third.
Result<QplibInstance> QplibReader::run() {
  QplibInstance q;
  TV_TRY(std::string_view name, next_token());
  q.name = std::string(name);
  TV_TRY(std::string_view type_token, next_token());
  auto type = problem_type(type_token);
  if (!type.ok()) return at_line(std::move(type).error().message);
  q.problem_type = *type;
  TV_TRY(std::string_view sense_token, next_token());
  auto parsed_sense = sense(sense_token);
  if (!parsed_sense.ok()) return at_line(std::move(parsed_sense).error().message);
  q.sense = *parsed_sense;
  TV_TRY(q.num_vars, read_dimension("variables"));
  const std::uint64_t n = q.num_vars;
  const QplibConstraintKind ck = q.problem_type.constraints;
  // Constraint kinds N and B have no constraint sections, so m stays 0 and the sections sized by m
  // are skipped.
  const bool has_constraints = ck != QplibConstraintKind::N && ck != QplibConstraintKind::B;
  const bool quadratic_constraints = has_constraints && ck != QplibConstraintKind::L;
  if (has_constraints) {
    TV_TRY(q.num_constraints, read_dimension("constraints"));
  }
  const std::uint64_t m = q.num_constraints;
  // An objective of kind L has no quadratic section, so the term count is not read at all.
  if (q.problem_type.objective != QplibObjectiveKind::L) {
    TV_TRY(q.objective_quadratic, read_quadratic_terms(n));
  }
  TV_TRY(q.objective_linear_default, read_float());
  TV_TRY(q.objective_linear, read_sparse_values(n));
  TV_TRY(q.objective_constant, read_float());
  // Sections sized by n or m are kept as read and expanded at the end.
  std::vector<ConstraintEntry<ColumnPair>> constraint_quadratic;
  std::vector<ConstraintEntry<std::uint64_t>> constraint_linear;
  if (quadratic_constraints) {
    TV_TRY(constraint_quadratic, read_constraint_quadratic_terms(m, n));
  }
  if (has_constraints) {
    TV_TRY(constraint_linear, read_constraint_linear_terms(m, n));
  }
  TV_TRY(q.infinity, read_float());
  DenseSection<double> lower_sides, upper_sides;
  if (has_constraints) {
    TV_TRY(lower_sides, read_dense_values(m));
    TV_TRY(upper_sides, read_dense_values(m));
  }
  const QplibVariableKind vk = q.problem_type.variables;
  // Variable kind B lists no bounds or types, so every variable defaults to binary with bounds 0
  // and 1.
  DenseSection<double> var_lower{0.0, {}}, var_upper{1.0, {}};
  DenseSection<QplibVariableType> var_types{QplibVariableType::Binary, {}};
  if (vk != QplibVariableKind::B) {
    TV_TRY(var_lower, read_dense_values(n));
    TV_TRY(var_upper, read_dense_values(n));
    if (vk == QplibVariableKind::M || vk == QplibVariableKind::G) {
      TV_TRY(var_types, read_variable_types(n));
    } else {
      var_types.default_value = vk == QplibVariableKind::I ? QplibVariableType::Integer
                                                           : QplibVariableType::Continuous;
    }
  }
  TV_TRY(q.default_starting_x, read_float());
  TV_TRY(q.starting_x, read_sparse_values(n));
  if (has_constraints) {
    TV_TRY(q.default_starting_y, read_float());
    TV_TRY(q.starting_y, read_sparse_values(m));
  }
  TV_TRY(q.default_starting_z, read_float());
  TV_TRY(q.starting_z, read_sparse_values(n));
  TV_TRY(q.var_names, read_names(n, false));
  // A file without constraints may end before the constraint-name section.
  TV_TRY(q.constr_names, read_names(m, m == 0));

  // Every vector sized by n or m is built after this check, so an oversized declaration fails
  // before any large allocation.
  TV_CHECK(check_declared_sizes(n, m));
  if (quadratic_constraints) {
    q.constraint_quadratic = by_constraint<QplibQuadraticMap>(constraint_quadratic, m);
  }
  if (has_constraints) {
    q.constraint_linear = by_constraint<QplibSparseMap>(constraint_linear, m);
    finite_constraint_sides(lower_sides.expand(m), q.infinity, q.constraint_lower_indices,
                            q.constraint_lower_values);
    finite_constraint_sides(upper_sides.expand(m), q.infinity, q.constraint_upper_indices,
                            q.constraint_upper_values);
  }
  q.var_lower = var_lower.expand(n);
  q.var_upper = var_upper.expand(n);
  q.var_types = var_types.expand(n);
  if (vk != QplibVariableKind::C && vk != QplibVariableKind::B) {
    mark_binary_integers(q.var_types, q.var_lower, q.var_upper);
  }
  return q;
}

}  // namespace

// Example: with infinity 1e20, -1e20 and 3e20 count as infinite but 9.9e19 does not. An infinity
// of 0 or below means no value counts.
bool qplib_is_infinite(double value, double infinity) {
  return infinity > 0 && std::fabs(value) >= infinity;
}

// Works on the instance as stored, so it should be called after parsing, once instance.infinity is
// set.
void apply_infinity(QplibInstance& instance) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto widen = [&](std::vector<double>& values) {
    for (double& v : values)
      if (qplib_is_infinite(v, instance.infinity)) v = v < 0 ? -kInf : kInf;
  };
  widen(instance.var_lower);
  widen(instance.constraint_lower_values);
  widen(instance.var_upper);
  widen(instance.constraint_upper_values);
}

// Each call makes a fresh reader, so line counts and polling start over, and the source is read
// from where it stands.
Result<QplibInstance> parse_qplib(ByteSource& source, ReadInterrupt interrupt) {
  auto reader = std::make_unique<QplibReader>(source, interrupt);
  return reader->run();
}

// The same interrupt is given to the open and to the read, so both can be stopped.
Result<QplibInstance> read_qplib_file(const std::string& path, ReadInterrupt interrupt) {
  TV_TRY(std::unique_ptr<FileSource> file, FileSource::open(path, interrupt));
  return parse_qplib(*file, interrupt);
}

}  // namespace tarvolin::dataset
