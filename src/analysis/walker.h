// The one depth-first walk over expressions, conditions and subscripts.
//
// The walk enters the children of every node kind in one fixed order and hands
// five kinds of node to overridable callbacks: placeholders, elements, decision
// variables, the index of a sum or product, and array lengths. A callback
// decides only whether the walk goes on below its node, by calling the default
// descent or not. Names, kinds, descriptions and custom LaTeX are never entered.
#pragma once

#include "model/expression.h"

namespace tarvolin {

class ExprVisitor {
 public:
  virtual ~ExprVisitor() = default;

  void walk_expr(const Expression& e);
  void walk_subscript(const PySubscript& s);
  void walk_condition(const ConditionalExpr& c);

  virtual void visit_placeholder(const PyPlaceholder&) {}
  virtual void visit_element(const PyElement& e) { walk_belong_to(e); }
  virtual void visit_decision_var(const DecisionVar& v) { walk_decision_var_parts(v); }
  // The index element of a sum or product.
  virtual void visit_index(const PyElement& e) { visit_element(e); }
  virtual void visit_array_length(const PyArrayLength& a) { walk_array(a); }

  // Below an element: a range's start then end, a placeholder set, an element
  // set (through visit_element), a subscripted set.
  void walk_belong_to(const PyElement& e);
  // Below a decision variable: every shape entry, then the upper bound, then
  // the lower bound.
  void walk_decision_var_parts(const DecisionVar& v);
  // Below an array length: its placeholder, element or subscript.
  void walk_array(const PyArrayLength& a);

 protected:
  ExprVisitor() = default;
  ExprVisitor(const ExprVisitor&) = default;
  ExprVisitor& operator=(const ExprVisitor&) = default;

 private:
  void walk_bound(const DecisionVarBound& b);
};

}  // namespace tarvolin
