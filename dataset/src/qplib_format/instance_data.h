// The lists of one QPLIB instance that fill the generic QPLIB problem. The
// variables are split into the families binary (b), integer (i) and
// continuous (r), each numbered from 0 in ascending variable order; quadratic
// terms are filed under the type pairs bb, ii, rr, bi, br, ir.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dataset/src/qplib_format/parser.h"
#include "util/error.h"

namespace tarvolin::dataset {

using ColumnPair = std::pair<std::uint64_t, std::uint64_t>;

// The type pairs in their fixed order, and each pair's two families.
enum class QplibPair : std::uint8_t { BB, II, RR, BI, BR, IR };
inline constexpr std::array<QplibPair, 6> kQplibPairs = {QplibPair::BB, QplibPair::II,
                                                         QplibPair::RR, QplibPair::BI,
                                                         QplibPair::BR, QplibPair::IR};
// Families in their fixed order: binary, integer, continuous.
inline constexpr std::array<QplibVariableType, 3> kQplibFamilies = {
    QplibVariableType::Binary, QplibVariableType::Integer, QplibVariableType::Continuous};

std::string_view pair_name(QplibPair pair);       // "bb"
std::string_view pair_long_name(QplibPair pair);  // "binary * binary"
std::pair<QplibVariableType, QplibVariableType> pair_families(QplibPair pair);
char family_letter(QplibVariableType family);            // 'b', 'i', 'r'
std::string_view family_long_name(QplibVariableType family);  // "binary"

struct QplibQuadraticTerms {
  // Indexed by QplibPair: coefficients and their (first, second) local indices.
  std::array<std::vector<double>, 6> values;
  std::array<std::vector<ColumnPair>, 6> columns;

  const std::vector<double>& of(QplibPair p) const { return values[static_cast<int>(p)]; }
  const std::vector<ColumnPair>& columns_of(QplibPair p) const {
    return columns[static_cast<int>(p)];
  }
};

struct QplibLinearTerms {
  // Indexed by family position (binary, integer, continuous).
  std::array<std::vector<double>, 3> values;
  std::array<std::vector<std::uint64_t>, 3> columns;
};

struct QplibInstanceData {
  std::string name;
  QplibSense sense = QplibSense::Minimize;
  std::uint64_t nb = 0, ni = 0, nr = 0;
  std::vector<double> li, ui, lr, ur;
  QplibQuadraticTerms q0;
  std::vector<double> b0_b, b0_i, b0_r;
  double objective_constant = 0.0;
  std::vector<QplibQuadraticTerms> constraint_quadratic;
  std::vector<QplibLinearTerms> constraint_linear;
  std::vector<double> constr_c_l;
  std::vector<std::uint64_t> gte_idx;
  std::vector<double> constr_c_u;
  std::vector<std::uint64_t> lte_idx;
};

// Fails with ValueError for a term whose variable index is not below the
// number of variables (the reader refuses such files already).
Result<QplibInstanceData> build_qplib_instance_data(const QplibInstance& instance);

}  // namespace tarvolin::dataset
