// The classes ModOp and PowOp: their operands as attributes and the
// expression protocol.
#include <string>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "python/classes.h"

namespace tarvolin::py {

namespace protocol {

// A remainder or power node stands in an expression as itself (a copy,
// custom LaTeX included); nothing about it can fail.
struct BinaryOpTraits {
  static constexpr unsigned features = kExpressionClass;
  static Expression to_expression(const BinaryOp& op) { return Expression(op); }
  static std::string render(PrintMode mode, const BinaryOp& op) {
    return render_binary_op(mode, op);
  }
  static constexpr auto latex = &BinaryOp::custom_latex;
};

template <>
struct Traits<cls::ModOp> : BinaryOpTraits {};
template <>
struct Traits<cls::PowOp> : BinaryOpTraits {};

}  // namespace protocol

TV_INSTALL_EXPRESSION_PROTOCOL(cls::ModOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::PowOp);

namespace {

template <class Tag>
PyObject* left_getter(PyObject* self, void*) {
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

const MethodEntry kPowOpGetters[] = {
    getter("base", &left_getter<cls::PowOp>),
    getter("exponent", &right_getter<cls::PowOp>),
};
const ItemTable kPowOp{{}, kPowOpGetters};
TV_REGISTER_TABLE(cls::PowOp, kPowOp);

}  // namespace
}  // namespace tarvolin::py
