// The arrays of one MPS model that fill the generic MPS problem. Columns are
// split into three families (binary, integer, continuous "real"), each
// numbered by its own column set; rows are numbered by their place in `rows`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataset/src/mps/parser.h"

namespace tarvolin::dataset {

struct MpsInstanceData {
  std::string name;
  MpsSense sense = MpsSense::Minimize;
  std::uint64_t nb = 0;
  std::uint64_t ni = 0;
  std::uint64_t nr = 0;
  std::vector<double> ui, li, ur, lr;
  // Empty when no column of the family has an objective entry.
  std::vector<double> cb, ci, cr;
  // Per row: the coefficients of the family's columns and their positions.
  std::vector<std::vector<double>> eb, ei, er;
  std::vector<std::vector<std::uint64_t>> colb, coli, colr;
  std::vector<double> b;  // right-hand side per row, 0.0 when none
  std::vector<std::uint64_t> eq_idx, lte_idx, gte_idx;
  // Minus the objective row's right-hand side (solvers read that side as a
  // constant moved across); absent when the file gives none.
  std::optional<double> objective_constant;
};

MpsInstanceData build_mps_instance_data(const MpsModel& model);

struct ColumnBounds {
  std::vector<double> lower;
  std::vector<double> upper;
};
// Lower 0.0 and upper +inf by default; an upper bound of 0 or below without a
// lower bound makes the lower bound -inf.
ColumnBounds mps_column_bounds(const OrderedIdSet<ColumnId>& columns,
                               const OrderedIdMap<ColumnId, double>& lower_bounds,
                               const OrderedIdMap<ColumnId, double>& upper_bounds);
// Empty when no member has an objective entry, else one value per member.
std::vector<double> mps_objective_coefficients(const OrderedIdSet<ColumnId>& columns,
                                               const OrderedIdMap<ColumnId, double>& objective);

}  // namespace tarvolin::dataset
