#include "dataset/src/mps/parser.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "dataset/src/io/line_reader.h"
#include "dataset/src/text/number.h"

namespace tarvolin::dataset {
namespace {

enum class Section : std::uint8_t { None, Rows, Columns, Rhs, Ranges, Bounds, Endata };

constexpr std::uint32_t kInterruptInterval = 4096;
constexpr std::size_t kMergeSlack = std::size_t{1} << 16;
// Names are held twice (in order and in the index). A name is a few bytes of
// a line that gzip keeps small, but a long name repeated with one character
// changed shrinks to almost nothing: the names held are bounded by the
// compressed bytes read, far above what real files need.
constexpr std::uint64_t kFreeNameBytes = std::uint64_t{16} << 20;
constexpr std::uint64_t kNameBytesPerInputByte = 16;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Splits at runs of whitespace into `fields` (no empty field).
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && is_space(line[k])) ++k;
    std::size_t start = k;
    while (k < line.size() && !is_space(line[k])) ++k;
    if (k > start) fields.push_back(line.substr(start, k - start));
  }
}

std::string line_suffix(std::uint64_t line) { return " (at line " + std::to_string(line) + ")"; }

// The state of one read: the model under construction and the reader's own
// fields. Each section's lines go to their own handler; a header line decides
// which section the following data lines belong to.
class MpsReader {
 public:
  explicit MpsReader(const GzipSource& input) : input_(input) {}
  Result<MpsModel> run(LineReader& lines, ReadInterrupt interrupt);

 private:
  Error fail(std::string text) const {
    return Error::value(std::move(text) + line_suffix(line_number_));
  }
  Status header_line(std::string_view line);
  Status data_line(std::string_view line);
  Status objsense_value(std::string_view value);
  Status rows_line();
  Status columns_line();
  Status rhs_line();
  Status ranges_line();
  Status bounds_line();
  Status check_field_count(const char* section, bool ok, const char* expected);
  Result<double> number(std::string_view token) const;
  Result<ColumnId> column_id(std::string_view name);
  Result<RowId> add_row(std::string name, RowEntries entries);
  bool has_range(RowId row) const { return row < ranged_.size() && ranged_[row]; }
  void mark_ranged(RowId row) {
    if (row >= ranged_.size()) ranged_.resize(row + std::size_t{1}, false);
    ranged_[row] = true;
  }
  void merge_repeated_entries();
  std::string free_copy_name(const std::string& row_name);
  Status hold_name(std::size_t length);
  void finish();

  const GzipSource& input_;
  std::uint64_t name_bytes_ = 0;

  MpsModel model_;
  Section section_ = Section::None;
  bool integer_marker_ = false;
  bool objsense_pending_ = false;
  bool ended_ = false;
  std::uint64_t line_number_ = 0;
  // The column of the last COLUMNS line, and the marker state it was read in;
  // forgotten by anything that can change a column's kind.
  std::optional<ColumnId> last_column_;
  bool last_marker_ = false;
  std::vector<std::string_view> fields_;
  std::vector<bool> ranged_;  // by row: has a range, or is a range's copy
  // By row: the length from which a search for a free name of the row's stem
  // and more "_" goes on (0: none yet). Every shorter name from the row's own
  // up to it is taken, and rows are never removed, so the skip stays true.
  std::vector<std::size_t> free_name_from_;
  // Row entries held, and held after the last merge of repeated pairs: a file
  // that lists one pair again and again must not grow the model with it.
  std::size_t stored_entries_ = 0;
  std::size_t merged_entries_ = 0;
};

Result<double> MpsReader::number(std::string_view token) const {
  Parsed<double> parsed = parse_float(token);
  if (auto* value = std::get_if<double>(&parsed)) return *value;
  return fail("invalid float literal");
}

Result<ColumnId> MpsReader::column_id(std::string_view name) {
  if (auto at = model_.columns.position(name)) return static_cast<ColumnId>(*at);
  if (model_.columns.size() >= std::numeric_limits<ColumnId>::max()) return fail("Too many columns");
  TV_CHECK(hold_name(name.size()));
  model_.columns.insert(std::string(name));
  return static_cast<ColumnId>(model_.columns.size() - 1);
}

Result<RowId> MpsReader::add_row(std::string name, RowEntries entries) {
  if (auto* row = model_.rows.find(name)) {
    *row = std::move(entries);
    return static_cast<RowId>(*model_.rows.position(name));
  }
  if (model_.rows.size() >= std::numeric_limits<RowId>::max()) return fail("Too many rows");
  TV_CHECK(hold_name(name.size()));
  model_.rows.set(std::move(name), std::move(entries));
  return static_cast<RowId>(model_.rows.size() - 1);
}

