// AbsOp, CeilOp, LnOp and Log2Op, and abs, ceil, ln and log2 that make them.
#include "model/unary_op_py.h"

#include "python/module_functions.h"

namespace tarvolin::py {

namespace protocol {
// The four classes share UnaryOpTraits, so they differ only in their Python class and in the kind
// given at creation.
template <>
struct Traits<cls::AbsOp> : UnaryOpTraits {};
template <>
struct Traits<cls::CeilOp> : UnaryOpTraits {};
template <>
struct Traits<cls::LnOp> : UnaryOpTraits {};
template <>
struct Traits<cls::Log2Op> : UnaryOpTraits {};
}  // namespace protocol

// This installation uses the Traits specializations above, so it has to follow them.
TV_INSTALL_EXPRESSION_PROTOCOL(cls::AbsOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::CeilOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::LnOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::Log2Op);

namespace {

// The first argument is used twice, in the signature line and in the example call, so it must be
// the function's Python name.
constexpr char kAbsDoc[] =
    TV_UNARY_FUNCTION_DOC("abs", "AbsOp", "`operand`: An operand of the abs operator.");
constexpr char kCeilDoc[] =
    TV_UNARY_FUNCTION_DOC("ceil", "CeilOp", "- `operand`: An operand of the ceil operator.");
constexpr char kLnDoc[] =
    TV_UNARY_FUNCTION_DOC("ln", "LnOp", "`operand`: An operand of the natural logarithm.");
constexpr char kLog2Doc[] =
    TV_UNARY_FUNCTION_DOC("log2", "Log2Op", "- `operand`: An operand of the log2 operator.");

// This gives each class the read-only `operand` getter and no slots.
TV_REGISTER_TABLE(cls::AbsOp, UnaryOperandAttribute<cls::AbsOp>::table);
TV_REGISTER_TABLE(cls::CeilOp, UnaryOperandAttribute<cls::CeilOp>::table);
TV_REGISTER_TABLE(cls::LnOp, UnaryOperandAttribute<cls::LnOp>::table);
TV_REGISTER_TABLE(cls::Log2Op, UnaryOperandAttribute<cls::Log2Op>::table);

}  // namespace

namespace fn {
// Kind picks the operation that is checked and stored, and the tag picks the Python class that is
// returned.
PyMethodDef abs = unary_function_def<cls::AbsOp, UnaryOpKind::Abs, kAbsDoc>("abs");
PyMethodDef ceil = unary_function_def<cls::CeilOp, UnaryOpKind::Ceil, kCeilDoc>("ceil");
PyMethodDef ln = unary_function_def<cls::LnOp, UnaryOpKind::Ln, kLnDoc>("ln");
PyMethodDef log2 = unary_function_def<cls::Log2Op, UnaryOpKind::Log2, kLog2Doc>("log2");
}  // namespace fn

}  // namespace tarvolin::py
