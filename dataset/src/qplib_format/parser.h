// Reader of QPLIB files. Sections have no headers: each is recognised by its
// place, and which are present depends on the problem type read near the top.
// Indices in the file are one-based; everything stored is zero-based.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dataset/src/io/byte_source.h"
#include "util/error.h"

namespace tarvolin::dataset {

enum class QplibObjectiveKind : std::uint8_t { L, D, C, Q };
enum class QplibVariableKind : std::uint8_t { C, B, M, I, G };
enum class QplibConstraintKind : std::uint8_t { N, B, L, D, C, Q };

struct QplibProblemType {
  QplibObjectiveKind objective = QplibObjectiveKind::L;
  QplibVariableKind variables = QplibVariableKind::C;
  QplibConstraintKind constraints = QplibConstraintKind::N;
};

enum class QplibSense : std::uint8_t { Minimize, Maximize };
enum class QplibVariableType : std::uint8_t { Continuous = 0, Integer = 1, Binary = 2 };

// Ordered maps, so everything built from them comes out in one order.
using QplibQuadraticMap = std::map<std::pair<std::uint64_t, std::uint64_t>, double>;
using QplibSparseMap = std::map<std::uint64_t, double>;
using QplibNameMap = std::map<std::uint64_t, std::string>;

struct QplibInstance {
  std::string name;
  QplibProblemType problem_type;
  QplibSense sense = QplibSense::Minimize;
  std::uint64_t num_vars = 0;
  std::uint64_t num_constraints = 0;
  QplibQuadraticMap objective_quadratic;  // as listed: (i, j) and (j, i) are two keys
  double objective_linear_default = 0.0;
  QplibSparseMap objective_linear;
  double objective_constant = 0.0;
  std::vector<QplibQuadraticMap> constraint_quadratic;  // kinds D, C, Q: one per constraint
  std::vector<QplibSparseMap> constraint_linear;        // kinds L, D, C, Q: one per constraint
  double infinity = 0.0;
  std::vector<std::uint64_t> constraint_lower_indices;
  std::vector<double> constraint_lower_values;
  std::vector<std::uint64_t> constraint_upper_indices;
  std::vector<double> constraint_upper_values;
  std::vector<double> var_lower;
  std::vector<double> var_upper;
  std::vector<QplibVariableType> var_types;
  double default_starting_x = 0.0;
  QplibSparseMap starting_x;
  double default_starting_y = 0.0;
  QplibSparseMap starting_y;
  double default_starting_z = 0.0;
  QplibSparseMap starting_z;
  QplibNameMap var_names;
  QplibNameMap constr_names;
};

// Largest number of variables or constraints a file may declare.
inline constexpr std::uint64_t kMaxQplibDimension = 10'000'000;

// Reads the file to its last section (the constraint names) and ignores the
// rest. Every error is a ValueError; texts of errors tied to a line end in
// " (at line N)", and the end of the file reads "Unexpected end of file at
// line N".
Result<QplibInstance> parse_qplib(ByteSource& source, ReadInterrupt interrupt = nullptr);
// Opens the file first; an open failure is the operating system's text.
Result<QplibInstance> read_qplib_file(const std::string& path, ReadInterrupt interrupt = nullptr);

// True when a value stands for an infinite one: its magnitude is at or beyond
// a positive infinity value.
bool qplib_is_infinite(double value, double infinity);
// Bounds and sides that stand for infinite ones become infinities of their
// own sign.
void apply_infinity(QplibInstance& instance);

}  // namespace tarvolin::dataset
