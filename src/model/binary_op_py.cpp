// The classes ModOp and PowOp: their operands as attributes and the
// expression protocol.
#include <string>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "python/classes.h"

namespace tarvolin::py {

namespace protocol {

// ModOp and PowOp both wrap a BinaryOp and render through render_binary_op, so they differ only in
// their Python names and attributes.
template <>
struct Traits<cls::ModOp> : OperatorNodeTraits<BinaryOp, &render_binary_op> {};
template <>
struct Traits<cls::PowOp> : OperatorNodeTraits<BinaryOp, &render_binary_op> {};

}  // namespace protocol

TV_INSTALL_EXPRESSION_PROTOCOL(cls::ModOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::PowOp);

namespace {

template <class Tag>
PyObject* left_getter(PyObject* self, void*) {
  // The operand is turned into a new Python object through expression_into_py; if self cannot be
  // extracted, TV_TRY returns that error from the lambda.
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return expression_into_py(*me->left);
  });
}

template <class Tag>
PyObject* right_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return expression_into_py(*me->right);
  });
}

const MethodEntry kModOpGetters[] = {
    getter("left", &left_getter<cls::ModOp>),
    getter("right", &right_getter<cls::ModOp>),
};
const ItemTable kModOp{{}, kModOpGetters};
TV_REGISTER_TABLE(cls::ModOp, kModOp);

// PowOp reuses the ModOp getters under other names, so base reads the node's left operand and
// exponent reads its right.
const MethodEntry kPowOpGetters[] = {
    getter("base", &left_getter<cls::PowOp>),
    getter("exponent", &right_getter<cls::PowOp>),
};
const ItemTable kPowOp{{}, kPowOpGetters};
TV_REGISTER_TABLE(cls::PowOp, kPowOp);

}  // namespace
}  // namespace tarvolin::py
