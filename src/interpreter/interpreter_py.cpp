// The Interpreter class: construction from instance data, reading and
// replacing that data, scalar evaluation, the decision-variable lookups and
// the debug text. Evaluation into OMMX functions, constraints and instances
// builds on the same record.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/instance_data_py.h"
#include "interpreter/interpreter.h"
#include "interpreter/ommx_decision_variable.h"
#include "interpreter/ommx_py.h"
#include "model/expression_py.h"
#include "python/classes.h"

namespace tarvolin::py {
namespace {

using InterpreterClass = Class<cls::Interpreter>;

// Each docstring follows CPython's text-signature form: the signature, then a line "--" and a
// blank line. The same string is handed both to the ArgSpec that parses the call and to the method
// table entry.
constexpr char kInsertDoc[] = "insert_instance_data($self, key, value)\n--\n\n";
constexpr char kGetDoc[] = "get_instance_data($self, key)\n--\n\n";
constexpr char kInstanceDataDoc[] = "instance_data($self)\n--\n\n";
constexpr char kByIdDoc[] = "get_decision_variable_by_id($self, id)\n--\n\n";
constexpr char kByNameDoc[] = "get_decision_variable_by_name($self, name, subscript=None)\n--\n\n";
constexpr char kEvalScalarDoc[] = "eval_scalar($self, expr)\n--\n\n";

// Encodes the variable to bytes and has ommx_from_bytes build a "DecisionVariable" object from
// them; a failure at either step comes back as the Result's error.
Result<Ref> decision_variable_into_py(const OmmxDecisionVariable& variable) {
  return ommx_from_bytes("DecisionVariable", encode_decision_variable(variable));
}

// Parses the one instance_data argument, which must be a dict, converts it into an InstanceDataMap
// and wraps a new Interpreter in an object of `type`. Passing `type` through lets a Python
// subclass get an instance of itself. Any failure becomes a Python exception in boundary_object.
PyObject* interpreter_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // Static, so the spec is built on the first call and reused by every later one.
    static const ArgSpec spec = constructor_arg_spec<cls::Interpreter>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(PyObject * dict, argument("instance_data", downcast_dict(a[0])));
    TV_TRY(InstanceDataMap data, instance_data_map_from_py(dict));
    return InterpreterClass::new_object_of_type(Interpreter(std::move(data)), type);
  });
}

// Both arguments are converted before self is borrowed mutably, so a bad key or value leaves the
// data untouched. An existing key is overwritten, never refused.
PyObject* insert_instance_data(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kInsertDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string key, argument("key", extract_text(a[0])));
    TV_TRY(InstanceDataValue value, argument("value", instance_data_from_py(a[1])));
    TV_TRY(auto me, InterpreterClass::extract_mut(self));
    me->instance_data.insert_or_assign(std::move(key), std::move(value));
    return Ref::none();
  });
}

// Only an exact key matches; a missing one raises the interpreter error naming the key.
PyObject* get_instance_data(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kGetDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string key, argument("key", extract_text(a[0])));
    TV_TRY(auto me, InterpreterClass::extract_ref(self));
    auto it = me->instance_data.find(std::string_view(key));
    if (it == me->instance_data.end()) {
      return Error::interpreter("Unknown instance data name '" + key + "'");
    }
    return instance_data_to_py(it->second);
  });
}

// Entries in byte order of their names.
PyObject* instance_data(PyObject* self, PyObject*) {
  // Pointers to the entries are sorted, not copies of them, so the values are converted only once,
  // while the dict is filled. Sorting fixes the dict's insertion order to the byte order of the
  // names, whatever order the map iterates in.
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, InterpreterClass::extract_ref(self));
    std::vector<const InstanceDataMap::value_type*> entries;
    for (const auto& entry : me->instance_data) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* x, const auto* y) { return x->first < y->first; });
    Ref dict = check_api(PyDict_New());
    // One poll step per entry lets Ctrl-C stop a large conversion. On a stop the partly filled
    // dict is released with its Ref and never returned.
    InterruptPoll poll(&check_python_signals);
    for (const auto* entry : entries) {
      TV_CHECK(poll.step());
      TV_TRY(Ref value, instance_data_to_py(entry->second));
      Ref key = text_into_py_str(entry->first);
      // PyDict_SetItem returns nonzero on failure; the Python error it set is captured and
      // returned.
      if (PyDict_SetItem(dict.get(), key.get(), value.get()) != 0) return capture_python_error();
    }
    return dict;
  });
}

// A getter, exposed as a read-only property; it reports the decision-variable namespace's last_id
// as an unsigned integer.
PyObject* num_decision_variables(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, InterpreterClass::extract_ref(self));
    return u64_into_py(me->dvar_namespace.last_id());
  });
}

PyObject* decision_variable_by_id(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kByIdDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    // Negative or non-integer ids fail here, before the interpreter is touched.
    TV_TRY(std::uint64_t id, argument("id", extract_u64(a[0])));
    TV_TRY(auto me, InterpreterClass::extract_ref(self));
    TV_TRY(OmmxDecisionVariable variable, me->dvar_namespace.decision_variable_by_id(id));
    return decision_variable_into_py(variable);
  });
}

PyObject* decision_variable_by_name(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kByNameDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(std::string name, argument("name", extract_text(a[0])));
    std::vector<std::uint64_t> subscript;
    // A subscript that is omitted or None is looked up as an empty vector. Otherwise every element
    // must convert to an unsigned 64-bit integer.
    if (a.given(1) && a[1] != Py_None) {
      TV_TRY(subscript, argument("subscript", extract_sequence(a[1], extract_u64)));
    }
    TV_TRY(auto me, InterpreterClass::extract_ref(self));
    TV_TRY(OmmxDecisionVariable variable,
           me->dvar_namespace.decision_variable_by_name(name, subscript));
    return decision_variable_into_py(variable);
  });
}

PyObject* eval_scalar(PyObject* self, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec(InterpreterClass::name(), kEvalScalarDoc);
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(Expression expr, argument("expr", extract_expression(a[0])));
    // The interpreter is borrowed mutably for the whole evaluation. The resulting double is
    // returned as a Python float.
    TV_TRY(auto me, InterpreterClass::extract_mut(self));
    TV_TRY(double value, me->eval_scalar(expr));
    return f64_into_py(value);
  });
}

// Backs str(interpreter) with the interpreter's debug text.
PyObject* str_slot(PyObject* self) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, InterpreterClass::extract_ref(self));
    return text_into_py_str(debug_text(*me));
  });
}

// tp_new makes the class constructible from Python with interpreter_new; tp_str routes str() to
// str_slot.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &interpreter_new),
    slot(Py_tp_str, &str_slot),
};
// instance_data takes no arguments, and num_decision_variables is a property, not a method; the
// rest take positional or keyword arguments.
const MethodEntry kMethods[] = {
    method("insert_instance_data", &insert_instance_data, kInsertDoc),
    method("get_instance_data", &get_instance_data, kGetDoc),
    method_noargs("instance_data", &instance_data, kInstanceDataDoc),
    getter("num_decision_variables", &num_decision_variables),
    method("get_decision_variable_by_id", &decision_variable_by_id, kByIdDoc),
    method("get_decision_variable_by_name", &decision_variable_by_name, kByNameDoc),
    method("eval_scalar", &eval_scalar, kEvalScalarDoc),
};
const ItemTable kTable{kSlots, kMethods};
// Binds both tables to cls::Interpreter, which InterpreterClass uses to build the Python type.
TV_REGISTER_TABLE(cls::Interpreter, kTable);

}  // namespace
}  // namespace tarvolin::py
