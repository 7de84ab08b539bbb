// Stand-ins for the arithmetic operator classes and functions (floor, log10,
// modulo and power) until their bindings are written.
#include "model/unary_op_py.h"
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {

PyMethodDef floor = pending_function_def<"floor">(
    TV_UNARY_FUNCTION_DOC("floor", "FloorOp", "- `operand`: An operand of the floor operator."));
PyMethodDef log10 = pending_function_def<"log10">(
    TV_UNARY_FUNCTION_DOC("log10", "Log10Op", "- `operand`: An operand of the log10 operator."));

}  // namespace fn

namespace {

TV_REGISTER_TABLE(cls::AbsOp, stubs::Expression<cls::AbsOp>::table);
TV_REGISTER_TABLE(cls::CeilOp, stubs::Expression<cls::CeilOp>::table);
TV_REGISTER_TABLE(cls::FloorOp, stubs::Expression<cls::FloorOp>::table);
TV_REGISTER_TABLE(cls::FloorOp, (stubs::Getters<cls::FloorOp, "operand">::table));
TV_REGISTER_TABLE(cls::Log2Op, stubs::Expression<cls::Log2Op>::table);
TV_REGISTER_TABLE(cls::Log10Op, stubs::Expression<cls::Log10Op>::table);
TV_REGISTER_TABLE(cls::Log10Op, (stubs::Getters<cls::Log10Op, "operand">::table));
TV_REGISTER_TABLE(cls::LnOp, stubs::Expression<cls::LnOp>::table);
TV_REGISTER_TABLE(cls::ModOp, stubs::Expression<cls::ModOp>::table);
TV_REGISTER_TABLE(cls::ModOp, (stubs::Getters<cls::ModOp, "left", "right">::table));
TV_REGISTER_TABLE(cls::PowOp, stubs::Expression<cls::PowOp>::table);
TV_REGISTER_TABLE(cls::PowOp, (stubs::Getters<cls::PowOp, "base", "exponent">::table));

}  // namespace
}  // namespace tarvolin::py
