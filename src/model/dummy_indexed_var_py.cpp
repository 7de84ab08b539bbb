// The DummyIndexedVar class (no constructor): a decision variable subscripted
// with slices, which only `sum()` and `prod()` turn into an expression.
#include <utility>

#include "model/expression_py.h"
#include "model/reduction.h"
#include "python/classes.h"

namespace tarvolin::py {
namespace {

// The first lines follow CPython's text-signature form, "name($self)\n--\n\n", ahead of the
// docstring proper.
constexpr char kSumDoc[] =
    "sum($self)\n--\n\n"
    "Take a sum of the decision variable over the elements for which the slice is given and "
    "return a SumOp object.\n"
    "\n"
    "Each slice becomes a dummy index `__dummy_{name}_{position}` ranging from the slice's "
    "start (0 when omitted) to its stop (the variable's length at that axis when omitted). "
    "The leftmost slice gives the outermost sum.";
constexpr char kProdDoc[] =
    "prod($self)\n--\n\n"
    "Take a product of the decision variable over the elements for which the slice is given "
    "and return a ProdOp object.\n"
    "\n"
    "Each slice becomes a dummy index `__dummy_{name}_{position}` ranging from the slice's "
    "start (0 when omitted) to its stop (the variable's length at that axis when omitted). "
    "The leftmost slice gives the outermost product.";

// One template serves both methods; only the reduction kind differs.
template <ReductionOpKind Kind>
PyObject* reduce(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<cls::DummyIndexedVar>::extract_ref(self));
    // reduce_dummy_indexed_var builds the nested reduction from the stored slices, and any error
    // it returns becomes the method's failure.
    TV_TRY(ReductionOp reduction, reduce_dummy_indexed_var(Kind, *me));
    return reduction_op_into_py(std::move(reduction));
  });
}

// Both methods take no arguments, so the second PyObject* of reduce is unused.
const MethodEntry kMethods[] = {
    method_noargs("sum", &reduce<ReductionOpKind::Sum>, kSumDoc),
    method_noargs("prod", &reduce<ReductionOpKind::Prod>, kProdDoc),
};
const ItemTable kTable{{}, kMethods};
TV_REGISTER_TABLE(cls::DummyIndexedVar, kTable);

}  // namespace
}  // namespace tarvolin::py
