// Reductions (sum and product over a bound element) and their index items.
#pragma once

#include <optional>
#include <vector>

#include "model/expression.h"
#include "util/depth.h"
#include "util/error.h"

namespace tarvolin {

// One index of a reduction, or one forall item: an element and the optional
// condition that filters its values. An item without condition is the plain
// element form.
struct IndexItem {
  PyElement element;
  std::optional<ConditionalExpr> condition;
};

bool operator==(const IndexItem& a, const IndexItem& b);

// The reduction node; refuses a condition that contains a decision variable.
Result<ReductionOp> make_reduction(ReductionOpKind kind, PyElement index,
                                   std::optional<ConditionalExpr> condition, Expression operand);

// A nest deeper than this could not be walked again (a level costs about two
// units of the walk depth), so it is refused when built.
inline constexpr std::size_t kMaxReductionIndexItems = kMaxWalkDepth / 3;

// Nests one reduction per item around the operand, the first item outermost;
// refuses an empty item list and one longer than kMaxReductionIndexItems.
Result<ReductionOp> reduction_from_index_items(ReductionOpKind kind, std::vector<IndexItem> items,
                                               Expression operand);

// The sum or product of a dummy-indexed variable over its dummy indices.
Result<ReductionOp> reduce_dummy_indexed_var(ReductionOpKind kind, const DummyIndexedVar& value);

}  // namespace tarvolin