Status MpsReader::check_field_count(const char* section, bool ok, const char* expected) {
  if (ok) return Status();
  return fail(std::string("Expected ") + expected + " fields in a " + section + " line, found " +
              std::to_string(fields_.size()));
}

Status MpsReader::header_line(std::string_view line) {
  if (line.size() >= 4 && line.substr(0, 4) == "NAME") {
    model_.name = std::string(trim(line.substr(4)));
    return Status();
  }
  if (line.size() >= 8 && line.substr(0, 8) == "OBJSENSE") {
    std::string_view value = trim(line.substr(8));
    if (value.empty()) {
      objsense_pending_ = true;
      return Status();
    }
    return objsense_value(value);
  }
  std::string_view keyword = trim(line);
  if (keyword == "ROWS") section_ = Section::Rows;
  else if (keyword == "COLUMNS") section_ = Section::Columns;
  else if (keyword == "RHS") section_ = Section::Rhs;
  else if (keyword == "RANGES") section_ = Section::Ranges;
  else if (keyword == "BOUNDS") section_ = Section::Bounds;
  else if (keyword == "ENDATA") section_ = Section::Endata;
  else return fail("Invalid header line: " + std::string(keyword));
  return Status();
}

Status MpsReader::objsense_value(std::string_view value) {
  if (value == "MIN") model_.sense = MpsSense::Minimize;
  else if (value == "MAX") model_.sense = MpsSense::Maximize;
  else return fail("Invalid OBJSENSE: " + std::string(value));
  return Status();
}

Status MpsReader::data_line(std::string_view line) {
  split_fields(line, fields_);
  if (objsense_pending_) {
    objsense_pending_ = false;
    return objsense_value(fields_[0]);
  }
  switch (section_) {
    case Section::None: return fail("Invalid header line: " + std::string(line));
    case Section::Rows: return rows_line();
    case Section::Columns: return columns_line();
    case Section::Rhs: return rhs_line();
    case Section::Ranges: return ranges_line();
    case Section::Bounds: return bounds_line();
    case Section::Endata: ended_ = true; return Status();
  }
  return Status();
}

Status MpsReader::rows_line() {
  TV_CHECK(check_field_count("ROWS", fields_.size() == 2, "2"));
  std::string_view type = fields_[0];
  TV_TRY(RowId row, add_row(std::string(fields_[1]), {}));
  if (type == "N") {
    if (model_.objective_name.empty()) model_.objective_name = std::string(fields_[1]);
  } else if (type == "E") {
    model_.eq_rows.insert(row);
  } else if (type == "G") {
    model_.gte_rows.insert(row);
  } else if (type == "L") {
    model_.lte_rows.insert(row);
  } else {
    return fail("Invalid row type: " + std::string(type));
  }
  return Status();
}

Status MpsReader::columns_line() {
  if (fields_.size() >= 2 && fields_[1] == "'MARKER'") {
    TV_CHECK(check_field_count("COLUMNS marker", fields_.size() >= 3, "at least 3"));
    if (fields_[2] == "'INTORG'") integer_marker_ = true;
    else if (fields_[2] == "'INTEND'") integer_marker_ = false;
    else return fail("Invalid marker in COLUMN section: " + std::string(fields_[2]));
    return Status();
  }
  TV_CHECK(check_field_count("COLUMNS", fields_.size() == 3 || fields_.size() == 5, "3 or 5"));
  // The lines of one column usually follow each other: the column of the
  // line before needs no lookup, and its kind is set already.
  ColumnId column;
  bool same_as_before = last_column_ && last_marker_ == integer_marker_ &&
                        fields_[0] == model_.column_name(*last_column_);
  if (same_as_before) {
    column = *last_column_;
  } else {
    TV_TRY(column, column_id(fields_[0]));
    last_column_ = column;
    last_marker_ = integer_marker_;
  }
  // A column is one variable of one kind: listed again, inside or outside a
  // marker block, it is not added to a second kind. An integer marker wins
  // over an earlier unmarked listing.
  if (!same_as_before && !model_.binary_columns.contains(column)) {
    if (integer_marker_) {
      model_.continuous_columns.remove(column);
      model_.integer_columns.insert(column);
    } else if (!model_.integer_columns.contains(column)) {
      model_.continuous_columns.insert(column);
    }
  }
  for (std::size_t k = 1; k + 1 < fields_.size(); k += 2) {
    TV_TRY(double value, number(fields_[k + 1]));
    std::string_view row = fields_[k];
    if (row == model_.objective_name) {
      model_.objective.set(column, value);
    } else if (RowEntries* entries = model_.rows.find(row)) {
      entries->emplace_back(column, value);
      ++stored_entries_;
    } else {
      return fail("Unknown row name: " + std::string(row));
    }
  }
  // Merged when the entries have doubled since the last merge (and beyond
  // the columns and rows, which each merge walks): linear time overall.
  if (stored_entries_ >
      2 * merged_entries_ + model_.columns.size() + model_.rows.size() + kMergeSlack) {
    merge_repeated_entries();
  }
  return Status();
}

