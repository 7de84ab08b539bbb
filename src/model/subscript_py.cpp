// The Subscript class (no constructor): the computed `shape`, `len_at`,
// subscripting a subscript with `[]` and the shared expression protocol. The
// field getters are the class glue's.
#include <cstdint>
#include <string>
#include <utility>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/operand_py.h"
#include "model/subscript.h"
#include "print/printer.h"
#include "python/classes.h"

namespace tarvolin::py {

template <>
struct protocol::Traits<cls::Subscript> {
  static constexpr unsigned features = protocol::kExpressionClass;
  static Result<Expression> to_expression(const PySubscript& s) { return try_from_subscript(s); }
  static std::string render(PrintMode mode, const PySubscript& s) {
    return render_subscript(mode, s);
  }
  static constexpr auto latex = &PySubscript::custom_latex;
};

TV_INSTALL_EXPRESSION_PROTOCOL(cls::Subscript);

namespace {

using SubscriptClass = Class<cls::Subscript>;

// The length of each remaining axis: of a decision variable, the entries of its
// shape after the subscripted ones; of anything else, this subscript's own
// array length at that axis.
PyObject* shape_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, SubscriptClass::extract_ref(self));
    const PySubscript& s = *me;
    const auto* variable = std::get_if<DecisionVar>(&s.variable.v);
    std::uint64_t first = s.subscripts.items.size();
    if (variable != nullptr && (first > variable->shape.size() ||
                                s.ndim > variable->shape.size() - first)) {
      throw InternalFault("a subscript of a decision variable has more axes than its shape");
    }
    return operand::tuple_of(s.ndim, [&](std::uint64_t axis) -> Result<Ref> {
      if (variable != nullptr) {
        return expression_into_py(variable->shape[static_cast<std::size_t>(first + axis)]);
      }
      TV_TRY(PyArrayLength length, array_length_of_subscript(s, axis));
      return Class<cls::ArrayLength>::into_py_object(std::move(length));
    });
  });
}

const SlotEntry kSlots[] = {
    slot(Py_mp_subscript,
         &operand::subscript_slot<cls::Subscript, &subscripted_variable_from_subscript>),
};
const MethodEntry kMethods[] = {
    getter("shape", &shape_getter),
    method("len_at", &operand::len_at_method<cls::Subscript, &array_length_of_subscript>,
           operand::kLenAtDoc),
};
const ItemTable kTable{kSlots, kMethods};
TV_REGISTER_TABLE(cls::Subscript, kTable);

}  // namespace
}  // namespace tarvolin::py
