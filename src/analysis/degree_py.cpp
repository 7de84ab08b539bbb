// is_linear, is_quadratic, is_higher_order and is_dynamic_degree: the
// argument converted to an expression, measured once, tested.
#include "analysis/degree.h"
#include "model/expression_py.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/class.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

// The "name(expr)\n--\n\n" first line is the form CPython reads as the function's text signature;
// the rest becomes the visible docstring.
#define TV_DEGREE_DOC(name, summary)                  \
  name "(expr)\n--\n\n" summary                       \
       "\n"                                           \
       "\n"                                           \
       "Args\n"                                       \
       "-----\n"                                      \
       "- `expr`: A math expression to be checked.\n" \
       "\n"                                           \
       "Returns\n"                                    \
       "--------\n"                                   \
       "`bool`: The result of the check.\n"

constexpr char kIsLinearDoc[] =
    TV_DEGREE_DOC("is_linear", "Return true if the given expression is linear.");
constexpr char kIsQuadraticDoc[] =
    TV_DEGREE_DOC("is_quadratic", "Return true if the given expression is quadratic.");
constexpr char kIsHigherOrderDoc[] = TV_DEGREE_DOC(
    "is_higher_order", "Return true if the degree of the given expression is higher than 2.");
constexpr char kIsDynamicDegreeDoc[] =
    TV_DEGREE_DOC("is_dynamic_degree",
                  "Return true if degree of the expression is not determined statically.")
    "\n"
    "Examples\n"
    "---------\n"
    "A product over an element of a one-dimensional placeholder: its degree depends on the\n"
    "length of the placeholder's data.\n"
    "\n"
    "```python\n"
    ">>> import tarvolin as tv\n"
    ">>> a = tv.Placeholder(\"a\", ndim=1)\n"
    ">>> i = tv.Element(\"i\", belong_to=a)\n"
    ">>> x = tv.BinaryVar(\"x\")\n"
    ">>> tv.is_dynamic_degree(tv.prod(i, x))\n"
    "True\n"
    "\n"
    "```\n";

#undef TV_DEGREE_DOC

using Test = bool (*)(const DegreeInfo&);

// The predicate and the docstring are template arguments, so each Python function gets its own
// instantiation and its own static spec.
template <Test Predicate, const char* Doc>
PyObject* degree_predicate(PyObject*, PyObject* args, PyObject* kwargs) {
  // Built once for each instantiation, on its first call.
  static const ArgSpec spec("", Doc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Expression expr, argument("expr", extract_expression(a[0])));
    // The expression is measured once, and only the chosen predicate reads the result.
    return Ref::boolean(Predicate(measure_degree(expr)));
  });
}

template <Test Predicate, const char* Doc>
PyMethodDef degree_function(const char* name) {
  // METH_KEYWORDS lets callers pass the argument as expr=...
  return PyMethodDef{name, as_cfunction(&degree_predicate<Predicate, Doc>),
                     METH_VARARGS | METH_KEYWORDS, Doc};
}

}  // namespace

// The cast picks the DegreeInfo overload out of the overloaded names; the Expression overloads
// would not match Test.
PyMethodDef fn::is_linear =
    degree_function<static_cast<Test>(&tarvolin::is_linear), kIsLinearDoc>("is_linear");
PyMethodDef fn::is_quadratic =
    degree_function<static_cast<Test>(&tarvolin::is_quadratic), kIsQuadraticDoc>("is_quadratic");
PyMethodDef fn::is_higher_order =
    degree_function<static_cast<Test>(&tarvolin::is_higher_order), kIsHigherOrderDoc>(
        "is_higher_order");
PyMethodDef fn::is_dynamic_degree =
    degree_function<static_cast<Test>(&tarvolin::is_dynamic_degree), kIsDynamicDegreeDoc>(
        "is_dynamic_degree");

}  // namespace tarvolin::py
