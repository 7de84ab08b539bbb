// A test-only entry point, `_tarvolin_ommx_probe`, for the OMMX v1 encoder:
// it builds functions, constraints, decision variables and instances from
// plain Python values and returns their bytes, so the tests can decode them
// with the `ommx` package and the `protobuf` package while the evaluator that
// produces them is elsewhere. Like the other probes it lives in the module's
// file and is not reachable from `_tarvolin`.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/function.h"
#include "interpreter/ommx.h"
#include "interpreter/ommx_py.h"
#include "python/args.h"
#include "python/class.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/module.h"
#include "probe.h"

namespace tarvolin::py {
namespace {

// Builds the bytes object from an explicit length, so zero bytes inside the encoded output are
// kept rather than ending the copy early.
Ref bytes_into_py(const std::string& bytes) {
  return check_api(PyBytes_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
}

// Returns element `index` of a tuple whose length must equal `size` exactly. A wrong length is a
// type error, so a triple passed where a pair is expected fails on the first lookup. The pointer
// is borrowed from the tuple and is valid only while the tuple lives.
Result<PyObject*> item(PyObject* tuple, Py_ssize_t index, Py_ssize_t size) {
  TV_TRY(PyObject * t, downcast_tuple(tuple));
  if (PyTuple_Size(t) != size) return Error::type("expected a tuple of " + std::to_string(size));
  return PyTuple_GetItem(t, index);
}

// A list of (ids, coefficient) pairs, summed in order and normalized.
Result<Function> extract_function(PyObject* terms) {
  Function f;
  // Every pair is converted before anything is added to `f`, so a malformed pair anywhere in the
  // list fails the call with `f` untouched.
  TV_TRY(auto pairs, extract_sequence(terms, [](PyObject* pair) -> Result<MonomialTerm> {
           TV_TRY(PyObject * ids_object, item(pair, 0, 2));
           TV_TRY(PyObject * coefficient_object, item(pair, 1, 2));
           TV_TRY(auto ids, extract_sequence(ids_object, extract_u64));
           TV_TRY(double coefficient, extract_f64(coefficient_object));
           return MonomialTerm{std::move(ids), coefficient};
         }));
  // Monomials are added in input order, and normalize runs once after the last one.
  for (auto& t : pairs) f.add_monomial(std::move(t.ids), t.coefficient);
  f.normalize();
  return f;
}

// Both elements of the pair must be text; this reads constraint parameters as (key, value).
Result<std::pair<std::string, std::string>> extract_text_pair(PyObject* pair) {
  TV_TRY(PyObject * key, item(pair, 0, 2));
  TV_TRY(PyObject * value, item(pair, 1, 2));
  TV_TRY(std::string k, extract_text(key));
  TV_TRY(std::string v, extract_text(value));
  return std::pair{std::move(k), std::move(v)};
}

// (id, equality, terms, parameters, name, subscripts)
Result<ommx::Constraint> extract_constraint(PyObject* tuple) {
  ommx::Constraint c;
  PyObject* parts[6];
  // The first lookup already checks the length of six, so a tuple of the wrong size fails here
  // before any field is converted.
  for (Py_ssize_t i = 0; i < 6; ++i) {
    TV_TRY(parts[i], item(tuple, i, 6));
  }
  TV_TRY(c.id, extract_u64(parts[0]));
  TV_TRY(std::uint64_t equality, extract_u64(parts[1]));
  // The raw integer is cast straight to ommx::Equality with no range check here, so the tests must
  // pass the numeric values the encoder expects.
  c.equality = static_cast<ommx::Equality>(equality);
  TV_TRY(c.function, extract_function(parts[2]));
  TV_TRY(c.parameters, extract_sequence(parts[3], extract_text_pair));
  TV_TRY(c.name, extract_text(parts[4]));
  TV_TRY(c.subscripts, extract_sequence(parts[5], extract_i64));
  return c;
}

// (id, kind, lower, upper, name, subscripts); the texts and subscripts are
// kept in `store` since the record only views them.
struct VariableStore {
  // Entry i belongs to the i-th variable that was extracted successfully.
  std::vector<std::string> names;
  std::vector<std::vector<std::int64_t>> subscripts;
};

// Returns the variable without its name and subscripts. The caller points them into `store` only
// once the store has stopped growing, because a later push_back can reallocate and move the
// strings that earlier views would point into.
Result<ommx::DecisionVariable> extract_variable(PyObject* tuple, VariableStore& store) {
  PyObject* parts[6];
  for (Py_ssize_t i = 0; i < 6; ++i) {
    TV_TRY(parts[i], item(tuple, i, 6));
  }
  ommx::DecisionVariable v;
  TV_TRY(v.id, extract_u64(parts[0]));
  TV_TRY(std::uint64_t kind, extract_u64(parts[1]));
  v.kind = static_cast<ommx::VariableKind>(kind);
  TV_TRY(v.lower, extract_f64(parts[2]));
  TV_TRY(v.upper, extract_f64(parts[3]));
  TV_TRY(std::string name, extract_text(parts[4]));
  TV_TRY(auto subscripts, extract_sequence(parts[5], extract_i64));
  // The store is appended only after every field has converted, so a failed tuple adds no entry
  // and the indices stay aligned with the returned variables.
  store.names.push_back(std::move(name));
  store.subscripts.push_back(std::move(subscripts));
  return v;
}

Result<Ref> function_bytes(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "function_bytes(terms)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(Function f, extract_function(a[0]));
  std::string out;
  ommx::encode_function(f, out);
  return bytes_into_py(out);
}

// Encodes the same way as function_bytes, but hands the bytes to ommx_from_bytes under "Function"
// instead of returning them raw.
Result<Ref> function_object(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "function_object(terms)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(Function f, extract_function(a[0]));
  std::string out;
  ommx::encode_function(f, out);
  return ommx_from_bytes("Function", out);
}

Result<Ref> constraint_bytes(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "constraint_bytes(constraint)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(ommx::Constraint c, extract_constraint(a[0]));
  std::string out;
  ommx::encode_constraint(c, out);
  return bytes_into_py(out);
}

Result<Ref> decision_variable_bytes(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "decision_variable_bytes(variable)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // The store is local to this call and outlives encode_decision_variable, so the views set below
  // stay valid while encoding. It holds exactly one entry, which is why back() is used.
  VariableStore store;
  TV_TRY(ommx::DecisionVariable v, extract_variable(a[0], store));
  v.name = store.names.back();
  v.subscripts = store.subscripts.back();
  std::string out;
  ommx::encode_decision_variable(v, out);
  return bytes_into_py(out);
}

Result<Ref> instance_bytes(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec(
      "", "instance_bytes(name, sense, variables, objective, constraints, one_hot, sos1)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  ommx::Instance instance;
  TV_TRY(instance.name, extract_text(a[0]));
  instance.created_by = "tarvolin-probe";
  TV_TRY(std::uint64_t sense, extract_u64(a[1]));
  instance.sense = static_cast<ommx::Sense>(sense);
  // The store must outlive encode_instance, because the variables only view its strings and
  // subscript vectors.
  VariableStore store;
  TV_TRY(instance.decision_variables,
         extract_sequence(a[2], [&](PyObject* v) { return extract_variable(v, store); }));
  // The views are attached only after the whole sequence is read, since extraction can still
  // reallocate the store's vectors until then.
  for (std::size_t i = 0; i < instance.decision_variables.size(); ++i) {
    instance.decision_variables[i].name = store.names[i];
    instance.decision_variables[i].subscripts = store.subscripts[i];
  }
  TV_TRY(instance.objective, extract_function(a[3]));
  TV_TRY(instance.constraints, extract_sequence(a[4], extract_constraint));
  // Each one-hot entry is a pair: (constraint id, list of decision variable ids).
  TV_TRY(instance.one_hot_constraints, extract_sequence(a[5], [](PyObject* pair) -> Result<ommx::OneHot> {
           TV_TRY(PyObject * id, item(pair, 0, 2));
           TV_TRY(PyObject * ids, item(pair, 1, 2));
           ommx::OneHot h;
           TV_TRY(h.constraint_id, extract_u64(id));
           TV_TRY(h.decision_variables, extract_sequence(ids, extract_u64));
           return h;
         }));
  // Each SOS1 entry is a triple: (binary constraint id, list of big-M constraint ids, list of
  // decision variable ids).
  TV_TRY(instance.sos1_constraints, extract_sequence(a[6], [](PyObject* triple) -> Result<ommx::Sos1> {
           TV_TRY(PyObject * id, item(triple, 0, 3));
           TV_TRY(PyObject * big_m, item(triple, 1, 3));
           TV_TRY(PyObject * ids, item(triple, 2, 3));
           ommx::Sos1 h;
           TV_TRY(h.binary_constraint_id, extract_u64(id));
           TV_TRY(h.big_m_constraint_ids, extract_sequence(big_m, extract_u64));
           TV_TRY(h.decision_variables, extract_sequence(ids, extract_u64));
           return h;
         }));
  std::string out;
  ommx::encode_instance(instance, out);
  return bytes_into_py(out);
}

// The cost of writing an instance from ready arrays: `variables` binary
// variables x[i], the objective sum of (i + 1) * x[i], and `constraints`
// constraints of `width` terms each (x[(c + t) mod variables], t < width).
// Returns (bytes, seconds spent encoding).
Result<Ref> ready_arrays_instance(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "ready_arrays_instance(variables, constraints, width)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::uint64_t n, extract_u64(a[0]));
  TV_TRY(std::uint64_t count, extract_u64(a[1]));
  TV_TRY(std::uint64_t width, extract_u64(a[2]));
  if (n == 0 || n > (1u << 26) || count > (1u << 26) || width > 64) return Error::value("sizes out of range");
  ommx::Instance instance;
  instance.name = "ready";
  instance.created_by = "tarvolin-probe";
  // Holds one value per variable. Each variable views a single element of it as its subscripts, so
  // this vector must not be resized and must live until encoding ends.
  std::vector<std::int64_t> subscripts(n);
  for (std::uint64_t i = 0; i < n; ++i) subscripts[i] = static_cast<std::int64_t>(i);
  instance.decision_variables.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i)
    instance.decision_variables.push_back({i, ommx::VariableKind::Binary, 0.0, 1.0, "x", {&subscripts[i], 1}});
  // Coefficient i + 1 for each variable; with n = 3 the objective is x0 + 2 x1 + 3 x2.
  for (std::uint64_t i = 0; i < n; ++i) instance.objective.add_linear(i, static_cast<double>(i + 1));
  for (std::uint64_t c = 0; c < count; ++c) {
    ommx::Constraint constraint;
    constraint.id = c;
    constraint.name = "c";
    constraint.subscripts = {static_cast<std::int64_t>(c)};
    // The single parameter records the constraint index as text, for example c = 5 gives
    // ("forall.i", "5").
    constraint.parameters = {{"forall.i", std::to_string(c)}};
    // Each constraint is the sum of `width` variables minus 1. With n = 4, c = 3 and width = 3 it
    // is x3 + x0 + x1 - 1. When width exceeds n the indices wrap and repeat.
    constraint.function.add_constant(-1.0);
    for (std::uint64_t t = 0; t < width; ++t) constraint.function.add_linear((c + t) % n, 1.0);
    constraint.function.normalize();
    instance.constraints.push_back(std::move(constraint));
  }
  // Only encode_instance is timed, so the seconds exclude building the instance.
  const auto begin = std::chrono::steady_clock::now();
  std::string out;
  ommx::encode_instance(instance, out);
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - begin;
  std::vector<Ref> result;
  result.push_back(bytes_into_py(out));
  result.push_back(f64_into_py(spent.count()));
  // Returns a two-element tuple of (bytes, seconds as a float).
  return tuple_from_refs(std::move(result));
}

// Passed to make_probe_module as a span, which carries its own length, so no null sentinel entry
// is needed. Each entry wraps its body in probe_function, so a failing Result reaches Python
// through boundary_object.
PyMethodDef probe_functions[] = {
    TV_PROBE_FUNCTION(function_bytes),          TV_PROBE_FUNCTION(function_object),
    TV_PROBE_FUNCTION(constraint_bytes),        TV_PROBE_FUNCTION(decision_variable_bytes),
    TV_PROBE_FUNCTION(instance_bytes),          TV_PROBE_FUNCTION(ready_arrays_instance),
};

// The definition lists no methods and no per-module state (size 0); the functions are added one by
// one when the module is made.
PyModuleDef probe_definition = {PyModuleDef_HEAD_INIT, "_tarvolin_ommx_probe", "", 0,
                                nullptr, nullptr, nullptr, nullptr, nullptr};

Result<Ref> probe_entry() { return make_probe_module(probe_definition, probe_functions); }

}  // namespace
}  // namespace tarvolin::py

// Runs probe_entry through boundary_object, which yields the module object or a Python error.
PyMODINIT_FUNC PyInit__tarvolin_ommx_probe() { return tarvolin::py::boundary_object(&tarvolin::py::probe_entry); }
