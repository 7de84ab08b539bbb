// Reader of gzip-compressed MPS files in free form: the fields of a line are
// separated by whitespace, column positions play no part.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataset/src/io/byte_source.h"
#include "dataset/src/ordered.h"
#include "util/error.h"

namespace tarvolin::dataset {

enum class MpsSense : std::uint8_t { Minimize, Maximize };

// Columns are numbered by first mention (COLUMNS or BOUNDS) in `columns`;
// rows by their place in `rows`. Row names are unique, so the numbers stand
// for the names everywhere below.
using ColumnId = std::uint32_t;
using RowId = std::uint32_t;

// One row's coefficients: each column once, in the order of its first entry,
// with the value of its last entry.
using RowEntries = std::vector<std::pair<ColumnId, double>>;

struct MpsModel {
  std::string name;
  std::string objective_name;        // the first N row; empty when there is none
  OrderedSet<std::string> columns;   // every column name met, by id
  OrderedIdMap<ColumnId, double> objective;
  OrderedMap<std::string, RowEntries> rows;  // every row of ROWS, then RANGES copies
  OrderedMap<std::string, double> rhs;       // by row name, any name
  OrderedIdMap<ColumnId, double> upper_bounds;
  OrderedIdMap<ColumnId, double> lower_bounds;
  OrderedIdSet<ColumnId> integer_columns;
  OrderedIdSet<ColumnId> binary_columns;
  OrderedIdSet<ColumnId> continuous_columns;
  OrderedIdSet<RowId> eq_rows;
  OrderedIdSet<RowId> gte_rows;
  OrderedIdSet<RowId> lte_rows;
  MpsSense sense = MpsSense::Minimize;

  const std::string& column_name(ColumnId id) const { return columns[id]; }
  const std::string& row_name(RowId id) const { return rows.entries()[id].first; }
};

// Reads the whole source (gzip data) into a model. Every parse error is a
// ValueError whose text ends in " (at line N)"; data that is not gzip, a broken
// gzip stream, a read error or a line that is not UTF-8 is an error too.
Result<MpsModel> read_mps(ByteSource& gzip_data, ReadInterrupt interrupt = nullptr);
// Opens the file first; an open failure is the operating system's text.
Result<MpsModel> read_mps_file(const std::string& path, ReadInterrupt interrupt = nullptr);

}  // namespace tarvolin::dataset
