// Stand-ins for the sum, product and commutative operator classes and their
// functions (min, max, sum, prod) until their bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {

#define TV_MIN_MAX_DOC(name, Class, word)                                                  \
  name "(*operands)\n--\n\n"                                                               \
       "Create the `" Class "` object from the expression.\n"                              \
       "\n"                                                                                \
       "Args\n"                                                                            \
       "-----\n"                                                                           \
       "- `operands`: A sequence of operands.\n"                                           \
       "\n"                                                                                \
       "Returns\n"                                                                         \
       "--------\n"                                                                        \
       "`obj`: The `" Class "` object whose operands are the inputs.\n"                    \
       "\n"                                                                                \
       "Examples\n"                                                                        \
       "---------\n"                                                                       \
       "Create the `" Class "` object whose operands are three placeholders.\n"            \
       "\n"                                                                                \
       "```python\n"                                                                       \
       ">>> import tarvolin as tv\n"                                                       \
       ">>> a = tv.Placeholder(\"a\")\n"                                                   \
       ">>> b = tv.Placeholder(\"b\")\n"                                                   \
       ">>> c = tv.Placeholder(\"c\")\n"                                                   \
       ">>> " word " = tv." name "(a, b, c)\n"                                             \
       "\n"                                                                                \
       "```\n"                                                                             \
       "\n"                                                                                \
       "Raises\n"                                                                          \
       "-------\n"                                                                         \
       "`ModelingError`: Raises if the input contains a decision variable.\n"

PyMethodDef min = pending_function_def<"min">(TV_MIN_MAX_DOC("min", "MinOp", "smallest"));
PyMethodDef max = pending_function_def<"max">(TV_MIN_MAX_DOC("max", "MaxOp", "largest"));

#undef TV_MIN_MAX_DOC

#define TV_REDUCTION_DOC(name, Class, op)                                                   \
  name "(index, operand)\n--\n\n"                                                          \
       "Create the `" Class "` object.\n"                                                    \
       "\n"                                                                                  \
       "Args\n"                                                                              \
       "-----\n"                                                                             \
       "- `index`: An `Element`, a tuple of an `Element` and a condition, or a sequence of "  \
       "them.\n"                                                                             \
       "- `operand`: The operand of the " op ".\n"                                          \
       "\n"                                                                                  \
       "Returns\n"                                                                           \
       "--------\n"                                                                          \
       "`obj`: The `" Class "` object.\n"                                                    \
       "\n"                                                                                  \
       "Examples\n"                                                                          \
       "---------\n"                                                                         \
       "```python\n"                                                                         \
       ">>> import tarvolin as tv\n"                                                         \
       ">>> a = tv.Placeholder(\"a\", ndim=1)\n"                                           \
       ">>> n = tv.Placeholder(\"n\")\n"                                                   \
       ">>> i = tv.Element(\"i\", belong_to=n)\n"                                          \
       ">>> plain = tv." name "(i, a[i])\n"                                                  \
       ">>> j = tv.Element(\"j\", belong_to=a)\n"                                          \
       ">>> over_set = tv." name "(j, j)\n"                                                  \
       ">>> conditional = tv." name "((i, i != 0), a[i])\n"                                  \
       "\n"                                                                                  \
       "```\n"

PyMethodDef sum = pending_function_def<"sum">(TV_REDUCTION_DOC("sum", "SumOp", "summation"));
PyMethodDef prod = pending_function_def<"prod">(TV_REDUCTION_DOC("prod", "ProdOp", "product"));

#undef TV_REDUCTION_DOC

}  // namespace fn

namespace {

TV_REGISTER_TABLE(cls::AddOp, stubs::Expression<cls::AddOp>::table);
TV_REGISTER_TABLE(cls::AddOp, (stubs::Getters<cls::AddOp, "terms">::table));
TV_REGISTER_TABLE(cls::MulOp, stubs::Expression<cls::MulOp>::table);
TV_REGISTER_TABLE(cls::MulOp, (stubs::Getters<cls::MulOp, "terms">::table));
TV_REGISTER_TABLE(cls::MinOp, stubs::Expression<cls::MinOp>::table);
TV_REGISTER_TABLE(cls::MinOp, (stubs::Getters<cls::MinOp, "terms">::table));
TV_REGISTER_TABLE(cls::MaxOp, stubs::Expression<cls::MaxOp>::table);
TV_REGISTER_TABLE(cls::MaxOp, (stubs::Getters<cls::MaxOp, "terms">::table));
TV_REGISTER_TABLE(cls::SumOp, stubs::Expression<cls::SumOp>::table);
TV_REGISTER_TABLE(cls::SumOp,
                  (stubs::Getters<cls::SumOp, "index", "condition", "operand">::table));
TV_REGISTER_TABLE(cls::ProdOp, stubs::Expression<cls::ProdOp>::table);
TV_REGISTER_TABLE(cls::ProdOp,
                  (stubs::Getters<cls::ProdOp, "index", "condition", "operand">::table));

}  // namespace
}  // namespace tarvolin::py
