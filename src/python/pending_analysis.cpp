// Stand-ins for the module functions of expression analysis (degree
// predicates, node and variable extraction, structural equality, replacement)
// until their bindings are written.
#include "python/module_functions.h"
#include "python/pending_stubs.h"

namespace tarvolin::py::fn {

// Builds the whole docstring by joining adjacent string literals, so `name` and `summary` must
// themselves be literals. The leading "name(expr)\n--\n\n" is the header CPython turns into
// `__text_signature__`, which lets `inspect.signature` report the single parameter `expr`.
#define TV_DEGREE_DOC(name, summary)         \
  name "(expr)\n--\n\n" summary              \
       "\n"                                  \
       "\n"                                  \
       "Args\n"                              \
       "-----\n"                             \
       "- `expr`: A math expression to be checked.\n" \
       "\n"                                  \
       "Returns\n"                           \
       "--------\n"                          \
       "`bool`: The result of the check.\n"

// The name given as template argument and the name in the docstring header are written separately,
// so renaming a predicate means changing both.
PyMethodDef is_linear = pending_function_def<"is_linear">(
    TV_DEGREE_DOC("is_linear", "Return true if the given expression is linear."));
PyMethodDef is_quadratic = pending_function_def<"is_quadratic">(
    TV_DEGREE_DOC("is_quadratic", "Return true if the given expression is quadratic."));
PyMethodDef is_higher_order = pending_function_def<"is_higher_order">(TV_DEGREE_DOC(
    "is_higher_order", "Return true if the degree of the given expression is higher than 2."));
// The macro expands to string literals only, so the Examples literals after its closing
// parenthesis join the same single docstring.
PyMethodDef is_dynamic_degree = pending_function_def<"is_dynamic_degree">(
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
    "```\n");

#undef TV_DEGREE_DOC

// The header names two parameters, so `inspect.signature` reports `obj` and `class_or_tuple` for
// this function.
PyMethodDef extract_nodes = pending_function_def<"extract_nodes">(
    "extract_nodes(obj, class_or_tuple)\n--\n\n"
    "Extract all nodes from the given object.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `obj`: An expression defined by Tarvolin's module, or a `Problem`, `Constraint`, "
    "`CustomPenaltyTerm`, or a list of forall object.\n"
    "- `class_or_tuple`: A type or tuple of types of nodes to be extracted.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "`list`: A list of nodes whose type is `type`.\n");

// By the documented first-met order, `a * x + a` meets `a`, then `x`, then `a` again. The repeated
// `a` is dropped, which gives the `['a', 'x']` the example shows.
PyMethodDef extract_variables = pending_function_def<"extract_variables">(
    "extract_variables(obj)\n--\n\n"
    "Extract all variables from the given object without duplication.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `obj`: An expression, a condition, a `Problem`, a `Constraint`, a `CustomPenaltyTerm` "
    "or a forall list.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "`list`: The variables in the order in which they are first met: objects of "
    "`Placeholder`, `Element`, `ArrayLength`, `BinaryVar`, `IntegerVar`, `ContinuousVar`, "
    "`SemiIntegerVar` or `SemiContinuousVar`.\n"
    "\n"
    "Examples\n"
    "---------\n"
    "```python\n"
    ">>> import tarvolin as tv\n"
    ">>> a = tv.Placeholder(\"a\")\n"
    ">>> x = tv.BinaryVar(\"x\")\n"
    ">>> [v.name for v in tv.extract_variables(a * x + a)]\n"
    "['a', 'x']\n"
    "\n"
    "```\n");

// Both parameters accept a single model object or an iterable of them, and the Raises section
// promises a `TypeError` for anything else. A binding that replaces this entry keeps that contract
// for callers who read the docstring.
PyMethodDef is_same = pending_function_def<"is_same">(
    "is_same(src, dst)\n--\n\n"
    "Check whether two model objects are structurally the same.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `src`: A model object (an expression, a condition, a `Problem`, a `Constraint`, a "
    "`CustomPenaltyTerm`, a `Range`) or an iterable of them.\n"
    "- `dst`: A model object or an iterable of them, compared with `src`.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "`bool`: True when both are the same structure.\n"
    "\n"
    "Raises\n"
    "-------\n"
    "`TypeError`: Raises if an argument is neither a model object nor an iterable of them.\n");

// The docstring fixes the walk a binding must follow. A non-None result from `replacer` stops
// descent below that node, so a replacement that contains the original node is not walked again. A
// `Problem` target yields a new `Problem` instead of being changed in place.
PyMethodDef replace = pending_function_def<"replace">(
    "replace(target, replacer)\n--\n\n"
    "Replace the nodes of an expression or a problem.\n"
    "\n"
    "The target is walked from the top down; wherever `replacer` returns a new object for a "
    "node, that object takes the node's place and its own children are not walked further. "
    "For a problem, the objective and the sides of every constraint are replaced.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `target`: An expression or a `Problem`.\n"
    "- `replacer`: A callable taking a node and returning its replacement, or None to keep "
    "it.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "The replaced expression, or a new `Problem`.\n"
    "\n"
    "Raises\n"
    "-------\n"
    "`TypeError`: Raises if `target` is neither an expression nor a problem, or if a "
    "replacement cannot be converted.\n");

}  // namespace tarvolin::py::fn
