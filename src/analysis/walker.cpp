/*
 * Implements the one walk. walk_expr dispatches on an expression's kind: the five callback kinds
 * go to the virtual visit methods, and the operands of unary, binary, commutative and reduction
 * operators are walked here directly. walk_subscript, walk_condition, walk_belong_to,
 * walk_decision_var_parts and walk_array are the default descents that callbacks call to go below
 * their node, so control passes back and forth between the walk and the visitor. Every descent
 * except the private walk_bound holds a DepthGuard for the length of its call.
 */
#include "analysis/walker.h"

#include "util/depth.h"

namespace tarvolin {

void ExprVisitor::walk_expr(const Expression& e) {
  DepthGuard guard;
  switch (e.kind()) {
    // A number literal has no children and gets no callback.
    case ExprKind::NumberLit:
      break;
    case ExprKind::Placeholder:
      visit_placeholder(e.as<PyPlaceholder>());
      break;
    case ExprKind::Element:
      visit_element(e.as<PyElement>());
      break;
    case ExprKind::DecisionVar:
      visit_decision_var(e.as<DecisionVar>());
      break;
    // A subscript is walked rather than handed to a callback: its variable goes to its own
    // callback, and then each subscript item is walked.
    case ExprKind::Subscript:
      walk_subscript(e.as<PySubscript>());
      break;
    case ExprKind::ArrayLength:
      visit_array_length(e.as<PyArrayLength>());
      break;
    case ExprKind::UnaryOp:
      walk_expr(*e.as<UnaryOp>().operand);
      break;
    case ExprKind::BinaryOp: {
      const auto& op = e.as<BinaryOp>();
      walk_expr(*op.left);
      walk_expr(*op.right);
      break;
    }
    case ExprKind::CommutativeOp:
      for (const Expression& term : e.as<CommutativeOp>().terms) walk_expr(term);
      break;
    case ExprKind::ReductionOp: {
      const auto& op = e.as<ReductionOp>();
      // A reduction is walked in this order: its index (through visit_index, so a visitor can
      // treat sum and product indices apart from other elements), then the condition if there is
      // one, then the operand.
      visit_index(op.index);
      if (op.condition) walk_condition(*op.condition);
      walk_expr(*op.operand);
      break;
    }
  }
}

void ExprVisitor::walk_subscript(const PySubscript& s) {
  DepthGuard guard;
  const auto& variable = s.variable.v;
  // The case numbers are the alternative order of the subscripted variable's variant: placeholder,
  // boxed element, decision variable, nested subscript. Reordering that variant would silently
  // send nodes to the wrong callback.
  switch (variable.index()) {
    case 0:
      visit_placeholder(std::get<0>(variable));
      break;
    case 1:
      visit_element(*std::get<1>(variable));
      break;
    case 2:
      visit_decision_var(std::get<2>(variable));
      break;
    case 3:
      walk_subscript(*std::get<3>(variable));
      break;
  }
  // The subscript items are walked even when the variable's callback chose not to descend below
  // the variable.
  for (const Expression& item : s.subscripts.items) walk_expr(item);
}

void ExprVisitor::walk_condition(const ConditionalExpr& c) {
  DepthGuard guard;
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    walk_expr(*cmp->left);
    walk_expr(*cmp->right);
    return;
  }
  // Anything that is not a comparison is read as a LogicalOp; std::get throws bad_variant_access
  // for any other alternative.
  for (const ConditionalExpr& term : std::get<LogicalOp>(c.v).terms) walk_condition(term);
}

void ExprVisitor::walk_belong_to(const PyElement& e) {
  DepthGuard guard;
  const auto& set = e.belong_to.v;
  // The alternatives are a range (start, then end), a placeholder set, a boxed element set and a
  // subscripted set, in that variant order.
  switch (set.index()) {
    case 0:
      walk_expr(*std::get<0>(set).start);
      walk_expr(*std::get<0>(set).end);
      break;
    case 1:
      visit_placeholder(std::get<1>(set));
      break;
    case 2:
      visit_element(*std::get<2>(set));
      break;
    case 3:
      walk_subscript(std::get<3>(set));
      break;
  }
}

// walk_bound has no guard of its own; its only caller, walk_decision_var_parts, holds one.
void ExprVisitor::walk_bound(const DecisionVarBound& b) {
  switch (b.v.index()) {
    case 0:
      walk_expr(*std::get<0>(b.v));
      break;
    case 1:
      visit_placeholder(std::get<1>(b.v));
      break;
    case 2:
      walk_subscript(*std::get<2>(b.v));
      break;
  }
}

void ExprVisitor::walk_decision_var_parts(const DecisionVar& v) {
  DepthGuard guard;
  for (const Expression& size : v.shape) walk_expr(size);
  // The upper bound is walked before the lower bound, so visitors that keep the first record of a
  // name see the upper bound's names first.
  walk_bound(v.upper_bound);
  walk_bound(v.lower_bound);
}

void ExprVisitor::walk_array(const PyArrayLength& a) {
  DepthGuard guard;
  const auto& array = a.array.v;
  // The alternatives are placeholder, element and subscript, in the variant order of the array.
  switch (array.index()) {
    case 0:
      visit_placeholder(std::get<0>(array));
      break;
    case 1:
      visit_element(std::get<1>(array));
      break;
    case 2:
      walk_subscript(std::get<2>(array));
      break;
  }
}

}  // namespace tarvolin
