/*
 * Visitors that gather names, placeholders and decision variables while walking expressions, and
 * functions that run them over a whole Problem. NameSetVisitor keeps the first node seen under
 * each name, optionally only for a wanted set, and counts the hits. NameConflictVisitor records
 * names claimed by unequal nodes, and conflict_error turns them into one modeling error.
 * collect_used_placeholders also walks forall lists; collect_problem_decision_vars walks only
 * expressions.
 */
#include "analysis/visitors.h"

namespace tarvolin {

// ---------------------------------------------------------------- name checks

template <class Node>
void NameSetVisitor::record(const Node& node) {
  // With no wanted set, every name is recorded, and try_emplace keeps the first node seen under
  // it.
  if (wanted_ == nullptr) {
    names_.try_emplace(node.name, &node);
  } else if (wanted_->count(node.name) != 0 && names_.try_emplace(node.name, &node).second) {
    ++found_;
  }
}

void NameSetVisitor::visit_placeholder(const PyPlaceholder& p) { record(p); }

void NameSetVisitor::visit_decision_var(const DecisionVar& v) {
  // The variable is recorded before its parts are walked, so names inside those parts come after
  // it.
  record(v);
  walk_decision_var_parts(v);
}

void NameConflictVisitor::visit_placeholder(const PyPlaceholder& p) {
  // known_ holds placeholders and decision variables under one key space. A name first seen as a
  // decision variable and later as a placeholder conflicts, because get_if returns null.
  auto [it, inserted] = known_.try_emplace(p.name, &p);
  if (inserted) return;
  const auto* stored = std::get_if<const PyPlaceholder*>(&it->second);
  // Placeholders with the same name conflict only when their ndim differs; other differences are
  // not compared.
  if (stored == nullptr || (*stored)->ndim != p.ndim) conflicts_.insert(p.name);
}

void NameConflictVisitor::visit_decision_var(const DecisionVar& v) {
  auto [it, inserted] = known_.try_emplace(v.name, &v);
  if (!inserted) {
    const auto* stored = std::get_if<const DecisionVar*>(&it->second);
    // Decision variables with the same name must be equal as a whole, or the name is a conflict.
    if (stored == nullptr || !(**stored == v)) conflicts_.insert(v.name);
  }
  walk_decision_var_parts(v);
}

void NameConflictVisitor::visit_element(const PyElement& e) {
  // An element inside e's set is dealt with before e.
  walk_belong_to(e);
  // Elements have their own map, so an element may share a name with a placeholder or decision
  // variable without conflict here.
  auto [it, inserted] = elements_.try_emplace(e.name, &e);
  if (!inserted && !(*it->second == e)) conflicts_.insert(e.name);
}

std::optional<Error> NameConflictVisitor::conflict_error() const {
  if (conflicts_.empty()) return std::nullopt;
  // Conflicting names are joined with a comma and a space after this prefix, for example "a, b".
  std::string message = "Duplicated name -- different variables share the same name(s): ";
  bool first = true;
  for (std::string_view name : conflicts_) {
    if (!first) message += ", ";
    message += name;
    first = false;
  }
  return Error::modeling(std::move(message));
}

// ---------------------------------------------------------------- placeholders

void UsedPlaceholderVisitor::visit_placeholder(const PyPlaceholder& p) {
  // insert_or_assign keeps the last placeholder seen under a name, unlike the name checks, which
  // keep the first.
  placeholders_.insert_or_assign(p.name, p);
  if (!p.shape) return;
  // Each shape size that is present is walked as an expression, so placeholders used only in
  // shapes are collected too.
  for (const auto& size : *p.shape) {
    if (size) walk_expr(**size);
  }
}

void PlaceholderDepVisitor::visit_placeholder(const PyPlaceholder& p) {
  placeholders_.insert_or_assign(p.name, p);
}

// ---------------------------------------------------------------- decision variables

void DecisionVarCollector::visit_decision_var(const DecisionVar& v) {
  // One set per kind, indexed by the kind's value. The key pairs ndim with name, and try_emplace
  // keeps the first variable for each key.
  auto& set = sets_[static_cast<std::size_t>(v.kind)];
  set.try_emplace(std::make_pair(v.shape.size(), v.name), v);
}

DecisionVarCollector::KindSets DecisionVarCollector::take() {
  KindSets result;
  for (std::size_t k = 0; k < sets_.size(); ++k) {
    result[k].reserve(sets_[k].size());
    // Values are moved out and each set is cleared, so the collector is empty after take.
    for (auto& entry : sets_[k]) result[k].push_back(std::move(entry.second));
    sets_[k].clear();
  }
  return result;
}

// ---------------------------------------------------------------- problems

namespace {

// Each item's element is visited as an element, and its condition is walked only when present.
void walk_forall(ExprVisitor& visitor, const ForallList& forall) {
  for (const IndexItem& item : forall.items()) {
    visitor.visit_element(item.element);
    if (item.condition) visitor.walk_condition(*item.condition);
  }
}

}  // namespace

PlaceholderMap collect_used_placeholders(const Problem& problem) {
  UsedPlaceholderVisitor visitor;
  visitor.walk_expr(problem.objective);
  for (const auto& [name, c] : problem.constraints) {
    visitor.walk_expr(c.left);
    visitor.walk_expr(c.right);
    walk_forall(visitor, c.forall);
  }
  for (const auto& [name, t] : problem.custom_penalty_terms) {
    visitor.walk_expr(t.expression);
    walk_forall(visitor, t.forall);
  }
  return visitor.take();
}

DecisionVarCollector::KindSets collect_problem_decision_vars(const Problem& problem) {
  DecisionVarCollector collector;
  collector.walk_expr(problem.objective);
  for (const auto& [name, c] : problem.constraints) {
    collector.walk_expr(c.left);
    collector.walk_expr(c.right);
  }
  // Penalty terms contribute only their expressions here; forall lists are not walked.
  for (const auto& [name, t] : problem.custom_penalty_terms) collector.walk_expr(t.expression);
  return collector.take();
}

}  // namespace tarvolin
