// The Range class (no constructor): the bounds of a half-open interval as
// expression objects, and its plain and repr texts. No arithmetic, comparison,
// LaTeX or truth slot.
#include <string>
#include <utility>

#include "model/element.h"
#include "model/expression_py.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {
namespace {

using RangeClass = Class<cls::Range>;

template <Box<Expression> PyRange::*Bound>
PyObject* bound_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, RangeClass::extract_ref(self));
    return expression_into_py(*((*me).*Bound));
  });
}

PyObject* range_str(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, RangeClass::extract_ref(self));
    return text_into_py_str(fmt_range(*me));
  });
}

PyObject* range_repr(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, RangeClass::extract_ref(self));
    return text_into_py_str("(" + render_expression(PrintMode::Repr, *me->start) + ", " +
                            render_expression(PrintMode::Repr, *me->end) + ")");
  });
}

const SlotEntry kSlots[] = {
    slot(Py_tp_str, &range_str),
    slot(Py_tp_repr, &range_repr),
};
const MethodEntry kMethods[] = {
    getter("start", &bound_getter<&PyRange::start>),
    getter("end", &bound_getter<&PyRange::end>),
};
const ItemTable kTable{kSlots, kMethods};
TV_REGISTER_TABLE(cls::Range, kTable);

}  // namespace
}  // namespace tarvolin::py
