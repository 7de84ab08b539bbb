// The model writer: model values into the messages of the model schema. Every
// expression becomes an `Expr` holding a flat node table in which equal nodes
// are stored once and every id names an earlier node.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/forall.h"
#include "model/problem.h"
#include "protobuf/model_schema.h"
#include "util/error.h"

namespace tarvolin::protobuf {

// The node table of one `Expr` or `ForallList` under construction.
class NodeTableBuilder {
 public:
  // The id of the node equal to `node`, appending it when it is new.
  std::uint64_t intern(pb::ExprNode node);
  std::vector<pb::ExprNode> into_nodes() && { return std::move(nodes_); }

 private:
  std::vector<pb::ExprNode> nodes_;
  // Keyed by the node's encoding: two nodes are equal exactly when their
  // bytes are.
  std::unordered_map<std::string, std::uint64_t> ids_;
};

// Source of the message ids (UUID v4 texts).
using IdSource = Result<std::string> (*)();

// Message builders. They fail only with ProtobufSerializationError for what
// has no written form that reads back, RecursionError (DepthLimitError) for a
// tree too deep to walk, and when no id can be made.
Result<pb::Expr> serialize_expr_message(const Expression& expression, IdSource ids);
Result<pb::Expr> serialize_conditional_expr_message(const ConditionalExpr& condition,
                                                    IdSource ids);
Result<pb::ForallList> serialize_forall_list(const ForallList& forall);
Result<pb::Constraint> serialize_constraint(const Constraint& constraint, IdSource ids);
Result<pb::CustomPenaltyTerm> serialize_custom_penalty_term(const CustomPenaltyTerm& term,
                                                            IdSource ids);
Result<pb::Problem> serialize_problem(const Problem& problem, IdSource ids);

// Node writers: write the value's children, then its node; return its id.
Result<std::uint64_t> serialize_expression(NodeTableBuilder& table, const Expression& e);
Result<std::uint64_t> serialize_conditional_expr(NodeTableBuilder& table,
                                                 const ConditionalExpr& c);

// A sum or product rebuilt with the terms of nested sums (products) taken in;
// no custom LaTeX. The input is not changed.
CommutativeOp flatten_add_terms(const CommutativeOp& sum);
CommutativeOp flatten_mul_terms(const CommutativeOp& product);

}  // namespace tarvolin::protobuf
