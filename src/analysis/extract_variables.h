// The variables of a model object without repetition: placeholders, elements,
// array lengths and decision variables, each at the place where a depth-first
// walk first meets it.
#pragma once

#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "analysis/walker.h"
#include "model/expression.h"
#include "model/constraint.h"
#include "model/forall.h"
#include "model/problem.h"
#include "model/reduction.h"

namespace tarvolin {

// Index 0: Placeholder, 1: Element, 2: ArrayLength, 3: DecisionVar. A clone of
// the node met, description and custom LaTeX included.
using ExtractedVariable = std::variant<PyPlaceholder, PyElement, PyArrayLength, DecisionVar>;

// Placeholders by name and ndim, elements, array lengths and decision
// variables by their structural equality; entries of different variants differ.
bool same_variable(const ExtractedVariable& a, const ExtractedVariable& b);
std::size_t hash_variable(const ExtractedVariable& v);

class VariableExtractor : public ExprVisitor {
 public:
  VariableExtractor();
  VariableExtractor(const VariableExtractor&) = delete;
  VariableExtractor& operator=(const VariableExtractor&) = delete;

  void visit_placeholder(const PyPlaceholder& p) override;
  void visit_element(const PyElement& e) override;
  void visit_decision_var(const DecisionVar& v) override;
  void visit_array_length(const PyArrayLength& a) override;
  // One item of a forall list: its element, then its condition.
  void visit_forall_item(const IndexItem& item);

  // The entries in the order they were first met.
  std::vector<ExtractedVariable> take();

 private:
  template <class T>
  void record(const T& node);

  struct IndexHash {
    const std::vector<ExtractedVariable>* entries;
    std::size_t operator()(std::size_t i) const { return hash_variable((*entries)[i]); }
  };
  struct IndexEq {
    const std::vector<ExtractedVariable>* entries;
    bool operator()(std::size_t a, std::size_t b) const {
      return same_variable((*entries)[a], (*entries)[b]);
    }
  };

  std::vector<ExtractedVariable> entries_;
  std::unordered_set<std::size_t, IndexHash, IndexEq> index_;
};

std::vector<ExtractedVariable> extract_variables(const Expression& e);
std::vector<ExtractedVariable> extract_variables(const ConditionalExpr& c);
std::vector<ExtractedVariable> extract_variables(const ForallList& forall);
// Sides, then forall items.
std::vector<ExtractedVariable> extract_variables(const Constraint& c);
// Expression, then forall items.
std::vector<ExtractedVariable> extract_variables(const CustomPenaltyTerm& t);
// The objective, each constraint in name order, each penalty term in name order.
std::vector<ExtractedVariable> extract_variables(const Problem& problem);

}  // namespace tarvolin
