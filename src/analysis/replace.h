// Top-down replacement: every node is offered to a replacer before its
// children; a node it replaces is not walked further, and every other node is
// rebuilt from its replaced children through the model's checking builders.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "model/expression.h"
#include "model/constraint.h"
#include "model/forall.h"
#include "model/problem.h"
#include "model/reduction.h"
#include "util/error.h"

namespace tarvolin {

// The replacer, one callback per kind of position. Each receives a node read
// from the target and answers with the node to put in its place, or a failure.
struct ReplacerCallbacks {
  // Expression positions: the target, operands, terms, subscripts, reduction
  // operands. The node is lent: the replacer may move from it during the call
  // but gives it back whole, so handing it out costs no copy. The answer is
  // the node to put in its place, or nothing when the node itself is the
  // answer. On an inner node no answer, an answer equal to the node, or a
  // failure that is not fatal means "not replaced"; on a leaf every answer
  // counts.
  std::function<Result<std::optional<Expression>>(Expression&)> expression;
  // Conditions: a reduction's condition, a forall item's condition, the terms
  // of a logical operation; lent and answered like inner expression nodes.
  std::function<Result<std::optional<ConditionalExpr>>(ConditionalExpr&)> condition;
  // Typed positions: the variable of a subscript, the array of an array
  // length, the index of a reduction, the element of a forall item. Every
  // answer counts and nothing below is walked.
  std::function<Result<PyPlaceholder>(const PyPlaceholder&)> placeholder;
  std::function<Result<PyElement>(const PyElement&)> element;
  std::function<Result<DecisionVar>(const DecisionVar&)> decision_var;
  std::function<Result<PySubscript>(const PySubscript&)> subscript;
  // A failure that ends the walk wherever it happens (an interrupt, a system
  // exit, memory exhaustion), even where a failed call only means "not
  // replaced". Empty: no failure is fatal.
  std::function<bool(const Error&)> is_fatal;
};

// Callbacks that read each node and always answer with a node of their own.
std::function<Result<std::optional<Expression>>(Expression&)> answer_every_expression(
    std::function<Result<Expression>(const Expression&)> answer);
std::function<Result<std::optional<ConditionalExpr>>(ConditionalExpr&)> answer_every_condition(
    std::function<Result<ConditionalExpr>(const ConditionalExpr&)> answer);

// Whether the walk goes below a node the replacer left in place: false for
// the leaves (literals, placeholders, elements, decision variables).
bool replace_walks_below(const Expression& node);

// The replaced variable of a subscript, before it is made a subscript base.
using SubscriptBase = std::variant<PyPlaceholder, PyElement, DecisionVar>;

class Replacer {
 public:
  explicit Replacer(const ReplacerCallbacks& callbacks) : callbacks_(callbacks) {}

  // Each consumes its target: the nodes are moved into the result or handed
  // to the replacer, never copied.
  Result<Expression> replace_expr(Expression node) { return walk(node); }
  Result<ConditionalExpr> replace_condition(ConditionalExpr node) { return walk_condition(node); }
  Result<PyPlaceholder> replace_placeholder(const PyPlaceholder& p);
  Result<PyElement> replace_element(const PyElement& e);
  // The element as a typed position, then the condition.
  Result<IndexItem> replace_index_item(IndexItem item);
  // Every item in order; the new list is validated again.
  Result<ForallList> replace_forall(const ForallList& forall);
  // Sides, then forall items; rebuilt with make_constraint.
  Result<Constraint> replace_constraint(Constraint c);
  // Expression, then forall items; rebuilt with make_custom_penalty_term.
  Result<CustomPenaltyTerm> replace_penalty_term(CustomPenaltyTerm t);
  // The objective, each constraint in name order, each penalty term in name
  // order, composed into a new problem of the same name and sense with the
  // name checks of `+=`, so the result holds the invariant of every problem.
  Result<Problem> replace_problem(Problem problem);

 private:
  bool fatal(const Error& e) const { return callbacks_.is_fatal && callbacks_.is_fatal(e); }
  // The walk proper: `node` is consumed.
  Result<Expression> walk(Expression& node);
  Result<ConditionalExpr> walk_condition(ConditionalExpr& node);
  Result<Expression> replace_leaf(Expression& node);
  // What takes an inner node's place: the replacer's answer or a fatal
  // failure; null when the walk goes on below the node.
  std::unique_ptr<Result<Expression>> ask_about_inner(Expression& node);
  Result<Expression> rebuild(Expression& node);
  // Replaces each child in order, appending to `out`; stops at the first failure.
  Status replace_children(std::initializer_list<Expression*> children,
                          std::vector<Expression>& out);
  Result<Expression> replace_subscript(PySubscript& s);
  Result<SubscriptBase> replace_subscript_base(const PySubscript& s);
  Result<Expression> replace_array_length(PyArrayLength& a);
  Result<Expression> replace_reduction_op(ReductionOp& op);

  const ReplacerCallbacks& callbacks_;
};

}  // namespace tarvolin
