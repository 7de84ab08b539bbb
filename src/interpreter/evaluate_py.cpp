// The Interpreter methods that evaluate into OMMX objects: eval_expr,
// eval_constraints and eval_problem, and the reading of the `hints` argument.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/evaluate.h"
#include "interpreter/evaluate_py.h"
#include "interpreter/ommx.h"
#include "interpreter/ommx_py.h"
#include "model/expression_py.h"
#include "print/number_text.h"
#include "python/classes.h"
#include "python/convert.h"
#include "util/free_memory.h"

namespace tarvolin::py {
namespace {

using InterpreterClass = Class<cls::Interpreter>;

// Each docstring opens with a signature line followed by "--" and a blank line, the form CPython
// reads as a text signature. The same string goes to the method's ArgSpec and to its method entry.
constexpr char kEvalExprDoc[] = "eval_expr($self, expr)\n--\n\n";
constexpr char kEvalConstraintsDoc[] = "eval_constraints($self, constraints)\n--\n\n";
constexpr char kEvalProblemDoc[] =
    "eval_problem($self, problem, hints=None)\n--\n\n"
    "Evaluate the problem and returns `ommx.v1.Instance`.\n"
    "\n"
    "Args\n"
    "----\n"
    "- `problem`: a `tarvolin.Problem` object to compile.\n"
    "- `hints` (optional): a list of constraint hints to be detected during evaluation. "
    "When omitted or given `None`, the default constraint hints are used. Pass empty list "
    "to disable hint detection entirely.\n"
    "\n"
    "Returns\n"
    "-------\n"
    "`instance`: an OMMX v1 instance object.";

// ---------------------------------------------------------------- hint names

Result<HintName> parse_hint_name(const std::string& text) {
  // The match is exact and case-sensitive, so "onehot" or " SOS1" falls through to the error
  // below.
  if (text == "OneHot") return HintName::OneHot;
  if (text == "SOS1") return HintName::SOS1;
  return Error::runtime("unknown variant `" + text + "`, expected `OneHot` or `SOS1`");
}

// Every rejected item's message has this one shape. For example, a list gives "invalid type:
// sequence, expected enum HintName".
Error invalid_hint_type(const std::string& description) {
  return Error::runtime("invalid type: " + description + ", expected enum HintName");
}

// A float as the hint reader shows it: shortest digits, with ".0" on a
// finite value that has no fraction.
std::string hint_float_text(double value) {
  // A finite value whose text has no dot gets ".0", so 2.0 shown as "2" becomes "2.0". Non-finite
  // text is left as it comes.
  std::string text = float_display_text(value);
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Only a string, or a one-entry dict whose key is a string, can name a hint; the dict's value is
// never read. Every other item becomes an error describing its kind.
Result<HintName> hint_name_from_py(PyObject* item) {
  if (PyUnicode_Check(item)) {
    TV_TRY(std::string text, extract_text(item));
    return parse_hint_name(text);
  }
  if (PyDict_Check(item)) {
    if (PyDict_Size(item) == 1) {
      Py_ssize_t pos = 0;
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      // With the size checked to be 1, a single PyDict_Next call yields the only entry; key and
      // value are borrowed references.
      PyDict_Next(item, &pos, &key, &value);
      if (PyUnicode_Check(key)) {
        TV_TRY(std::string text, extract_text(key));
        return parse_hint_name(text);
      }
    }
    return invalid_hint_type("map");
  }
  if (PyList_Check(item) || PyTuple_Check(item)) return invalid_hint_type("sequence");
  // The bool check has to come before the int check because Python's bool is a subclass of int. In
  // the other order, True would be reported as an integer.
  if (PyBool_Check(item)) return invalid_hint_type(std::string("boolean `") + (item == Py_True ? "true" : "false") + "`");
  if (PyLong_Check(item)) {
    // An integer that extract_i64 cannot read returns that error instead of the hint-type error.
    TV_TRY(std::int64_t value, extract_i64(item));
    return invalid_hint_type("integer `" + int_text(value) + "`");
  }
  if (PyFloat_Check(item)) return invalid_hint_type("floating point `" + hint_float_text(PyFloat_AsDouble(item)) + "`");
  if (item == Py_None) return invalid_hint_type("Option value");
  // Any other object is described by its type's __name__, e.g. "invalid type: 'set' object,
  // expected enum HintName".
  Ref type_name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(item)), "__name__"));
  if (!type_name) return capture_python_error();
  TV_TRY(std::string name, extract_text(type_name.get()));
  return invalid_hint_type("'" + name + "' object");
}

}  // namespace

