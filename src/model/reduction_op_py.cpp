// SumOp and ProdOp with their `index`, `condition` and `operand` attributes,
// and sum and prod over an index with an optional condition that make them.
#include <Python.h>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/index_item_py.h"
#include "model/reduction.h"
#include "python/classes.h"
#include "python/module_functions.h"

namespace tarvolin::py {

namespace protocol {
// SumOp and ProdOp share one traits shape: both wrap a ReductionOp and print through
// render_reduction_op, so the two Python classes differ only in their class tag.
template <>
struct Traits<cls::SumOp> : OperatorNodeTraits<ReductionOp, &render_reduction_op> {};
template <>
struct Traits<cls::ProdOp> : OperatorNodeTraits<ReductionOp, &render_reduction_op> {};
}  // namespace protocol

// Installs the expression protocol from the Traits specializations above, which must be visible
// before these lines.
TV_INSTALL_EXPRESSION_PROTOCOL(cls::SumOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::ProdOp);

namespace {

// The first line follows CPython's "name(signature)\n--\n\n" layout, from which CPython takes the
// text signature; the rest is the plain docstring.
#define TV_REDUCTION_DOC(name, Class, op)                                                    \
  name "(index, operand)\n--\n\n"                                                            \
       "Create the `" Class "` object.\n"                                                    \
       "\n"                                                                                  \
       "Args\n"                                                                              \
       "-----\n"                                                                             \
       "- `index`: An `Element`, a tuple of an `Element` and a condition, or a sequence of " \
       "them.\n"                                                                             \
       "- `operand`: The operand of the " op ".\n"                                           \
       "\n"                                                                                  \
       "Returns\n"                                                                           \
       "--------\n"                                                                          \
       "`obj`: The `" Class "` object.\n"                                                    \
       "\n"                                                                                  \
       "Examples\n"                                                                          \
       "---------\n"                                                                         \
       "```python\n"                                                                         \
       ">>> import tarvolin as tv\n"                                                         \
       ">>> a = tv.Placeholder(\"a\", ndim=1)\n"                                             \
       ">>> n = tv.Placeholder(\"n\")\n"                                                     \
       ">>> i = tv.Element(\"i\", belong_to=n)\n"                                            \
       ">>> plain = tv." name "(i, a[i])\n"                                                  \
       ">>> j = tv.Element(\"j\", belong_to=a)\n"                                            \
       ">>> over_set = tv." name "(j, j)\n"                                                  \
       ">>> conditional = tv." name "((i, i != 0), a[i])\n"                                  \
       "\n"                                                                                  \
       "```\n"                                                                               \
       "\n"                                                                                  \
       "Raises\n"                                                                            \
       "-------\n"                                                                           \
       "`ModelingError`: Raises if a condition contains a decision variable.\n"

// Each array serves twice: as the PyMethodDef docstring and as the `Doc` template argument, so sum
// and prod get distinct instantiations of `reduction`.
constexpr char kSumDoc[] = TV_REDUCTION_DOC("sum", "SumOp", "summation");
constexpr char kProdDoc[] = TV_REDUCTION_DOC("prod", "ProdOp", "product");

#undef TV_REDUCTION_DOC

// `sum(index, operand)` / `prod(index, operand)`: the index converted before
// the operand, one node per index item with the first item outermost. The
// class is the function's own.
template <class Tag, ReductionOpKind Kind, const char* Doc>
PyObject* reduction(PyObject*, PyObject* args, PyObject* kwargs) {
  // All work runs inside this lambda; a failing TV_TRY step ends the lambda with that step's
  // error, so later conversions never run.
  return boundary_object([&]() -> Result<Ref> {
    // Static, so the spec is built once per instantiation, one for sum and one for prod.
    static const ArgSpec spec("", Doc);
    TV_TRY(Args bound, spec.parse(args, kwargs));
    // The index is converted first, so a bad index is reported even when the operand is also bad;
    // the `argument` wrapper attaches the argument name to the error.
    TV_TRY(std::vector<IndexItem> items, argument("index", extract_index(bound[0])));
    TV_TRY(Expression operand, argument("operand", extract_expression(bound[1])));
    // `Kind` alone decides summation versus product; items and operand are moved into the builder.
    TV_TRY(ReductionOp value,
           reduction_from_index_items(Kind, std::move(items), std::move(operand)));
    // The Python class comes from `Tag`, which fn::sum pairs with ReductionOpKind::Sum and
    // fn::prod with ReductionOpKind::Prod.
    return Class<Tag>::into_py_object(std::move(value));
  });
}

// The `index` getter returns the bound Element as a new Python Element object built from the
// stored index.
template <class Tag>
PyObject* reduction_index(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    return Class<cls::Element>::into_py_object(borrow->index);
  });
}

// The condition is optional: Python sees None when it is absent, otherwise the converted
// condition.
template <class Tag>
PyObject* reduction_condition(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    if (!borrow->condition) return Ref::none();
    return condition_into_py(*borrow->condition);
  });
}

// The operand is dereferenced and handed to expression_into_py.
template <class Tag>
PyObject* reduction_operand(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    return expression_into_py(*borrow->operand);
  });
}

// One attribute table per class tag; it holds the three getters, and the first part of the table
// is left empty.
template <class Tag>
struct ReductionAttributes {
  static inline const MethodEntry methods[] = {
      getter("index", &reduction_index<Tag>),
      getter("condition", &reduction_condition<Tag>),
      getter("operand", &reduction_operand<Tag>),
  };
  // `static inline` gives each instantiation a single table object that the registration below can
  // refer to.
  static inline const ItemTable table{{}, methods};
};

// Binds each class to its own instantiation of the table.
TV_REGISTER_TABLE(cls::SumOp, ReductionAttributes<cls::SumOp>::table);
TV_REGISTER_TABLE(cls::ProdOp, ReductionAttributes<cls::ProdOp>::table);

}  // namespace

namespace fn {
// METH_VARARGS | METH_KEYWORDS makes CPython pass both args and kwargs, which matches the
// three-parameter signature that as_cfunction adapts.
PyMethodDef sum{"sum", as_cfunction(&reduction<cls::SumOp, ReductionOpKind::Sum, kSumDoc>),
                METH_VARARGS | METH_KEYWORDS, kSumDoc};
PyMethodDef prod{"prod", as_cfunction(&reduction<cls::ProdOp, ReductionOpKind::Prod, kProdDoc>),
                 METH_VARARGS | METH_KEYWORDS, kProdDoc};
}  // namespace fn

}  // namespace tarvolin::py
