// Which elements an expression or condition binds (reduction indices) and
// which it uses freely.
#pragma once

#include "model/condition.h"
#include "model/expression.h"

namespace tarvolin {

class ElementScopeVisitor {
 public:
  void walk_expr(const Expression& e);
  void walk_condition(const ConditionalExpr& c);
  void visit_element(const PyElement& e);

  ElementScope take() { return std::move(scope_); }
  const ElementScope& scope() const { return scope_; }

 private:
  void walk_subscript(const PySubscript& s);
  void walk_decision_var(const DecisionVar& v);
  void walk_bound(const DecisionVarBound& b);

  ElementScope scope_;
  bool pending_index_ = false;
};

ElementScope element_names(const Expression& e);

}  // namespace tarvolin
