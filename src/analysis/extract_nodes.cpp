/*
 * Collects, in walk order, the tree nodes whose NodeClass passes a caller's filter. Each walk
 * method records its own node through collect before it recurses into the children, covering
 * expressions, conditions, element sets, subscripts, decision variable shapes and bounds, forall
 * lists, constraints, penalty terms and problems. A node's class is the first class of its group
 * plus its kind value, so each kind enum, the NodeClass runs and kNames must stay in the same
 * order. Each extract_nodes overload builds a fresh extractor, walks one root and takes what it
 * collected.
 */
#include "analysis/extract_nodes.h"

#include "util/depth.h"

namespace tarvolin {

const char* node_class_name(NodeClass c) {
  // Indexed by the NodeClass value, so the entries must follow the enumerators one to one.
  static constexpr const char* kNames[kNodeClassCount] = {
      "NumberLit", "Placeholder", "Element",
      "BinaryVar", "IntegerVar", "ContinuousVar", "SemiIntegerVar", "SemiContinuousVar",
      "Subscript", "ArrayLength",
      "AbsOp", "CeilOp", "FloorOp", "LnOp", "Log10Op", "Log2Op",
      "PowOp", "ModOp",
      "AddOp", "MulOp", "MinOp", "MaxOp",
      "SumOp", "ProdOp",
      "EqualOp", "NotEqualOp", "LessThanOp", "LessThanEqualOp", "GreaterThanOp",
      "GreaterThanEqualOp",
      "AndOp", "OrOp", "XorOp",
  };
  return kNames[static_cast<std::size_t>(c)];
}

// Catches a table that is too short or a class added after XorOp, but not entries out of order.
static_assert(static_cast<std::size_t>(NodeClass::XorOp) + 1 == kNodeClassCount);

namespace {

// A kind value k picks the k-th class of the run starting at `first`: kind 2 from BinaryVar gives
// ContinuousVar.
NodeClass offset(NodeClass first, std::uint8_t kind) {
  return static_cast<NodeClass>(static_cast<std::uint8_t>(first) + kind);
}

}  // namespace

NodeClass node_class(const DecisionVar& v) {
  return offset(NodeClass::BinaryVar, static_cast<std::uint8_t>(v.kind));
}

NodeClass node_class(const Expression& e) {
  switch (e.kind()) {
    case ExprKind::NumberLit: return NodeClass::NumberLit;
    case ExprKind::Placeholder: return NodeClass::Placeholder;
    case ExprKind::Element: return NodeClass::Element;
    case ExprKind::DecisionVar: return node_class(e.as<DecisionVar>());
    case ExprKind::Subscript: return NodeClass::Subscript;
    case ExprKind::ArrayLength: return NodeClass::ArrayLength;
    case ExprKind::UnaryOp:
      return offset(NodeClass::AbsOp, static_cast<std::uint8_t>(e.as<UnaryOp>().kind));
    case ExprKind::BinaryOp:
      return offset(NodeClass::PowOp, static_cast<std::uint8_t>(e.as<BinaryOp>().kind));
    case ExprKind::CommutativeOp:
      return offset(NodeClass::AddOp, static_cast<std::uint8_t>(e.as<CommutativeOp>().kind));
    case ExprKind::ReductionOp:
      return offset(NodeClass::SumOp, static_cast<std::uint8_t>(e.as<ReductionOp>().kind));
  }
  // Reached only for a kind outside the switch.
  return NodeClass::NumberLit;
}

NodeClass node_class(const ConditionalExpr& c) {
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    return offset(NodeClass::EqualOp, static_cast<std::uint8_t>(cmp->kind));
  }
  // Any condition other than a comparison is read as a logical operator.
  return offset(NodeClass::AndOp, static_cast<std::uint8_t>(std::get<LogicalOp>(c.v).kind));
}

// Out of line, so the copied node stays off the frames of the recursive walk.
template <class T>
[[gnu::noinline]] void NodeExtractor::collect(NodeClass c, const T& node) {
  // The filter is asked once for each node visited, and a node is copied into the result only when
  // the filter accepts it.
  if (wanted_(c)) found_.push_back(FoundNode{c, NodePayload(std::in_place_type<T>, node)});
}

void NodeExtractor::walk_expr(const Expression& e) {
  DepthGuard guard;
  switch (e.kind()) {
    case ExprKind::NumberLit:
      collect(NodeClass::NumberLit, e.as<PyNumberLit>());
      break;
    case ExprKind::Placeholder:
      collect(NodeClass::Placeholder, e.as<PyPlaceholder>());
      break;
    case ExprKind::Element:
      walk_element(e.as<PyElement>());
      break;
    case ExprKind::DecisionVar:
      walk_decision_var(e.as<DecisionVar>());
      break;
    case ExprKind::Subscript:
      walk_subscript(e.as<PySubscript>());
      break;
    case ExprKind::ArrayLength: {
      const auto& a = e.as<PyArrayLength>();
      collect(NodeClass::ArrayLength, a);
      // The array is alternative 0, a placeholder collected directly; 1, an element walked with
      // its set; or 2, a subscript.
      switch (a.array.v.index()) {
        case 0: collect(NodeClass::Placeholder, std::get<0>(a.array.v)); break;
        case 1: walk_element(std::get<1>(a.array.v)); break;
        default: walk_subscript(std::get<2>(a.array.v)); break;
      }
      break;
    }
    case ExprKind::UnaryOp: {
      const auto& op = e.as<UnaryOp>();
      collect(node_class(e), op);
      walk_expr(*op.operand);
      break;
    }
    case ExprKind::BinaryOp: {
      const auto& op = e.as<BinaryOp>();
      collect(node_class(e), op);
      walk_expr(*op.left);
      walk_expr(*op.right);
      break;
    }
    case ExprKind::CommutativeOp: {
      const auto& op = e.as<CommutativeOp>();
      collect(node_class(e), op);
      for (const Expression& term : op.terms) walk_expr(term);
      break;
    }
    case ExprKind::ReductionOp: {
      const auto& op = e.as<ReductionOp>();
      // The order is the index element and its set, then any condition, then the operand, and this
      // fixes the order of the output.
      collect(node_class(e), op);
      walk_element(op.index);
      if (op.condition) walk_condition(*op.condition);
      walk_expr(*op.operand);
      break;
    }
  }
}

