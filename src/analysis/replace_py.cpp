// replace(target, replacer): the core's top-down replacement walk with a
// Python callable as the replacer. Each expression or condition is lent to it
// as a new object and taken back after the call, so a walk costs no copies of
// subtrees; typed positions get a new object made from a copy. Answers are
// converted with the conversion of the position.
#include "analysis/analysis_py.h"
#include "analysis/replace.h"
#include "model/expression_py.h"
#include "python/args.h"
#include "python/boundary.h"
#include "python/classes.h"
#include "python/module_functions.h"

namespace tarvolin::py {
namespace {

constexpr char kReplaceDoc[] =
    "replace(target, replacer)\n--\n\n"
    "Replace the nodes of an expression or a problem.\n"
    "\n"
    "The target is walked from the top down and `replacer` is called with every node, before "
    "its children. When it returns an object that differs from the node, that object takes the "
    "node's place and the node's children are not walked; otherwise (an equal object, or an "
    "exception raised for an inner node) the children are replaced and the node is rebuilt "
    "from them. A leaf always takes what the replacer returns. The variable of a subscript, "
    "the array of an array length and the index of a sum or product must be replaced by an "
    "object of their own class. For a problem, the objective, the sides and forall lists of "
    "every constraint and the terms and forall lists of every custom penalty term are "
    "replaced, and the new problem is composed with the same name checks as `+=`. The "
    "target itself is never changed.\n"
    "\n"
    "Args\n"
    "-----\n"
    "- `target`: An expression or a `Problem`.\n"
    "- `replacer`: A callable taking a node and returning the node to put in its place.\n"
    "\n"
    "Returns\n"
    "--------\n"
    "A new expression, or a new `Problem`.\n"
    "\n"
    "Raises\n"
    "-------\n"
    "`TypeError`: Raises if `replacer` is not callable, if `target` is neither an expression "
    "nor a problem, or if a replacement cannot be converted for its position.\n"
    "`ModelingError`: Raises if a rebuilt node breaks a rule of the model.\n";

// Calls the replacer with a new object made for one node.
Result<Ref> call_with(PyObject* replacer, Result<Ref> node) {
  if (!node.ok()) return std::move(node).error();
  Ref answer = Ref::steal(PyObject_CallFunctionObjArgs(replacer, node->get(), nullptr));
  if (!answer) return capture_python_error();
  return answer;
}

// A typed position: an object of the class in, an object of the same class out.
template <class Tag>
Result<typename Tag::Value> call_typed(PyObject* replacer, const typename Tag::Value& value) {
  TV_TRY(Ref answer, call_with(replacer, Class<Tag>::into_py_object(value)));
  return Class<Tag>::extract_clone(answer.get());
}

// How a lent node crosses into Python and back.
template <class Node>
struct Lending {
  Result<Ref> (*into_py)(Node);
  Result<Node> (*take_back)(Ref);
  Result<Node> (*extract)(PyObject*);
};

// The custom LaTeX of a node: the one field the replacer can change on the
// object it is handed (set_latex).
template <class Payload>
OptText* latex_of_payload(Payload& payload) {
  if constexpr (requires { payload.custom_latex; }) {
    return &payload.custom_latex;
  } else {
    return nullptr;
  }
}
OptText* custom_latex_of(Expression& node) {
  return std::visit([](auto& payload) { return latex_of_payload(payload); }, node.node);
}
OptText* custom_latex_of(ConditionalExpr& node) {
  return std::visit([](auto& payload) { return latex_of_payload(payload); }, node.v);
}

// A step without which the lent node is lost: its failure ends the whole
// call, since the walk cannot go on (or be told "not replaced") without it.
template <class T>
T whole_or_throw(Result<T> step) {
  if (!step.ok()) throw Interrupted{std::move(step).error()};
  return std::move(*step);
}

// Moves the node into a new object, calls the replacer with it and takes the
// node back: moved out again unless the replacer kept the object. The object
// itself as the answer means "the node itself", unless the replacer gave it
// new LaTeX: then, as any other answer, it is weighed against the node.
template <class Node>
Result<std::optional<Node>> lend(PyObject* replacer, Node& node, bool inner,
                                 const Lending<Node>& how) {
  OptText latex_before;
  if (const OptText* latex = custom_latex_of(node)) latex_before = *latex;
  Ref handed = whole_or_throw(how.into_py(std::move(node)));
  PyTypeObject* handed_type = Py_TYPE(handed.get());
  std::optional<Error> failure;
  std::optional<Node> replacement;
  bool returned_itself = false;
  {
    Result<Ref> answer = call_with(replacer, Ref::borrow(handed.get()));
    if (!answer.ok()) {
      // On an inner node a failure that is not fatal only means "not
      // replaced". It is dropped here, before the node is taken back, since
      // its traceback may still hold the object.
      if (!inner || is_fatal(answer.error())) failure = std::move(answer).error();
    } else if (answer->get() != handed.get() || Py_TYPE(answer->get()) != handed_type) {
      Result<Node> converted = how.extract(answer->get());
      if (converted.ok()) {
        replacement = std::move(*converted);
      } else {
        failure = std::move(converted).error();
      }
    } else {
      returned_itself = true;
    }
  }
  node = whole_or_throw(how.take_back(std::move(handed)));
  if (failure) return std::move(*failure);
  OptText* latex = custom_latex_of(node);
  if (inner && returned_itself && latex != nullptr && *latex != latex_before) {
    replacement = node;
    *latex = std::move(latex_before);
  }
  return replacement;
}

constexpr Lending<Expression> kLendExpression{&expression_into_py, &take_expression,
                                              &extract_expression};
constexpr Lending<ConditionalExpr> kLendCondition{&condition_into_py, &take_condition,
                                                  &extract_condition};

ReplacerCallbacks python_callbacks(PyObject* replacer) {
  ReplacerCallbacks callbacks;
  callbacks.expression = [replacer](Expression& node) {
    return lend(replacer, node, replace_walks_below(node), kLendExpression);
  };
  callbacks.condition = [replacer](ConditionalExpr& node) {
    return lend(replacer, node, true, kLendCondition);
  };
  callbacks.placeholder = [replacer](const PyPlaceholder& p) {
    return call_typed<cls::Placeholder>(replacer, p);
  };
  callbacks.element = [replacer](const PyElement& e) {
    return call_typed<cls::Element>(replacer, e);
  };
  callbacks.subscript = [replacer](const PySubscript& s) {
    return call_typed<cls::Subscript>(replacer, s);
  };
  callbacks.decision_var = [replacer](const DecisionVar& v) -> Result<DecisionVar> {
    TV_TRY(Ref answer, call_with(replacer, decision_var_into_py(v)));
    return extract_decision_var(answer.get());
  };
  // An interrupt or exit raised inside the replacer ends the walk wherever it
  // happens, even where an exception would only mean "not replaced".
  callbacks.is_fatal = [](const Error& error) { return is_fatal(error); };
  return callbacks;
}

PyObject* replace_entry(PyObject*, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", kReplaceDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    PyObject* target = a[0];
    PyObject* replacer = a[1];
    if (PyCallable_Check(replacer) == 0) {
      return Error::type("argument 'replacer': replacer must be callable");
    }
    const ReplacerCallbacks callbacks = python_callbacks(replacer);
    Result<Expression> expression = extract_expression(target);
    if (expression.ok()) {
      Replacer walk(callbacks);
      TV_TRY(Expression replaced, walk.replace_expr(std::move(*expression)));
      return expression_into_py(std::move(replaced));
    }
    if (is_fatal(expression.error())) return std::move(expression).error();
    Result<Problem> problem = Class<cls::Problem>::extract_clone(target);
    if (problem.ok()) {
      Replacer walk(callbacks);
      TV_TRY(Problem replaced, walk.replace_problem(std::move(*problem)));
      return Class<cls::Problem>::into_py_object(std::move(replaced));
    }
    return Error::type("argument 'target' must be an expression or a Problem");
  });
}

}  // namespace

PyMethodDef fn::replace{"replace", as_cfunction(&replace_entry), METH_VARARGS | METH_KEYWORDS,
                        kReplaceDoc};

}  // namespace tarvolin::py
