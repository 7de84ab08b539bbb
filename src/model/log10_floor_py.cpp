// The classes Log10Op and FloorOp with the functions log10 and floor that
// make them; the routines are the ones all unary classes share.
#include "model/unary_op_py.h"

#include "python/module_functions.h"

namespace tarvolin::py {

namespace protocol {
template <>
struct Traits<cls::Log10Op> : UnaryOpTraits {};
template <>
struct Traits<cls::FloorOp> : UnaryOpTraits {};
}  // namespace protocol

TV_INSTALL_EXPRESSION_PROTOCOL(cls::Log10Op);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::FloorOp);

namespace {

constexpr char kFloorDoc[] =
    TV_UNARY_FUNCTION_DOC("floor", "FloorOp", "- `operand`: An operand of the floor operator.");
constexpr char kLog10Doc[] =
    TV_UNARY_FUNCTION_DOC("log10", "Log10Op", "- `operand`: An operand of the log10 operator.");

TV_REGISTER_TABLE(cls::FloorOp, UnaryOperandAttribute<cls::FloorOp>::table);
TV_REGISTER_TABLE(cls::Log10Op, UnaryOperandAttribute<cls::Log10Op>::table);

}  // namespace

namespace fn {
PyMethodDef floor = unary_function_def<cls::FloorOp, UnaryOpKind::Floor, kFloorDoc>("floor");
PyMethodDef log10 = unary_function_def<cls::Log10Op, UnaryOpKind::Log10, kLog10Doc>("log10");
}  // namespace fn

}  // namespace tarvolin::py