void NodeExtractor::walk_element(const PyElement& e) {
  DepthGuard guard;
  collect(NodeClass::Element, e);
  walk_belong_to(e);
}

void NodeExtractor::walk_belong_to(const PyElement& e) {
  const auto& set = e.belong_to.v;
  // The set is alternative 0, a range whose start and end are walked but which adds no node of its
  // own; 1, a placeholder; 2, a parent element; or 3, a subscript.
  switch (set.index()) {
    case 0:
      walk_expr(*std::get<0>(set).start);
      walk_expr(*std::get<0>(set).end);
      break;
    case 1:
      collect(NodeClass::Placeholder, std::get<1>(set));
      break;
    case 2:
      walk_element(*std::get<2>(set));
      break;
    default:
      walk_subscript(std::get<3>(set));
      break;
  }
}

void NodeExtractor::walk_subscript(const PySubscript& s) {
  DepthGuard guard;
  collect(NodeClass::Subscript, s);
  walk_subscript_parts(s);
}

void NodeExtractor::walk_subscript_parts(const PySubscript& s) {
  const auto& variable = s.variable.v;
  // The base variable comes first, then each subscript expression in order.
  switch (variable.index()) {
    case 0: collect(NodeClass::Placeholder, std::get<0>(variable)); break;
    case 1: walk_element(*std::get<1>(variable)); break;
    case 2: walk_decision_var(std::get<2>(variable)); break;
    default: walk_subscript(*std::get<3>(variable)); break;
  }
  for (const Expression& item : s.subscripts.items) walk_expr(item);
}

void NodeExtractor::walk_bound(const DecisionVarBound& b) {
  // A bound is an expression, a placeholder or a subscript.
  switch (b.v.index()) {
    case 0: walk_expr(*std::get<0>(b.v)); break;
    case 1: collect(NodeClass::Placeholder, std::get<1>(b.v)); break;
    default: walk_subscript(*std::get<2>(b.v)); break;
  }
}

void NodeExtractor::walk_decision_var(const DecisionVar& v) {
  DepthGuard guard;
  // The class follows the variable's kind; the shape sizes come next, then the upper bound, then
  // the lower bound.
  collect(node_class(v), v);
  for (const Expression& size : v.shape) walk_expr(size);
  walk_bound(v.upper_bound);
  walk_bound(v.lower_bound);
}

void NodeExtractor::walk_condition(const ConditionalExpr& c) {
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    walk_comparison(*cmp);
  } else {
    walk_logical(std::get<LogicalOp>(c.v));
  }
}

void NodeExtractor::walk_comparison(const ComparisonOp& c) {
  DepthGuard guard;
  // The class is computed the same way as in node_class for a condition.
  collect(offset(NodeClass::EqualOp, static_cast<std::uint8_t>(c.kind)), c);
  walk_expr(*c.left);
  walk_expr(*c.right);
}

void NodeExtractor::walk_logical(const LogicalOp& l) {
  DepthGuard guard;
  collect(offset(NodeClass::AndOp, static_cast<std::uint8_t>(l.kind)), l);
  for (const ConditionalExpr& term : l.terms) walk_condition(term);
}

void NodeExtractor::walk_forall_item(const IndexItem& item) {
  // The element and its set come first, then the item's condition if it has one.
  walk_element(item.element);
  if (item.condition) walk_condition(*item.condition);
}

void NodeExtractor::walk_forall(const ForallList& forall) {
  for (const IndexItem& item : forall.items()) walk_forall_item(item);
}

void NodeExtractor::walk_constraint(const Constraint& c) {
  walk_expr(c.left);
  walk_expr(c.right);
  walk_forall(c.forall);
}

void NodeExtractor::walk_penalty_term(const CustomPenaltyTerm& t) {
  walk_expr(t.expression);
  walk_forall(t.forall);
}

void NodeExtractor::walk_problem(const Problem& problem) {
  walk_expr(problem.objective);
  // Constraints and penalty terms are walked in their containers' iteration order.
  for (const auto& [name, c] : problem.constraints) walk_constraint(c);
  for (const auto& [name, t] : problem.custom_penalty_terms) walk_penalty_term(t);
}

std::vector<FoundNode> extract_nodes(const Expression& e,
                                     const std::function<bool(NodeClass)>& wanted) {
  NodeExtractor extractor(wanted);
  extractor.walk_expr(e);
  return extractor.take();
}

std::vector<FoundNode> extract_nodes(const ConditionalExpr& c,
                                     const std::function<bool(NodeClass)>& wanted) {
  NodeExtractor extractor(wanted);
  extractor.walk_condition(c);
  return extractor.take();
}

std::vector<FoundNode> extract_nodes(const ForallList& forall,
                                     const std::function<bool(NodeClass)>& wanted) {
  NodeExtractor extractor(wanted);
  extractor.walk_forall(forall);
  return extractor.take();
}

}  // namespace tarvolin
