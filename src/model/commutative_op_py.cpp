// AddOp, MulOp, MinOp and MaxOp with their `terms` attribute, and min and max
// that make the last two.
#include <Python.h>

#include "model/expression_protocol_py.h"
#include "model/expression_py.h"
#include "model/min_max.h"
#include "python/classes.h"
#include "python/module_functions.h"

namespace tarvolin::py {

namespace protocol {
using CommutativeOpTraits = OperatorNodeTraits<CommutativeOp, &render_commutative_op>;
// All four classes share the CommutativeOp traits and render through render_commutative_op; the
// node's kind field, Add, Mul, Min or Max, is what tells them apart.
template <>
struct Traits<cls::AddOp> : CommutativeOpTraits {};
template <>
struct Traits<cls::MulOp> : CommutativeOpTraits {};
template <>
struct Traits<cls::MinOp> : CommutativeOpTraits {};
template <>
struct Traits<cls::MaxOp> : CommutativeOpTraits {};
}  // namespace protocol

TV_INSTALL_EXPRESSION_PROTOCOL(cls::AddOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::MulOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::MinOp);
TV_INSTALL_EXPRESSION_PROTOCOL(cls::MaxOp);

namespace {

// Adjacent string literals join at compile time into one docstring. Its first line,
// name(*operands) followed by --, is the form CPython reads as the text signature.
#define TV_MIN_MAX_DOC(name, Class, result)                                          \
  name "(*operands)\n--\n\n"                                                         \
       "Create the `" Class "` object from the expression.\n"                        \
       "\n"                                                                          \
       "Args\n"                                                                      \
       "-----\n"                                                                     \
       "- `operands`: A sequence of operands.\n"                                     \
       "\n"                                                                          \
       "Returns\n"                                                                   \
       "--------\n"                                                                  \
       "`obj`: The `" Class "` object whose operands are the inputs.\n"              \
       "\n"                                                                          \
       "Examples\n"                                                                  \
       "---------\n"                                                                 \
       "Create the `" Class "` object whose operands are three placeholders.\n"      \
       "\n"                                                                          \
       "```python\n"                                                                 \
       ">>> import tarvolin as tv\n"                                                 \
       ">>> a = tv.Placeholder(\"a\")\n"                                             \
       ">>> b = tv.Placeholder(\"b\")\n"                                             \
       ">>> c = tv.Placeholder(\"c\")\n"                                             \
       ">>> " result " = tv." name "(a, b, c)\n"                                     \
       "\n"                                                                          \
       "```\n"                                                                       \
       "\n"                                                                          \
       "Raises\n"                                                                    \
       "-------\n"                                                                   \
       "`ModelingError`: Raises if the input contains a decision variable.\n"

// The name, class and result name fill in the template, so kMinDoc shows smallest = tv.min(a, b,
// c).
constexpr char kMinDoc[] = TV_MIN_MAX_DOC("min", "MinOp", "smallest");
constexpr char kMaxDoc[] = TV_MIN_MAX_DOC("max", "MaxOp", "largest");

#undef TV_MIN_MAX_DOC

// `min(*operands)` / `max(*operands)`: every operand converted in call order,
// then the term check; the node is made directly, so the class is always the
// function's own, whatever the operands are.
template <class Tag, CommutativeOpKind Kind, const char* Doc>
PyObject* min_max(PyObject*, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // The static spec is built on the first call and reused afterwards; min and max each get their
    // own, because each is a separate instantiation.
    static const ArgSpec spec("", Doc);
    TV_TRY(Args bound, spec.parse(args, kwargs));
    // Operands are converted in order; the first one that is not an expression ends the call, and
    // its failure is passed through argument under the name operands.
    TV_TRY(std::vector<Expression> terms,
           argument("operands", extract_sequence(bound.varargs(), extract_expression)));
    // If make_min_max fails, for example on a decision variable among the terms as the docstring
    // states, the call returns before any object is made.
    TV_TRY(CommutativeOp value, make_min_max(Kind, std::move(terms)));
    return Class<Tag>::into_py_object(std::move(value));
  });
}

// The `terms` attribute: a new list of new objects made from copies of the terms.
template <class Tag>
PyObject* terms(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto borrow, Class<Tag>::extract_ref(self));
    // The node is only read through the extracted reference, so building the list leaves the node
    // unchanged.
    return expressions_into_py_list(borrow->terms);
  });
}

// Each class tag gets its own getter array and table, and inline statics give each one a single
// definition across translation units.
template <class Tag>
struct TermsAttribute {
  static inline const MethodEntry methods[] = {getter("terms", &terms<Tag>)};
  static inline const ItemTable table{{}, methods};
};

// Each of the four classes registers its own table, whose only entry is the terms getter.
TV_REGISTER_TABLE(cls::AddOp, TermsAttribute<cls::AddOp>::table);
TV_REGISTER_TABLE(cls::MulOp, TermsAttribute<cls::MulOp>::table);
TV_REGISTER_TABLE(cls::MinOp, TermsAttribute<cls::MinOp>::table);
TV_REGISTER_TABLE(cls::MaxOp, TermsAttribute<cls::MaxOp>::table);

}  // namespace

namespace fn {
// The flags make CPython pass a tuple of positional arguments and a dict of keywords, which match
// the parameters of min_max. The same docstring serves as both the template argument and the help
// text.
PyMethodDef min{"min", as_cfunction(&min_max<cls::MinOp, CommutativeOpKind::Min, kMinDoc>),
                METH_VARARGS | METH_KEYWORDS, kMinDoc};
PyMethodDef max{"max", as_cfunction(&min_max<cls::MaxOp, CommutativeOpKind::Max, kMaxDoc>),
                METH_VARARGS | METH_KEYWORDS, kMaxDoc};
}  // namespace fn

}  // namespace tarvolin::py
