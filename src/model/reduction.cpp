/*
 * Builds sum and product nodes. make_reduction makes a single level and refuses a condition that
 * contains a decision variable. reduction_from_index_items nests one level per index item around
 * an operand. reduce_dummy_indexed_var turns a dummy-indexed variable into a subscript operand,
 * then reduces it over its dummy indices in order.
 */
#include "model/reduction.h"

#include "model/condition.h"
#include "model/subscript.h"

namespace tarvolin {

bool operator==(const IndexItem& a, const IndexItem& b) {
  return a.element == b.element && a.condition == b.condition;
}

Result<ReductionOp> make_reduction(ReductionOpKind kind, PyElement index,
                                   std::optional<ConditionalExpr> condition, Expression operand) {
  // Only the condition is checked here; the operand may contain decision variables.
  if (condition && contains_decision_var(*condition)) {
    return Error::modeling("the condition expression contains a decision variable");
  }
  ReductionOp r;
  r.kind = kind;
  r.index = std::move(index);
  r.condition = std::move(condition);
  r.operand = Box<Expression>(std::move(operand));
  return r;
}

Result<ReductionOp> reduction_from_index_items(ReductionOpKind kind, std::vector<IndexItem> items,
                                               Expression operand) {
  // A nest needs at least one level; there is nothing sensible to return for none.
  if (items.empty()) return Error::modeling("the index of a reduction must not be empty");
  // The length cap is checked before any level is built, so a nest that is too deep fails without
  // partial work.
  if (items.size() > kMaxReductionIndexItems) {
    return Error{ErrorKind::RecursionError, "expression is nested too deeply to be processed"};
  }
  Expression current = std::move(operand);
  // Runs from the last item down to item 1, each time wrapping the current expression. For items
  // [i, j, k] it builds k around the operand, then j around that, and item 0 (i) is added
  // outermost below.
  for (std::size_t i = items.size(); i-- > 1;) {
    TV_TRY(ReductionOp inner, make_reduction(kind, std::move(items[i].element),
                                             std::move(items[i].condition), std::move(current)));
    current = Expression(std::move(inner));
  }
  return make_reduction(kind, std::move(items[0].element), std::move(items[0].condition),
                        std::move(current));
}

Result<ReductionOp> reduce_dummy_indexed_var(ReductionOpKind kind, const DummyIndexedVar& value) {
  TV_TRY(PySubscript subscript, dummy_indexed_to_subscript(value));
  TV_TRY(Expression operand, try_from_subscript(std::move(subscript)));
  std::vector<IndexItem> items;
  items.reserve(value.dummy_indices.size());
  // Each dummy index becomes an item with no condition, keeping its order, so the first dummy ends
  // up as the outermost reduction.
  for (const PyElement& dummy : value.dummy_indices) items.push_back(IndexItem{dummy, std::nullopt});
  return reduction_from_index_items(kind, std::move(items), std::move(operand));
}

}  // namespace tarvolin
