#include "analysis/element_scope.h"

namespace tarvolin {

void ElementScopeVisitor::visit_element(const PyElement& e) {
  DepthGuard guard;
  if (pending_index_) {
    scope_.bound.insert(e);
    pending_index_ = false;
  } else if (scope_.bound.count(e) == 0) {
    scope_.free.insert(e);
  }
  const BelongTo& set = e.belong_to;
  switch (set.v.index()) {
    case 0:
      walk_expr(*std::get<0>(set.v).start);
      walk_expr(*std::get<0>(set.v).end);
      break;
    case 2: visit_element(*std::get<2>(set.v)); break;
    case 3: walk_subscript(std::get<3>(set.v)); break;
    default: break;
  }
}

void ElementScopeVisitor::walk_bound(const DecisionVarBound& b) {
  switch (b.v.index()) {
    case 0: walk_expr(*std::get<0>(b.v)); break;
    case 2: walk_subscript(*std::get<2>(b.v)); break;
    default: break;
  }
}

void ElementScopeVisitor::walk_decision_var(const DecisionVar& v) {
  for (const Expression& s : v.shape) walk_expr(s);
  walk_bound(v.lower_bound);
  walk_bound(v.upper_bound);
}

void ElementScopeVisitor::walk_subscript(const PySubscript& s) {
  DepthGuard guard;
  const SubscriptedVariable& var = s.variable;
  switch (var.v.index()) {
    case 1: visit_element(*std::get<1>(var.v)); break;
    case 2: walk_decision_var(std::get<2>(var.v)); break;
    case 3: walk_subscript(*std::get<3>(var.v)); break;
    default: break;
  }
  for (const Expression& e : s.subscripts.items) walk_expr(e);
}

void ElementScopeVisitor::walk_expr(const Expression& e) {
  DepthGuard guard;
  switch (e.kind()) {
    case ExprKind::NumberLit:
    case ExprKind::Placeholder: break;
    case ExprKind::Element: visit_element(e.as<PyElement>()); break;
    case ExprKind::DecisionVar: walk_decision_var(e.as<DecisionVar>()); break;
    case ExprKind::Subscript: walk_subscript(e.as<PySubscript>()); break;
    case ExprKind::ArrayLength: {
      const Array& a = e.as<PyArrayLength>().array;
      if (a.v.index() == 1) visit_element(std::get<1>(a.v));
      if (a.v.index() == 2) walk_subscript(std::get<2>(a.v));
      break;
    }
    case ExprKind::UnaryOp: walk_expr(*e.as<UnaryOp>().operand); break;
    case ExprKind::BinaryOp:
      walk_expr(*e.as<BinaryOp>().left);
      walk_expr(*e.as<BinaryOp>().right);
      break;
    case ExprKind::CommutativeOp:
      for (const Expression& t : e.as<CommutativeOp>().terms) walk_expr(t);
      break;
    case ExprKind::ReductionOp: {
      const auto& r = e.as<ReductionOp>();
      pending_index_ = true;
      visit_element(r.index);
      if (r.condition) walk_condition(*r.condition);
      walk_expr(*r.operand);
      break;
    }
  }
}

void ElementScopeVisitor::walk_condition(const ConditionalExpr& c) {
  DepthGuard guard;
  if (const auto* cmp = std::get_if<ComparisonOp>(&c.v)) {
    walk_expr(*cmp->left);
    walk_expr(*cmp->right);
  } else {
    for (const ConditionalExpr& t : std::get<LogicalOp>(c.v).terms) walk_condition(t);
  }
}

ElementScope element_names(const Expression& e) {
  ElementScopeVisitor visitor;
  visitor.walk_expr(e);
  return visitor.take();
}

}  // namespace tarvolin
