// Model values to rewrite terms and back. Towards terms everything converts;
// back from terms (and from folded constants) a conversion may fail, which
// is an ordinary answer (nothing), never an error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "constraint_hints/rewrite/analysis/analysis.h"
#include "constraint_hints/rewrite/ast/lang.h"
#include "model/constraint.h"
#include "model/expression.h"
#include "model/reduction.h"

namespace tarvolin::hints {

// ---------------------------------------------------------------- to terms

// Constraint(sense, left, right, List of Forall); the name is not part of it.
TermPtr constraint_to_term(const Constraint& constraint);
TermPtr expression_to_term(const Expression& expression);
TermPtr condition_to_term(const ConditionalExpr& condition);
TermPtr decision_var_to_term(const DecisionVar& variable);
// Forall(element, condition or Nothing).
TermPtr forall_item_to_term(const PyElement& element, const std::optional<ConditionalExpr>& condition);
std::vector<TermPtr> expressions_to_terms(const std::vector<Expression>& expressions);

// ---------------------------------------------------------------- from terms

// A float as a model number: Integer when it is integral within the signed
// 64-bit range, Float otherwise.
NumericValue number_from_float(double value);

std::optional<Expression> expression_from_term(const Term& term);
std::optional<ConditionalExpr> condition_from_term(const Term& term);
std::optional<DecisionVarBound> bound_from_term(const Term& term);
std::optional<PyElement> element_from_term(const Term& term);
std::optional<DecisionVar> decision_var_from_term(const Term& term);
// A List item by item; any other term as a one-item list.
std::optional<std::vector<Expression>> expressions_from_term(const Term& term);
std::optional<std::vector<PyElement>> elements_from_term(const Term& term);

// Readings of a class value, a folded constant or a term.
std::optional<std::string> name_from_value(const AnalysisData& data);
std::optional<std::vector<Expression>> expressions_from_value(const AnalysisData& data);
std::optional<DecisionVarBound> bound_from_value(const AnalysisData& data);
// Nothing: failed; an empty inner optional: no condition.
std::optional<std::optional<ConditionalExpr>> condition_from_value(const AnalysisData& data);
std::optional<std::vector<PyElement>> elements_from_value(const AnalysisData& data);
std::optional<DecisionVarKind> kind_from_value(const AnalysisData& data);

}  // namespace tarvolin::hints
