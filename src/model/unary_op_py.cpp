// The six unary classes (AbsOp, CeilOp, FloorOp, LnOp, Log2Op, Log10Op) with
// their `operand` attribute, and the module functions that make them.
#include <Python.h>

#include "model/builders.h"
#include "model/expression_protocol_py.h"
#include "model/operator_py.h"
#include "python/module_functions.h"

namespace tarvolin::py {

TV_INSTALL_OPERATOR_PROTOCOL(cls::AbsOp, UnaryOp, render_unary_op);
TV_INSTALL_OPERATOR_PROTOCOL(cls::CeilOp, UnaryOp, render_unary_op);
TV_INSTALL_OPERATOR_PROTOCOL(cls::FloorOp, UnaryOp, render_unary_op);
TV_INSTALL_OPERATOR_PROTOCOL(cls::LnOp, UnaryOp, render_unary_op);
TV_INSTALL_OPERATOR_PROTOCOL(cls::Log2Op, UnaryOp, render_unary_op);
TV_INSTALL_OPERATOR_PROTOCOL(cls::Log10Op, UnaryOp, render_unary_op);

namespace {

// The documentation of a unary module function: its text signature line,
// the separator and the docstring (which ends with a line break).
#define TV_UNARY_FUNCTION_DOC(name, Class, args_line)                                  \
  name "(operand)\n--\n\n"                                                             \
       "Create the `" Class "` object from the expression.\n"                          \
       "\n"                                                                            \
       "Args\n"                                                                        \
       "-----\n" args_line                                                             \
       "\n"                                                                            \
       "\n"                                                                            \
       "Returns\n"                                                                     \
       "--------\n"                                                                    \
       "`obj`: The `" Class "` object whose operand is the input.\n"                   \
       "\n"                                                                            \
       "Examples\n"                                                                    \
       "---------\n"                                                                   \
       "Create the `" Class "` object whose operand is a placeholder.\n"               \
       "\n"                                                                            \
       "```python\n"                                                                   \
       ">>> import tarvolin as tv\n"                                                   \
       ">>> a = tv.Placeholder(\"a\")\n"                                               \
       ">>> " name "_a = tv." name "(a)\n"                                             \
       "\n"                                                                            \
       "```\n"                                                                         \
       "\n"                                                                            \
       "Raises\n"                                                                      \
       "-------\n"                                                                     \
       "`ModelingError`: Raises if the input contains a decision variable.\n"

constexpr char kAbsDoc[] =
    TV_UNARY_FUNCTION_DOC("abs", "AbsOp", "`operand`: An operand of the abs operator.");
constexpr char kCeilDoc[] =
    TV_UNARY_FUNCTION_DOC("ceil", "CeilOp", "- `operand`: An operand of the ceil operator.");
constexpr char kFloorDoc[] =
    TV_UNARY_FUNCTION_DOC("floor", "FloorOp", "- `operand`: An operand of the floor operator.");
constexpr char kLnDoc[] =
    TV_UNARY_FUNCTION_DOC("ln", "LnOp", "`operand`: An operand of the natural logarithm.");
constexpr char kLog2Doc[] =
    TV_UNARY_FUNCTION_DOC("log2", "Log2Op", "- `operand`: An operand of the log2 operator.");
constexpr char kLog10Doc[] =
    TV_UNARY_FUNCTION_DOC("log10", "Log10Op", "- `operand`: An operand of the log10 operator.");

#undef TV_UNARY_FUNCTION_DOC

// `name(operand)`: converts the operand, refuses a decision variable in it
// and makes an object of the function's own class. No builder takes part, so
// nothing is folded and no value is checked against the operator's domain.
template <class Tag, UnaryOpKind Kind, const char* Doc>
PyObject* unary_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return call_function<Doc>(args, kwargs, [](const Args& bound) -> Result<Ref> {
    TV_TRY(Expression operand, argument("operand", extract_expression(bound[0])));
    TV_TRY(UnaryOp value, check_unary_operand(Kind, std::move(operand)));
    return Class<Tag>::into_py_object(std::move(value));
  });
}

template <class Tag>
struct OperandAttribute {
  static inline const MethodEntry methods[] = {
      getter("operand", &part_getter<Tag, &UnaryOp::operand, &boxed_expression_into_py>)};
  static inline const ItemTable table{{}, methods};
};

TV_REGISTER_TABLE(cls::AbsOp, OperandAttribute<cls::AbsOp>::table);
TV_REGISTER_TABLE(cls::CeilOp, OperandAttribute<cls::CeilOp>::table);
TV_REGISTER_TABLE(cls::FloorOp, OperandAttribute<cls::FloorOp>::table);
TV_REGISTER_TABLE(cls::LnOp, OperandAttribute<cls::LnOp>::table);
TV_REGISTER_TABLE(cls::Log2Op, OperandAttribute<cls::Log2Op>::table);
TV_REGISTER_TABLE(cls::Log10Op, OperandAttribute<cls::Log10Op>::table);

}  // namespace

namespace fn {
PyMethodDef abs =
    function_def<&unary_function<cls::AbsOp, UnaryOpKind::Abs, kAbsDoc>, kAbsDoc>("abs");
PyMethodDef ceil =
    function_def<&unary_function<cls::CeilOp, UnaryOpKind::Ceil, kCeilDoc>, kCeilDoc>("ceil");
PyMethodDef floor =
    function_def<&unary_function<cls::FloorOp, UnaryOpKind::Floor, kFloorDoc>, kFloorDoc>("floor");
PyMethodDef ln = function_def<&unary_function<cls::LnOp, UnaryOpKind::Ln, kLnDoc>, kLnDoc>("ln");
PyMethodDef log2 =
    function_def<&unary_function<cls::Log2Op, UnaryOpKind::Log2, kLog2Doc>, kLog2Doc>("log2");
PyMethodDef log10 =
    function_def<&unary_function<cls::Log10Op, UnaryOpKind::Log10, kLog10Doc>, kLog10Doc>("log10");
}  // namespace fn

}  // namespace tarvolin::py
