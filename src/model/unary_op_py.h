// What the six unary classes (AbsOp, CeilOp, FloorOp, LnOp, Log2Op, Log10Op)
// and their module functions share: the function that wraps one operand in a
// unary node, the `operand` attribute and the expression protocol's traits.
// Each is written once and instantiated per class.
#pragma once

#include <Python.h>

#include "model/builders.h"
#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "python/classes.h"

namespace tarvolin::py {

namespace protocol {
using UnaryOpTraits = OperatorNodeTraits<UnaryOp, &render_unary_op>;
}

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

// `name(operand)`: converts the operand, refuses a decision variable in it
// and makes an object of the function's own class (never another class: no
// builder takes part, nothing is folded or checked against the domain).
template <class Tag, UnaryOpKind Kind, const char* Doc>
PyObject* unary_function(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec("", Doc);
    TV_TRY(Args bound, spec.parse(args, kwargs));
    TV_TRY(Expression operand, argument("operand", extract_expression(bound[0])));
    TV_TRY(UnaryOp value, check_unary_operand(Kind, std::move(operand)));
    return Class<Tag>::into_py_object(std::move(value));
  });
}

// The module function's definition; `name` must match the name in `Doc`.
template <class Tag, UnaryOpKind Kind, const char* Doc>
PyMethodDef unary_function_def(const char* name) {
  return PyMethodDef{name, as_cfunction(&unary_function<Tag, Kind, Doc>),
                     METH_VARARGS | METH_KEYWORDS, Doc};
}

// The `operand` attribute: a new object made from a copy of the operand.
template <class Tag>
PyObject* unary_operand(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    return expression_into_py(*borrow->operand);
  });
}

template <class Tag>
struct UnaryOperandAttribute {
  static inline const MethodEntry methods[] = {getter("operand", &unary_operand<Tag>)};
  static inline const ItemTable table{{}, methods};
};

}  // namespace tarvolin::py
