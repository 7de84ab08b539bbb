/*
 * Sorts elements into bound and free sets as the walker reaches them. visit_index marks that the
 * next classified element binds, and visit_element classifies an element and each element parent
 * in its chain.
 */
#include "analysis/element_scope.h"

#include "util/depth.h"

namespace tarvolin {

void ElementScopeVisitor::classify(const PyElement& e) {
  // Only the first element classified after visit_index binds; its chain parents count as uses.
  if (next_is_binder_) {
    scope_.bound.insert(e);
    next_is_binder_ = false;
  } else if (scope_.bound.count(e) == 0) {
    scope_.free.insert(e);
  }
}

void ElementScopeVisitor::visit_element(const PyElement& e) {
  DepthGuard guard;
  const PyElement* current = &e;
  classify(*current);
  while (const auto* inner = std::get_if<Box<PyElement>>(&current->belong_to.v)) {
    current = inner->get();
    classify(*current);
  }
  walk_belong_to(*current);
}

void ElementScopeVisitor::visit_index(const PyElement& e) {
  next_is_binder_ = true;
  visit_element(e);
}

ElementScope element_names(const Expression& e) {
  ElementScopeVisitor visitor;
  visitor.walk_expr(e);
  return visitor.take();
}

}  // namespace tarvolin