Status MpsReader::rhs_line() {
  TV_CHECK(check_field_count("RHS", fields_.size() == 3 || fields_.size() == 5, "3 or 5"));
  for (std::size_t k = 1; k + 1 < fields_.size(); k += 2) {
    TV_TRY(double value, number(fields_[k + 1]));
    if (!model_.rhs.contains(fields_[k])) {
      TV_CHECK(hold_name(fields_[k].size()));
    }
    model_.rhs.set(std::string(fields_[k]), value);
  }
  return Status();
}

Status MpsReader::ranges_line() {
  TV_CHECK(check_field_count("RANGES", fields_.size() == 3 || fields_.size() == 5, "3 or 5"));
  for (std::size_t k = 1; k + 1 < fields_.size(); k += 2) {
    TV_TRY(double range, number(fields_[k + 1]));
    if (range == 0.0) return fail("RANGES with 0.0 is not supported");
    std::string row_name(fields_[k]);
    std::optional<std::size_t> at = model_.rows.position(row_name);
    if (!at) return fail("Unknown row name: " + row_name);
    RowId row = static_cast<RowId>(*at);
    // A row is copied once: a second range (on the row or on its copy) would
    // copy it again, and each copy of a long row costs as much as the row.
    if (has_range(row)) return fail("Row already has a range: " + row_name);
    std::string copy_name = free_copy_name(row_name);
    RowEntries entries = model_.rows.entries()[row].second;
    stored_entries_ += entries.size();
    TV_TRY(RowId copy, add_row(copy_name, std::move(entries)));
    mark_ranged(row);
    mark_ranged(copy);
    const double* found = model_.rhs.find(row_name);
    double b = found ? *found : 0.0;
    double magnitude = range < 0 ? -range : range;
    if (model_.eq_rows.contains(row)) {
      model_.eq_rows.remove(row);
      if (range > 0) {
        model_.gte_rows.insert(row);
        model_.lte_rows.insert(copy);
        model_.rhs.set(copy_name, b + range);
      } else {
        model_.lte_rows.insert(row);
        model_.gte_rows.insert(copy);
        model_.rhs.set(copy_name, b - magnitude);
      }
    } else if (model_.gte_rows.contains(row)) {
      model_.lte_rows.insert(copy);
      model_.rhs.set(copy_name, b + magnitude);
    } else if (model_.lte_rows.contains(row)) {
      model_.gte_rows.insert(copy);
      model_.rhs.set(copy_name, b - magnitude);
    }
  }
  return Status();
}

Status MpsReader::bounds_line() {
  last_column_.reset();
  TV_CHECK(check_field_count("BOUNDS", !fields_.empty(), "at least 1"));
  std::string_view type = fields_[0];
  std::size_t needed;
  if (type == "LO" || type == "UP" || type == "FX" || type == "UI" || type == "LI") needed = 4;
  else if (type == "MI" || type == "FR" || type == "BV") needed = 3;
  else if (type == "PL") needed = 1;
  else return fail("Invalid bound type: " + std::string(type));
  if (fields_.size() < needed) {
    return fail("Expected at least " + std::to_string(needed) + " fields in a BOUNDS line of type " +
                std::string(type) + ", found " + std::to_string(fields_.size()));
  }
  if (type == "PL") return Status();
  double value = 0.0;
  if (needed == 4) {
    TV_TRY(value, number(fields_[3]));
  }
  TV_TRY(ColumnId column, column_id(fields_[2]));
  constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
  if (type == "LO") {
    model_.lower_bounds.set(column, value);
  } else if (type == "UP") {
    model_.upper_bounds.set(column, value);
  } else if (type == "FX") {
    model_.lower_bounds.set(column, value);
    model_.upper_bounds.set(column, value);
  } else if (type == "MI" || type == "FR") {
    model_.lower_bounds.set(column, kMinusInfinity);
  } else if (type == "BV") {
    model_.integer_columns.remove(column);
    model_.continuous_columns.remove(column);
    model_.binary_columns.insert(column);
  } else {
    // UI or LI: an integer column, and of no other kind.
    model_.binary_columns.remove(column);
    model_.continuous_columns.remove(column);
    model_.integer_columns.insert(column);
    if (type == "UI") model_.upper_bounds.set(column, value);
    else model_.lower_bounds.set(column, value);
  }
  return Status();
}

