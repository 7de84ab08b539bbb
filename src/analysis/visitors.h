// Analyses built on the expression walker: name checks of problem
// composition, the placeholders a model uses, and the decision variables of a
// problem by kind.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/walker.h"
#include "model/expression.h"
#include "model/problem.h"
#include "util/error.h"

namespace tarvolin {

// A placeholder or a decision variable met under a name. Entries point into
// the walked trees (names included), which must outlive the visitors: a check
// copies nothing of the parts it walks.
using NamedVar = std::variant<const PyPlaceholder*, const DecisionVar*>;
using NamedVars = std::unordered_map<std::string_view, NamedVar>;

// Collects the first placeholder or decision variable met under each name.
class NameSetVisitor : public ExprVisitor {
 public:
  NameSetVisitor() = default;
  // Records only the names of `wanted` (which must outlive the visitor): a
  // check that looks up no other name needs no other record.
  explicit NameSetVisitor(const NamedVars* wanted) : wanted_(wanted) {}

  void visit_placeholder(const PyPlaceholder& p) override;
  void visit_decision_var(const DecisionVar& v) override;

  NamedVars take() { return std::move(names_); }
  const NamedVars& names() const { return names_; }
  // Every wanted name has a record: since the first record of a name wins,
  // walking further cannot change the records of those names.
  bool has_all_wanted() const { return wanted_ != nullptr && found_ == wanted_->size(); }

 private:
  template <class Node>
  void record(const Node& node);

  NamedVars names_;
  const NamedVars* wanted_ = nullptr;
  std::size_t found_ = 0;
};

// Finds names shared by placeholders or decision variables that differ (a
// placeholder with another ndim, a decision variable of another kind, shape
// or bounds, a placeholder against a decision variable), and elements that
// share a name but differ. Elements never conflict with the other two.
class NameConflictVisitor : public ExprVisitor {
 public:
  explicit NameConflictVisitor(NamedVars known) : known_(std::move(known)) {}

  void visit_placeholder(const PyPlaceholder& p) override;
  void visit_element(const PyElement& e) override;
  void visit_decision_var(const DecisionVar& v) override;

  // Sorted, so the message built from them is the same on every run.
  const std::set<std::string_view>& conflicts() const { return conflicts_; }
  // "Duplicated name -- different variables share the same name(s): a, b",
  // or nothing when no name conflicts.
  std::optional<Error> conflict_error() const;

 private:
  NamedVars known_;
  std::unordered_map<std::string_view, const PyElement*> elements_;
  std::set<std::string_view> conflicts_;
};

// Placeholders in ascending name order (UTF-8 bytes); a placeholder met later
// replaces one met earlier under the same name.
using PlaceholderMap = std::map<std::string, PyPlaceholder>;

// The placeholders a model uses, including those inside placeholder shapes.
class UsedPlaceholderVisitor : public ExprVisitor {
 public:
  void visit_placeholder(const PyPlaceholder& p) override;

  PlaceholderMap take() { return std::move(placeholders_); }
  const PlaceholderMap& placeholders() const { return placeholders_; }

 private:
  PlaceholderMap placeholders_;
};

// The placeholders one expression refers to; shapes are not entered.
class PlaceholderDepVisitor : public ExprVisitor {
 public:
  void visit_placeholder(const PyPlaceholder& p) override;

  PlaceholderMap take() { return std::move(placeholders_); }
  const PlaceholderMap& placeholders() const { return placeholders_; }

 private:
  PlaceholderMap placeholders_;
};

// Decision variables by kind (Binary, Integer, Continuous, SemiInteger,
// SemiContinuous), each kind ordered by number of dimensions and then by name;
// the first variable met under a (dimensions, name) pair stays. Variables only
// inside another variable's shape or bounds, an element's set or an array
// length are not collected.
class DecisionVarCollector : public ExprVisitor {
 public:
  using KindSets = std::array<std::vector<DecisionVar>, 5>;

  void visit_element(const PyElement&) override {}
  void visit_decision_var(const DecisionVar& v) override;
  void visit_index(const PyElement&) override {}
  void visit_array_length(const PyArrayLength&) override {}

  KindSets take();

 private:
  std::array<std::map<std::pair<std::size_t, std::string>, DecisionVar>, 5> sets_;
};

// The placeholders a problem uses, in name order: the objective; each
// constraint in name order (left, right, then each forall item's element set
// and condition); each penalty term in name order (expression, forall items).
PlaceholderMap collect_used_placeholders(const Problem& problem);

// The decision variables of the objective, then of each constraint's sides
// and each penalty term's expression in name order; forall lists are not
// walked.
DecisionVarCollector::KindSets collect_problem_decision_vars(const Problem& problem);

}  // namespace tarvolin
