// The generic QPLIB problem: one problem shape for every QPLIB instance,
// written with placeholders whose values come from the instance lists.
#pragma once

#include <array>
#include <optional>

#include "dataset/src/qplib_format/instance_data.h"
#include "model/declare.h"
#include "model/expression.h"
#include "model/problem.h"
#include "util/error.h"

namespace tarvolin {

// The size placeholder and variable of every family that has members, by
// family position (binary, integer, continuous).
using QplibVariableTable = std::array<std::optional<DeclaredFamily>, 3>;

Result<Problem> build_qplib_problem(const dataset::QplibInstanceData& data);

// The objective: quadratic sums per type pair with coefficients, linear sums
// per family with variables, then the constant.
Result<Expression> qplib_objective_terms(const dataset::QplibInstanceData& data,
                                         const QplibVariableTable& table);
// The left-hand side for the constraint number `row`, shared by every
// constraint of a family.
Result<Expression> qplib_constraint_terms(const Expression& row,
                                          const dataset::QplibInstanceData& data,
                                          const QplibVariableTable& table);

}  // namespace tarvolin
