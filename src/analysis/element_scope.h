// Which elements an expression or condition binds (reduction indices) and
// which it uses freely.
#pragma once

#include "analysis/walker.h"
#include "model/condition.h"
#include "model/expression.h"

namespace tarvolin {

// An element counts as bound from the moment the walk reaches a sum or
// product over it to the end of the walk, also outside that reduction; an
// element met before that moment stays free. Both sets only grow.
class ElementScopeVisitor : public ExprVisitor {
 public:
  // Classifies the element and every element of its belong_to chain, then
  // walks the set at the end of the chain.
  void visit_element(const PyElement& e) override;
  void visit_index(const PyElement& e) override;

  ElementScope take() { return std::move(scope_); }
  const ElementScope& scope() const { return scope_; }

 private:
  void classify(const PyElement& e);

  ElementScope scope_;
  bool next_is_binder_ = false;
};

ElementScope element_names(const Expression& e);

}  // namespace tarvolin
