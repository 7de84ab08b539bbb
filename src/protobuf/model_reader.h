// The model reader: decoded messages of the model schema back into model
// values, rebuilt through the model's own constructors and checks.
//
// Tables are read as trees: every reference is decoded where it is met. A
// crafted table can name nodes in a cycle, nest them very deeply or share them
// so that the tree it stands for is exponentially larger than itself; reading
// is therefore bounded. A reference costs `kReadUnitsPerLevel` units of the
// walk depth (too deep, or a cycle: "nest too deeply"), and the nodes decoded
// and the nodes the model's checks walk again are counted against budgets that
// grow with the size of the tables ("too large").
#pragma once

#include <cstddef>

#include "model/problem.h"
#include "protobuf/model_schema.h"
#include "util/error.h"

namespace tarvolin::protobuf {

// Depth units a reference costs; the writer charges the same per node, so a
// tree the writer accepts reads back.
inline constexpr std::size_t kReadUnitsPerLevel = 3;
// Nodes any body may decode to, whatever the size of its tables.
inline constexpr std::size_t kMinDecodedNodes = std::size_t{1} << 18;
// Decoded nodes allowed per node of the body's tables, above the minimum.
inline constexpr std::size_t kDecodedNodesPerTableNode = 8;
// Nodes the model's checks may walk again, per decoded node allowed.
inline constexpr std::size_t kCheckedNodesPerDecodedNode = 32;

Result<Problem> decode_problem(const pb::Problem& message);
Result<Constraint> decode_constraint(const pb::Constraint& message);
Result<CustomPenaltyTerm> decode_custom_penalty_term(const pb::CustomPenaltyTerm& message);
Result<Expression> decode_expr_as_expression(const pb::Expr& message);
// Whether an error refuses the table itself (a cycle, too deep, too large), so
// that reading it another way would fail the same.
bool is_table_refusal(const Error& error);
Result<ConditionalExpr> decode_expr_as_condition(const pb::Expr& message);

}  // namespace tarvolin::protobuf
