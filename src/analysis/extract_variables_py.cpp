// extract_variables(obj): the variables of a model object, once each, in the
// order a depth-first walk first meets them.
#include "analysis/analysis_py.h"
#include "analysis/extract_variables.h"
#include "model/expression_py.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

// In the example, a is met twice but listed once, at the place where it is first met, ahead of x.
constexpr char kExtractVariablesDoc[] =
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
    "```\n";

// Takes the variable by value so that each alternative can be moved into its new object; decision
// variables go through decision_var_into_py because the single DecisionVar alternative stands for
// several Python classes.
Result<Ref> variable_into_py(ExtractedVariable variable) {
  switch (variable.index()) {
    case 0:
      return Class<cls::Placeholder>::into_py_object(std::get<0>(std::move(variable)));
    case 1:
      return Class<cls::Element>::into_py_object(std::get<1>(std::move(variable)));
    case 2:
      return Class<cls::ArrayLength>::into_py_object(std::get<2>(std::move(variable)));
    default:
      return decision_var_into_py(std::get<3>(std::move(variable)));
  }
}

// The template is instantiated for each alternative of ModelObject, so each one needs a matching
// extract_variables overload at compile time.
struct Extract {
  template <class T>
  std::vector<ExtractedVariable> operator()(const T& object) const {
    return extract_variables(object);
  }
};

PyObject* extract_variables_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kExtractVariablesDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::optional<ModelObject> object, classify_model_object(a[0]));
    if (!object) return unsupported_obj_error(a[0]);
    std::vector<ExtractedVariable> variables = std::visit(Extract{}, *object);
    // The extracted variables are copies, so the classified object can be released before
    // conversion.
    object.reset();
    std::vector<Ref> items;
    items.reserve(variables.size());
    for (ExtractedVariable& variable : variables) {
      // The first failed conversion returns at once, and no partial list is returned.
      TV_TRY(Ref item, variable_into_py(std::move(variable)));
      items.push_back(std::move(item));
    }
    return list_from_refs(std::move(items));
  });
}

}  // namespace

PyMethodDef fn::extract_variables{"extract_variables", as_cfunction(&extract_variables_entry),
                                  METH_VARARGS | METH_KEYWORDS, kExtractVariablesDoc};

}  // namespace tarvolin::py