// The row's name followed by the fewest "_" that no row has yet. Searches of
// rows that share a stem (c, c_, c__, ...) skip what earlier searches walked.
std::string MpsReader::free_copy_name(const std::string& row_name) {
  std::string name = row_name + "_";
  std::vector<RowId> walked;
  while (std::optional<std::size_t> at = model_.rows.position(name)) {
    walked.push_back(static_cast<RowId>(*at));
    std::size_t from = *at < free_name_from_.size() ? free_name_from_[*at] : 0;
    name.resize(std::max(from, name.size() + 1), '_');
  }
  if (!walked.empty()) {
    if (free_name_from_.size() < model_.rows.size()) free_name_from_.resize(model_.rows.size(), 0);
    // The name found is taken by the copy next.
    for (RowId r : walked) free_name_from_[r] = name.size() + 1;
  }
  return name;
}

Status MpsReader::hold_name(std::size_t length) {
  name_bytes_ += length;
  const std::uint64_t affordable =
      kFreeNameBytes + kNameBytesPerInputByte * input_.input_bytes();
  if (name_bytes_ <= affordable) return Status();
  return fail("Names longer than " + std::to_string(affordable) + " bytes in all from " +
              std::to_string(input_.input_bytes()) + " bytes of gzip data");
}

void MpsReader::finish() {
  for (const auto& [column, upper] : model_.upper_bounds) {
    if (upper != 1.0 || !model_.integer_columns.contains(column)) continue;
    const double* lower = model_.lower_bounds.find(column);
    if (lower != nullptr && *lower != 0.0) continue;
    model_.integer_columns.remove(column);
    model_.binary_columns.insert(column);
  }
  merge_repeated_entries();
}

// Each column once per row: first place, last value. Merging early gives the
// same rows as merging once at the end.
void MpsReader::merge_repeated_entries() {
  std::vector<std::size_t> place(model_.columns.size());
  std::vector<RowId> seen_in(model_.columns.size(), std::numeric_limits<RowId>::max());
  std::size_t total = 0;
  for (RowId row = 0; row < model_.rows.size(); ++row) {
    RowEntries& entries = model_.rows.value_at(row);
    std::size_t kept = 0;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      auto [column, value] = entries[k];
      if (seen_in[column] == row) {
        entries[place[column]].second = value;
        continue;
      }
      seen_in[column] = row;
      place[column] = kept;
      entries[kept++] = entries[k];
    }
    entries.resize(kept);
    total += kept;
  }
  stored_entries_ = merged_entries_ = total;
}

Result<MpsModel> MpsReader::run(LineReader& lines, ReadInterrupt interrupt) {
  std::uint32_t until_poll = kInterruptInterval;
  while (!ended_) {
    auto next = lines.next();
    line_number_ = lines.line_number() + (next.ok() ? 0 : 1);
    if (!next.ok()) {
      // A read that could not go on names its line; an interrupt stays itself.
      Error error = std::move(next).error();
      if (error.kind != ErrorKind::ValueError || is_fatal(error)) return error;
      return fail(std::move(error.message));
    }
    if (!next->has_value()) break;
    std::string_view line = **next;
    if (!is_valid_utf8(line)) return fail("Line is not valid UTF-8");
    if (interrupt != nullptr && --until_poll == 0) {
      until_poll = kInterruptInterval;
      TV_CHECK(interrupt());
    }
    if (trim(line).empty() || line[0] == '*') continue;
    if (line[0] == ' ') {
      TV_CHECK(data_line(line));
    } else {
      TV_CHECK(header_line(line));
    }
  }
  finish();
  return std::move(model_);
}

}  // namespace

Result<MpsModel> read_mps(ByteSource& gzip_data, ReadInterrupt interrupt) {
  GzipSource text(gzip_data);
  LineReader lines(text);
  auto reader = std::make_unique<MpsReader>(text);
  return reader->run(lines, interrupt);
}

Result<MpsModel> read_mps_file(const std::string& path, ReadInterrupt interrupt) {
  TV_TRY(std::unique_ptr<FileSource> file, FileSource::open(path, interrupt));
  return read_mps(*file, interrupt);
}

}  // namespace tarvolin::dataset
