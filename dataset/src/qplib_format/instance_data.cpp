/*
 * Turns a parsed QPLIB instance into per-family arrays: Families sorts each variable into binary,
 * integer or continuous and gives it an index local to that family, and every later step reads
 * that numbering. Bounds and dense linear objective vectors are built per family, while quadratic
 * terms are sorted into six lists by the unordered pair of their two families. A variable index
 * beyond the variable count ends the build with a ValueError, but a family member with no bound
 * entry throws InternalFault instead.
 */
#include "dataset/src/qplib_format/instance_data.h"

#include <limits>
#include <optional>

namespace tarvolin::dataset {

// Indexed by the enum's integer value, so the array must follow the order of QplibPair's
// enumerators, the same order pair_families switches over.
std::string_view pair_name(QplibPair pair) {
  static constexpr std::string_view kNames[] = {"bb", "ii", "rr", "bi", "br", "ir"};
  return kNames[static_cast<int>(pair)];
}

std::string_view pair_long_name(QplibPair pair) {
  static constexpr std::string_view kNames[] = {
      "binary * binary",     "integer * integer",     "continuous * continuous",
      "binary * integer",    "binary * continuous",   "integer * continuous"};
  return kNames[static_cast<int>(pair)];
}

// The return after the switch is reached only for a value outside the six enumerators.
std::pair<QplibVariableType, QplibVariableType> pair_families(QplibPair pair) {
  using T = QplibVariableType;
  switch (pair) {
    case QplibPair::BB: return {T::Binary, T::Binary};
    case QplibPair::II: return {T::Integer, T::Integer};
    case QplibPair::RR: return {T::Continuous, T::Continuous};
    case QplibPair::BI: return {T::Binary, T::Integer};
    case QplibPair::BR: return {T::Binary, T::Continuous};
    case QplibPair::IR: return {T::Integer, T::Continuous};
  }
  return {T::Binary, T::Binary};
}

char family_letter(QplibVariableType family) {
  switch (family) {
    case QplibVariableType::Binary: return 'b';
    case QplibVariableType::Integer: return 'i';
    case QplibVariableType::Continuous: return 'r';
  }
  return 'r';
}

std::string_view family_long_name(QplibVariableType family) {
  switch (family) {
    case QplibVariableType::Binary: return "binary";
    case QplibVariableType::Integer: return "integer";
    case QplibVariableType::Continuous: return "continuous";
  }
  return "continuous";
}

namespace {

// The position indexes members, out.values and out.columns: 0 binary, 1 integer, 2 continuous;
// comparing positions also decides which family leads a pair.
int family_position(QplibVariableType family) {
  switch (family) {
    case QplibVariableType::Binary: return 0;
    case QplibVariableType::Integer: return 1;
    case QplibVariableType::Continuous: return 2;
  }
  return 2;
}

// Family and local index of every variable.
struct Families {
  std::vector<QplibVariableType> family;
  // A variable's index among the members of its own family.
  std::vector<std::uint64_t> local;
  std::array<std::vector<std::uint64_t>, 3> members;  // variable indices by family position

  explicit Families(const std::vector<QplibVariableType>& types) {
    family.reserve(types.size());
    local.reserve(types.size());
    for (std::uint64_t v = 0; v < types.size(); ++v) {
      // Any type other than Binary or Integer counts as Continuous.
      QplibVariableType f = types[v] == QplibVariableType::Binary    ? QplibVariableType::Binary
                            : types[v] == QplibVariableType::Integer ? QplibVariableType::Integer
                                                                     : QplibVariableType::Continuous;
      auto& list = members[family_position(f)];
      family.push_back(f);
      // The local index is the family's size before the push. For types [Integer, Binary, Integer]
      // the locals are 0, 0, 1 and members[1] is {0, 2}.
      local.push_back(list.size());
      list.push_back(v);
    }
  }

