// The classes ModOp and PowOp: their operands as attributes and the
// expression protocol.
#include "model/expression_protocol_py.h"
#include "model/operator_py.h"

namespace tarvolin::py {

TV_INSTALL_OPERATOR_PROTOCOL(cls::ModOp, BinaryOp, render_binary_op);
TV_INSTALL_OPERATOR_PROTOCOL(cls::PowOp, BinaryOp, render_binary_op);

namespace {

const MethodEntry kModOpGetters[] = {
    getter("left", &part_getter<cls::ModOp, &BinaryOp::left, &boxed_expression_into_py>),
    getter("right", &part_getter<cls::ModOp, &BinaryOp::right, &boxed_expression_into_py>),
};
const ItemTable kModOp{{}, kModOpGetters};
TV_REGISTER_TABLE(cls::ModOp, kModOp);

const MethodEntry kPowOpGetters[] = {
    getter("base", &part_getter<cls::PowOp, &BinaryOp::left, &boxed_expression_into_py>),
    getter("exponent", &part_getter<cls::PowOp, &BinaryOp::right, &boxed_expression_into_py>),
};
const ItemTable kPowOp{{}, kPowOpGetters};
TV_REGISTER_TABLE(cls::PowOp, kPowOp);

}  // namespace
}  // namespace tarvolin::py
