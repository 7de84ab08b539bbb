// Stand-ins for the sum, product and commutative operator classes and the
// functions sum and prod until their bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py {

namespace fn {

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
TV_REGISTER_TABLE(cls::MulOp, stubs::Expression<cls::MulOp>::table);
TV_REGISTER_TABLE(cls::MinOp, stubs::Expression<cls::MinOp>::table);
TV_REGISTER_TABLE(cls::MaxOp, stubs::Expression<cls::MaxOp>::table);
TV_REGISTER_TABLE(cls::SumOp, stubs::Expression<cls::SumOp>::table);
TV_REGISTER_TABLE(cls::SumOp,
                  (stubs::Getters<cls::SumOp, "index", "condition", "operand">::table));
TV_REGISTER_TABLE(cls::ProdOp, stubs::Expression<cls::ProdOp>::table);
TV_REGISTER_TABLE(cls::ProdOp,
                  (stubs::Getters<cls::ProdOp, "index", "condition", "operand">::table));

}  // namespace
}  // namespace tarvolin::py