  // The message counts from 1: index 5 with 5 variables reads "Variable index 6 is out of range
  // for 5 variables".
  Status check(std::uint64_t variable) const {
    if (variable < family.size()) return Status();
    return Error::value("Variable index " + std::to_string(variable + 1) +
                        " is out of range for " + std::to_string(family.size()) + " variables");
  }
};

// Fills lower and upper in the order of the family's members, so entry k belongs to local index k.
void gather_bounds(const Families& f, int position, const QplibInstance& q,
                   std::vector<double>& lower, std::vector<double>& upper) {
  const auto& members = f.members[position];
  lower.reserve(members.size());
  upper.reserve(members.size());
  for (std::uint64_t v : members) {
    if (v >= q.var_lower.size() || v >= q.var_upper.size())
      throw InternalFault("gather bounds failed: invalid index or missing bound");
    lower.push_back(q.var_lower[v]);
    upper.push_back(q.var_upper[v]);
  }
}

// The pair is unordered: (Integer, Binary) and (Binary, Integer) both give BI, and (Continuous,
// Integer) gives IR.
QplibPair pair_of(QplibVariableType a, QplibVariableType b) {
  using T = QplibVariableType;
  if (a == b) return a == T::Binary ? QplibPair::BB : a == T::Integer ? QplibPair::II : QplibPair::RR;
  bool has_binary = a == T::Binary || b == T::Binary;
  bool has_integer = a == T::Integer || b == T::Integer;
  if (has_binary && has_integer) return QplibPair::BI;
  if (has_binary) return QplibPair::BR;
  return QplibPair::IR;
}

// The map is ordered by (row, column) already.
Result<QplibQuadraticTerms> group_quadratic(const QplibQuadraticMap& terms, const Families& f) {
  QplibQuadraticTerms out;
  for (const auto& [key, value] : terms) {
    auto [i, j] = key;
    TV_CHECK(f.check(i));
    TV_CHECK(f.check(j));
    // Diagonal entries are halved and off-diagonal ones kept: (3,3) with 2.0 is stored as 1.0,
    // while (3,4) with 2.0 stays 2.0.
    double coefficient = i == j ? value * 0.5 : value;
    QplibVariableType fi = f.family[i];
    QplibVariableType fj = f.family[j];
    QplibPair pair = pair_of(fi, fj);
    // The pair's first family comes first in the column pair.
    bool swap = family_position(fi) > family_position(fj);
    ColumnPair columns = swap ? ColumnPair{f.local[j], f.local[i]} : ColumnPair{f.local[i], f.local[j]};
    // values and columns of one pair stay parallel: entry k of each describes the same term.
    out.values[static_cast<int>(pair)].push_back(coefficient);
    out.columns[static_cast<int>(pair)].push_back(columns);
  }
  return out;
}

Result<QplibLinearTerms> group_linear(const QplibSparseMap& terms, const Families& f) {
  QplibLinearTerms out;
  for (const auto& [variable, value] : terms) {
    TV_CHECK(f.check(variable));
    int position = family_position(f.family[variable]);
    out.values[position].push_back(value);
    out.columns[position].push_back(f.local[variable]);
  }
  return out;
}

// One value per family member, in member order; a variable with no entry in the sparse map takes
// objective_linear_default.
std::vector<double> dense_objective_linear(const Families& f, int position,
                                           const QplibInstance& q) {
  std::vector<double> out;
  out.reserve(f.members[position].size());
  for (std::uint64_t v : f.members[position]) {
    auto it = q.objective_linear.find(v);
    out.push_back(it != q.objective_linear.end() ? it->second : q.objective_linear_default);
  }
  return out;
}

}  // namespace

Result<QplibInstanceData> build_qplib_instance_data(const QplibInstance& q) {
  Families f(q.var_types);
  QplibInstanceData d;
  d.nb = f.members[0].size();
  d.ni = f.members[1].size();
  d.nr = f.members[2].size();
  // Only the integer and continuous families get bound vectors here.
  gather_bounds(f, 1, q, d.li, d.ui);
  gather_bounds(f, 2, q, d.lr, d.ur);
  // The first out-of-range variable index stops the build and returns that error.
  TV_TRY(d.q0, group_quadratic(q.objective_quadratic, f));
  d.b0_b = dense_objective_linear(f, 0, q);
  d.b0_i = dense_objective_linear(f, 1, q);
  d.b0_r = dense_objective_linear(f, 2, q);
  d.constraint_quadratic.reserve(q.constraint_quadratic.size());
  for (const auto& terms : q.constraint_quadratic) {
    TV_TRY(auto grouped, group_quadratic(terms, f));
    d.constraint_quadratic.push_back(std::move(grouped));
  }
  d.constraint_linear.reserve(q.constraint_linear.size());
  for (const auto& terms : q.constraint_linear) {
    TV_TRY(auto grouped, group_linear(terms, f));
    d.constraint_linear.push_back(std::move(grouped));
  }
  // Values and index lists are copied as given: lower values go with gte_idx, upper values with
  // lte_idx.
  d.constr_c_l = q.constraint_lower_values;
  d.gte_idx = q.constraint_lower_indices;
  d.constr_c_u = q.constraint_upper_values;
  d.lte_idx = q.constraint_upper_indices;
  d.name = q.name;
  d.sense = q.sense;
  d.objective_constant = q.objective_constant;
  return d;
}

}  // namespace tarvolin::dataset
