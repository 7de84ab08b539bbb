#include "analysis/visitors.h"

namespace tarvolin {
namespace {

// Out of line, so the copied value stays off the frames of the recursive walk.
template <class T>
[[gnu::noinline]] void store_if_absent(NamedVars& names, const T& node) {
  if (names.find(node.name) == names.end()) names.emplace(node.name, NamedVar{node});
}

}  // namespace

// ---------------------------------------------------------------- name checks

void NameSetVisitor::visit_placeholder(const PyPlaceholder& p) { store_if_absent(names_, p); }

void NameSetVisitor::visit_decision_var(const DecisionVar& v) {
  store_if_absent(names_, v);
  walk_decision_var_parts(v);
}

void NameConflictVisitor::visit_placeholder(const PyPlaceholder& p) {
  auto it = known_.find(p.name);
  if (it == known_.end()) {
    store_if_absent(known_, p);
    return;
  }
  const auto* stored = std::get_if<PyPlaceholder>(&it->second);
  if (stored == nullptr || stored->ndim != p.ndim) conflicts_.insert(p.name);
}

void NameConflictVisitor::visit_decision_var(const DecisionVar& v) {
  auto it = known_.find(v.name);
  if (it == known_.end()) {
    store_if_absent(known_, v);
  } else {
    const auto* stored = std::get_if<DecisionVar>(&it->second);
    if (stored == nullptr || !(*stored == v)) conflicts_.insert(v.name);
  }
  walk_decision_var_parts(v);
}

void NameConflictVisitor::visit_element(const PyElement& e) {
  // An element inside e's set is dealt with before e.
  walk_belong_to(e);
  auto it = elements_.find(e.name);
  if (it == elements_.end()) {
    elements_.emplace(e.name, e);
  } else if (!(it->second == e)) {
    conflicts_.insert(e.name);
  }
}

std::optional<Error> NameConflictVisitor::conflict_error() const {
  if (conflicts_.empty()) return std::nullopt;
  std::string message = "Duplicated name -- different variables share the same name(s): ";
  bool first = true;
  for (const std::string& name : conflicts_) {
    if (!first) message += ", ";
    message += name;
    first = false;
  }
  return Error::modeling(std::move(message));
}

// ---------------------------------------------------------------- placeholders

void UsedPlaceholderVisitor::visit_placeholder(const PyPlaceholder& p) {
  placeholders_.insert_or_assign(p.name, p);
  if (!p.shape) return;
  for (const auto& size : *p.shape) {
    if (size) walk_expr(**size);
  }
}

void PlaceholderDepVisitor::visit_placeholder(const PyPlaceholder& p) {
  placeholders_.insert_or_assign(p.name, p);
}

// ---------------------------------------------------------------- decision variables

void DecisionVarCollector::visit_decision_var(const DecisionVar& v) {
  auto& set = sets_[static_cast<std::size_t>(v.kind)];
  set.try_emplace(std::make_pair(v.shape.size(), v.name), v);
}

DecisionVarCollector::KindSets DecisionVarCollector::take() {
  KindSets result;
  for (std::size_t k = 0; k < sets_.size(); ++k) {
    result[k].reserve(sets_[k].size());
    for (auto& entry : sets_[k]) result[k].push_back(std::move(entry.second));
    sets_[k].clear();
  }
  return result;
}

}  // namespace tarvolin
