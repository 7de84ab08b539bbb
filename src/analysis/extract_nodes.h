// Node extraction: a depth-first walk, node before children, that tests every
// node position against the requested node classes and keeps a copy of each
// match, duplicates included, in visit order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "model/expression.h"
#include "model/constraint.h"
#include "model/forall.h"
#include "model/problem.h"
#include "model/reduction.h"

namespace tarvolin {

// The Python class a node position is tested against, chosen by the node's
// variant and kind.
enum class NodeClass : std::uint8_t {
  NumberLit, Placeholder, Element,
  BinaryVar, IntegerVar, ContinuousVar, SemiIntegerVar, SemiContinuousVar,
  Subscript, ArrayLength,
  AbsOp, CeilOp, FloorOp, LnOp, Log10Op, Log2Op,
  PowOp, ModOp,
  AddOp, MulOp, MinOp, MaxOp,
  SumOp, ProdOp,
  EqualOp, NotEqualOp, LessThanOp, LessThanEqualOp, GreaterThanOp, GreaterThanEqualOp,
  AndOp, OrOp, XorOp,
};
inline constexpr std::size_t kNodeClassCount = 33;

// The Python class name ("BinaryVar", "AddOp", ...).
const char* node_class_name(NodeClass c);
NodeClass node_class(const Expression& e);
NodeClass node_class(const ConditionalExpr& c);
NodeClass node_class(const DecisionVar& v);

// A copy of a found node with its whole subtree, as the payload its class holds.
using NodePayload = std::variant<PyNumberLit, PyPlaceholder, PyElement, DecisionVar, PySubscript,
                                 PyArrayLength, UnaryOp, BinaryOp, CommutativeOp, ReductionOp,
                                 ComparisonOp, LogicalOp>;

struct FoundNode {
  NodeClass node_class;
  NodePayload payload;
};

class NodeExtractor {
 public:
  // `wanted` decides for each node position whether its node is kept.
  explicit NodeExtractor(std::function<bool(NodeClass)> wanted) : wanted_(std::move(wanted)) {}

  void walk_expr(const Expression& e);
  void walk_element(const PyElement& e);
  void walk_subscript(const PySubscript& s);
  void walk_decision_var(const DecisionVar& v);
  void walk_condition(const ConditionalExpr& c);
  void walk_comparison(const ComparisonOp& c);
  void walk_logical(const LogicalOp& l);
  // One forall item: its element with its set, then its condition.
  void walk_forall_item(const IndexItem& item);
  void walk_forall(const ForallList& forall);
  // Left side, right side, forall list; the constraint itself is no node.
  void walk_constraint(const Constraint& c);
  // Expression, forall list.
  void walk_penalty_term(const CustomPenaltyTerm& t);
  // The objective, each constraint in name order, each penalty term in name order.
  void walk_problem(const Problem& problem);

  std::vector<FoundNode> take() { return std::move(found_); }

 private:
  template <class T>
  void collect(NodeClass c, const T& node);
  void walk_belong_to(const PyElement& e);
  void walk_subscript_parts(const PySubscript& s);
  void walk_bound(const DecisionVarBound& b);

  std::function<bool(NodeClass)> wanted_;
  std::vector<FoundNode> found_;
};

std::vector<FoundNode> extract_nodes(const Expression& e, const std::function<bool(NodeClass)>& wanted);
std::vector<FoundNode> extract_nodes(const ConditionalExpr& c,
                                     const std::function<bool(NodeClass)>& wanted);
std::vector<FoundNode> extract_nodes(const ForallList& forall,
                                     const std::function<bool(NodeClass)>& wanted);

}  // namespace tarvolin
