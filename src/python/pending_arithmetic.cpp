// Stand-ins for the arithmetic operator classes and functions (abs, ceil,
// floor, log2, log10, ln, modulo and power) until their bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {

// Builds a one-operand docstring from three literals: `name` goes into the signature header and
// the example, `Class` into the backticked class names, and `args_line` is pasted verbatim under
// the Args rule, so any bullet marker must be part of it. For `name` = "abs" the example line
// reads `>>> abs_a = tv.abs(a)`.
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

// These variables live in namespace `fn`, so the names `abs`, `ceil`, `log2` and `ln` do not clash
// with the C library functions of the same names at global or `std` scope.
PyMethodDef abs = pending_function_def<"abs">(
    TV_UNARY_DOC("abs", "AbsOp", "`operand`: An operand of the abs operator."));
PyMethodDef ceil = pending_function_def<"ceil">(
    TV_UNARY_DOC("ceil", "CeilOp", "- `operand`: An operand of the ceil operator."));
PyMethodDef log2 = pending_function_def<"log2">(
    TV_UNARY_DOC("log2", "Log2Op", "- `operand`: An operand of the log2 operator."));
PyMethodDef ln = pending_function_def<"ln">(
    TV_UNARY_DOC("ln", "LnOp", "`operand`: An operand of the natural logarithm."));

#undef TV_UNARY_DOC

}  // namespace fn

namespace {

// `set_latex` goes through `pending_method_entry` and `_repr_latex_` through
// `pending_noargs_entry`, both using the shared texts from `docs`.
const MethodEntry kLnOpLatexMethods[] = {
    pending_method_entry<cls::LnOp, "set_latex">(docs::kSetLatexMethod),
    pending_noargs_entry<cls::LnOp, "_repr_latex_">(docs::kReprLatexMethod),
};
// The empty braces give this table no slots; LnOp's slots come from the separate `Slots`
// registration.
const ItemTable kLnOpLatex{{}, kLnOpLatexMethods};

// A class can receive several tables, one `TV_REGISTER_TABLE` call each. Here AbsOp, CeilOp and
// Log2Op each get an expression table and an `operand` getter table.
TV_REGISTER_TABLE(cls::AbsOp, stubs::Expression<cls::AbsOp>::table);
// The extra parentheses are needed because the preprocessor splits macro arguments at commas
// outside parentheses, and angle brackets do not shield the comma inside the template argument
// list.
TV_REGISTER_TABLE(cls::AbsOp, (stubs::Getters<cls::AbsOp, "operand">::table));
TV_REGISTER_TABLE(cls::CeilOp, stubs::Expression<cls::CeilOp>::table);
TV_REGISTER_TABLE(cls::CeilOp, (stubs::Getters<cls::CeilOp, "operand">::table));
TV_REGISTER_TABLE(cls::Log2Op, stubs::Expression<cls::Log2Op>::table);
TV_REGISTER_TABLE(cls::Log2Op, (stubs::Getters<cls::Log2Op, "operand">::table));
// LnOp's +, /, ** and comparisons are in log10_floor_py.cpp.
TV_REGISTER_TABLE(cls::LnOp, (stubs::Slots<cls::LnOp, Py_nb_negative, Py_nb_subtract, Py_nb_multiply,
                                           Py_nb_remainder, Py_tp_str, Py_tp_repr,
                                           Py_nb_bool>::table));
// LnOp does not take `stubs::Expression` as its siblings do. Its slots are listed one by one
// above, and its LaTeX methods come from `kLnOpLatex`.
TV_REGISTER_TABLE(cls::LnOp, kLnOpLatex);
TV_REGISTER_TABLE(cls::LnOp, (stubs::Getters<cls::LnOp, "operand">::table));

}  // namespace
}  // namespace tarvolin::py
