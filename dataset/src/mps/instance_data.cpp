/*
 * Turns a parsed MPS model into the flat arrays of MpsInstanceData. For each column family
 * (binary, integer, continuous) it builds bounds and objective coefficients indexed by position in
 * that family's ordered set. For each row it records the right-hand side and the constraint kind,
 * and splits the row's coefficients into one value list and one position list per family. Rows are
 * taken in order and each row pushes a slot onto every per-family list, so slot r always belongs
 * to row r, even when it is empty.
 */
#include "dataset/src/mps/instance_data.h"

#include <limits>

namespace tarvolin::dataset {

ColumnBounds mps_column_bounds(const OrderedIdSet<ColumnId>& columns,
                               const OrderedIdMap<ColumnId, double>& lower_bounds,
                               const OrderedIdMap<ColumnId, double>& upper_bounds) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  ColumnBounds bounds{std::vector<double>(columns.size(), 0.0),
                      std::vector<double>(columns.size(), kInfinity)};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const double* lower = lower_bounds.find(columns[i]);
    const double* upper = upper_bounds.find(columns[i]);
    // With no lower bound given, an upper bound of zero or below makes the lower bound minus
    // infinity: UP -5 alone gives [-inf, -5] rather than [0, -5], and UP 0 alone gives [-inf, 0].
    if (upper != nullptr) {
      bounds.upper[i] = *upper;
      if (lower == nullptr && *upper <= 0.0) bounds.lower[i] = -kInfinity;
    }
    // An explicit lower bound always replaces both the default 0 and the minus infinity set just
    // above.
    if (lower != nullptr) bounds.lower[i] = *lower;
  }
  return bounds;
}

std::vector<double> mps_objective_coefficients(const OrderedIdSet<ColumnId>& columns,
                                               const OrderedIdMap<ColumnId, double>& objective) {
  std::vector<double> result;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const double* value = objective.find(columns[i]);
    if (value == nullptr) continue;
    // The vector stays empty when no column of the family has an objective entry, and is sized to
    // the whole family at the first one found: three columns with only the second in the objective
    // give {0, c, 0}.
    if (result.empty()) result.assign(columns.size(), 0.0);
    result[i] = *value;
  }
  return result;
}

MpsInstanceData build_mps_instance_data(const MpsModel& model) {
  MpsInstanceData data;
  data.name = model.name;
  data.sense = model.sense;
  // Binary columns get only a count and objective coefficients here; no bounds arrays are built
  // for them.
  data.nb = model.binary_columns.size();
  data.ni = model.integer_columns.size();
  data.nr = model.continuous_columns.size();
  ColumnBounds integer = mps_column_bounds(model.integer_columns, model.lower_bounds,
                                           model.upper_bounds);
  data.li = std::move(integer.lower);
  data.ui = std::move(integer.upper);
  ColumnBounds real = mps_column_bounds(model.continuous_columns, model.lower_bounds,
                                        model.upper_bounds);
  data.lr = std::move(real.lower);
  data.ur = std::move(real.upper);
  data.ci = mps_objective_coefficients(model.integer_columns, model.objective);
  data.cb = mps_objective_coefficients(model.binary_columns, model.objective);
  data.cr = mps_objective_coefficients(model.continuous_columns, model.objective);

  std::size_t rows = model.rows.size();
  for (auto* list : {&data.eb, &data.ei, &data.er}) list->reserve(rows);
  for (auto* list : {&data.colb, &data.coli, &data.colr}) list->reserve(rows);
  data.b.reserve(rows);
  data.eq_idx.reserve(model.eq_rows.size());
  data.lte_idx.reserve(model.lte_rows.size());
  data.gte_idx.reserve(model.gte_rows.size());

  // Families in lookup order: binary, integer, continuous.
  const OrderedIdSet<ColumnId>* families[3] = {&model.binary_columns, &model.integer_columns,
                                             &model.continuous_columns};
  std::vector<std::vector<double>>* values[3] = {&data.eb, &data.ei, &data.er};
  std::vector<std::vector<std::uint64_t>>* positions[3] = {&data.colb, &data.coli, &data.colr};
  for (RowId r = 0; r < rows; ++r) {
    const auto& [row_name, entries] = model.rows.entries()[r];
    const double* rhs = model.rhs.find(row_name);
    data.b.push_back(rhs ? *rhs : 0.0);
    // A row in none of the three sets still gets its b entry and coefficient slots, but no index
    // list entry.
    if (model.eq_rows.contains(r)) data.eq_idx.push_back(r);
    else if (model.lte_rows.contains(r)) data.lte_idx.push_back(r);
    else if (model.gte_rows.contains(r)) data.gte_idx.push_back(r);
    // Empty lists are pushed for every family first, so back() below always refers to row r.
    for (int f = 0; f < 3; ++f) {
      values[f]->emplace_back();
      positions[f]->emplace_back();
    }
    for (const auto& [column, value] : entries) {
      for (int f = 0; f < 3; ++f) {
        // Each entry goes to the first family whose set holds its column; a column found in none
        // of the three is dropped.
        if (families[f]->empty()) continue;
        auto at = families[f]->position(column);
        if (!at) continue;
        values[f]->back().push_back(value);
        positions[f]->back().push_back(*at);
        break;
      }
    }
  }
  // Row indices ascend within each list by construction.
  if (!model.objective_name.empty()) {
    if (const double* rhs = model.rhs.find(model.objective_name)) {
      data.objective_constant = 0.0 - *rhs;  // +0.0 for a side of 0
    }
  }
  return data;
}

}  // namespace tarvolin::dataset
