// The classes Log10Op and FloorOp with the functions log10 and floor that
// make them, and the slots of LnOp for +, /, ** and the comparisons.
#include <string>
#include <utility>

#include "model/builders.h"
#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "python/classes.h"
#include "python/module_functions.h"

namespace tarvolin::py {

// ---------------------------------------------------------------- the expression protocol

namespace protocol {

// A unary node stands in an expression as itself (a copy, custom LaTeX
// included); nothing about it can fail.
template <unsigned Features>
struct UnaryOpTraits {
  static constexpr unsigned features = Features;
  static Expression to_expression(const UnaryOp& op) { return Expression(op); }
  static std::string render(PrintMode mode, const UnaryOp& op) {
    return render_unary_op(mode, op);
  }
  static constexpr auto latex = &UnaryOp::custom_latex;
};

template <>
struct Traits<cls::Log10Op> : UnaryOpTraits<kExpressionClass> {};
template <>
struct Traits<cls::FloorOp> : UnaryOpTraits<kExpressionClass> {};
// The rest of LnOp's protocol comes with the class's own binding.
template <>
struct Traits<cls::LnOp> : UnaryOpTraits<kAdd | kTrueDivide | kPower | kCompare> {};

}  // namespace protocol

TV_INSTALL_EXPRESSION_PROTOCOL(cls::Log10Op);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::FloorOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::LnOp);

namespace {

// log10(operand) and floor(operand): the operand must be an expression free of
// decision variables; nothing is evaluated.
template <class Tag, UnaryOpKind Kind, const char* Doc>
PyObject* unary_function(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", Doc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Expression operand, argument("operand", extract_expression(a[0])));
    TV_TRY(UnaryOp node, check_unary_operand(Kind, std::move(operand)));
    return Class<Tag>::into_py_object(std::move(node));
  });
}

template <class Tag>
PyObject* operand_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<Tag>::extract_ref(self));
    return expression_into_py(*me->operand);
  });
}

#define TV_UNARY_DOC(name, Class, args_line)                                            \
  name "(operand)\n--\n\n"                                                              \
       "Create the `" Class "` object from the expression.\n"                           \
       "\n"                                                                             \
       "Args\n"                                                                         \
       "-----\n" args_line                                                              \
       "\n"                                                                             \
       "\n"                                                                             \
       "Returns\n"                                                                      \
       "--------\n"                                                                     \
       "`obj`: The `" Class "` object whose operand is the input.\n"                    \
       "\n"                                                                             \
       "Examples\n"                                                                     \
       "---------\n"                                                                    \
       "Create the `" Class "` object whose operand is a placeholder.\n"                \
       "\n"                                                                             \
       "```python\n"                                                                    \
       ">>> import tarvolin as tv\n"                                                    \
       ">>> a = tv.Placeholder(\"a\")\n"                                                \
       ">>> " name "_a = tv." name "(a)\n"                                              \
       "\n"                                                                             \
       "```\n"                                                                          \
       "\n"                                                                             \
       "Raises\n"                                                                       \
       "-------\n"                                                                      \
       "`ModelingError`: Raises if the input contains a decision variable.\n"

constexpr char kFloorDoc[] =
    TV_UNARY_DOC("floor", "FloorOp", "- `operand`: An operand of the floor operator.");
constexpr char kLog10Doc[] =
    TV_UNARY_DOC("log10", "Log10Op", "- `operand`: An operand of the log10 operator.");

#undef TV_UNARY_DOC

const MethodEntry kFloorOpGetters[] = {getter("operand", &operand_getter<cls::FloorOp>)};
const ItemTable kFloorOp{{}, kFloorOpGetters};
TV_REGISTER_TABLE(cls::FloorOp, kFloorOp);

const MethodEntry kLog10OpGetters[] = {getter("operand", &operand_getter<cls::Log10Op>)};
const ItemTable kLog10Op{{}, kLog10OpGetters};
TV_REGISTER_TABLE(cls::Log10Op, kLog10Op);

}  // namespace

namespace fn {

PyMethodDef floor{"floor",
                  as_cfunction(&unary_function<cls::FloorOp, UnaryOpKind::Floor, kFloorDoc>),
                  METH_VARARGS | METH_KEYWORDS, kFloorDoc};
PyMethodDef log10{"log10",
                  as_cfunction(&unary_function<cls::Log10Op, UnaryOpKind::Log10, kLog10Doc>),
                  METH_VARARGS | METH_KEYWORDS, kLog10Doc};

}  // namespace fn
}  // namespace tarvolin::py