// Repeats are dropped and the first occurrence keeps its place. For example, ["SOS1", "OneHot",
// "SOS1"] gives SOS1, OneHot.
Result<std::vector<HintName>> hint_names_from_py(PyObject* hints) {
  TV_TRY(std::vector<HintName> names, extract_sequence(hints, hint_name_from_py));
  std::vector<HintName> unique;
  for (HintName n : names) {
    if (std::find(unique.begin(), unique.end(), n) == unique.end()) unique.push_back(n);
  }
  return unique;
}

// Evaluation and encoding touch no Python object: both run without the
// interpreter lock, which is taken back only to allocate the `bytes` object
// the message is written into (the interrupt check takes it now and then).
Result<Ref> eval_problem_to_py(Interpreter& interpreter, const Problem& problem,
                               const std::optional<std::vector<HintName>>& hints) {
  // These are optionals so they can be filled inside the first unlocked block and released inside
  // the second.
  std::optional<EvaluatedInstance> evaluated;
  std::optional<ommx::InstanceEncoding> encoding;
  // The measuring pass and the writing pass both use this one poll.
  InterruptPoll poll;
  {
    AllowThreads unlocked;
    TV_TRY(evaluated, eval_problem_instance(interpreter, problem, hints));
    TV_TRY(encoding, ommx::InstanceEncoding::measure(evaluated->instance, poll));
    // The evaluation's freed buffers would otherwise stay resident while the
    // output fills.
    return_free_memory();
  }
  // Allocating the Python bytes object needs the lock, so this sits between the two unlocked
  // blocks. Its length is the size measured above.
  TV_TRY(UnfilledBytes bytes, new_unfilled_bytes(encoding->size()));
  {
    AllowThreads unlocked;
    TV_CHECK(encoding->write(bytes.data, poll));
    // Both are released here, while the lock is still off, rather than at function exit.
    encoding.reset();
    evaluated.reset();
  }
  return ommx_from_bytes_object("Instance", bytes.object);
}

namespace {

// ---------------------------------------------------------------- methods

PyObject* eval_expr(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // Being static, the spec is built once, on the first call.
    static const ArgSpec spec(InterpreterClass::name(), kEvalExprDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Expression expr, argument("expr", extract_expression(a[0])));
    std::string bytes;
    {
      // Destruction runs in reverse order, so the lock is taken back before the interpreter borrow
      // is dropped. The Function bytes are converted only after the block closes.
      TV_TRY(auto me, InterpreterClass::extract_mut(self));
      AllowThreads unlocked;
      TV_TRY(Function function, eval_function(*me, expr));
      ommx::encode_function(function, bytes);
    }
    return ommx_from_bytes("Function", bytes);
  });
}

PyObject* eval_constraints(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kEvalConstraintsDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Constraint constraint, argument("constraints", Class<cls::Constraint>::extract_clone(a[0])));
    std::vector<ommx::Constraint> constraints;
    {
      TV_TRY(auto me, InterpreterClass::extract_mut(self));
      AllowThreads unlocked;
      // One constraint can evaluate into several OMMX constraints, which are each turned into a
      // Python object below.
      TV_TRY(constraints, eval_constraint(*me, std::nullopt, constraint));
    }
    std::vector<Ref> objects;
    objects.reserve(constraints.size());
    std::string bytes;
    // This poll checks Python signals, so an interrupt while building a long list ends the loop
    // with an error. The byte buffer is cleared and reused for each constraint.
    InterruptPoll poll(&check_python_signals);
    for (const auto& c : constraints) {
      TV_CHECK(poll.step());
      bytes.clear();
      ommx::encode_constraint(c, bytes);
      TV_TRY(Ref object, ommx_from_bytes("Constraint", bytes));
      objects.push_back(std::move(object));
    }
    return list_from_refs(std::move(objects));
  });
}

PyObject* eval_problem(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kEvalProblemDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Problem problem, argument("problem", Class<cls::Problem>::extract_clone(a[0])));
    std::optional<std::vector<HintName>> hints;
    // Both an omitted hints argument and an explicit None leave hints unset, which selects the
    // default hints. An empty list yields an empty vector, which turns detection off.
    if (a.given(1) && a[1] != Py_None) {
      TV_TRY(hints, argument("hints", hint_names_from_py(a[1])));
    }
    // The interpreter is taken for mutation only after every argument has been checked, so a bad
    // argument never reaches it.
    TV_TRY(auto me, InterpreterClass::extract_mut(self));
    return eval_problem_to_py(*me, problem, hints);
  });
}

// The entries bind each Python name to its function and docstring. TV_REGISTER_TABLE then attaches
// the table to the Interpreter class.
const MethodEntry kMethods[] = {
    method("eval_expr", &eval_expr, kEvalExprDoc),
    method("eval_constraints", &eval_constraints, kEvalConstraintsDoc),
    method("eval_problem", &eval_problem, kEvalProblemDoc),
};
const ItemTable kTable{{}, kMethods};
TV_REGISTER_TABLE(cls::Interpreter, kTable);

}  // namespace
}  // namespace tarvolin::py
