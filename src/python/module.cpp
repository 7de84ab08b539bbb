// The entry point of the extension module and its initialiser, which builds
// the whole public surface in a fixed order: __version__, the exception types,
// the functions, the classes and the submodules. Every added name is appended
// to the module's __all__.
#include "python/module.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "python/boundary.h"
#include "python/classes.h"
#include "python/convert.h"
#include "python/errors.h"
#include "python/module_functions.h"

namespace tarvolin::py {

namespace {

// The definition has an empty docstring, size 0, and no methods, slots or hooks, so all content is
// attached afterwards by init_module rather than through the definition.
PyModuleDef module_definition = {PyModuleDef_HEAD_INIT, "_tarvolin", "", 0,      nullptr,
                                 nullptr,               nullptr,     nullptr, nullptr};
// The interpreter that imported the module first; no other may.
std::atomic<std::int64_t> owning_interpreter{-1};
// The fully built module. It is stored with release ordering, so a reader that loads it non-null
// with acquire also sees its finished contents; cache_mutex only serialises the final check and
// store.
std::atomic<PyObject*> cached_module{nullptr};
std::mutex cache_mutex;

// Returns the module's __all__ as a new reference. When the attribute is missing, an empty list is
// created and attached; an existing non-list __all__ gives a type error naming PyList, and any
// lookup error other than AttributeError is captured and returned.
Result<Ref> module_all(PyObject* module) {
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all != nullptr) {
    Ref owned = Ref::steal(all);
    if (!PyList_Check(all)) return type_check_error("PyList", all);
    return owned;
  }
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return capture_python_error();
  PyErr_Clear();
  Ref list = check_api(PyList_New(0));
  if (PyObject_SetAttrString(module, "__all__", list.get()) < 0) return capture_python_error();
  return list;
}

// Adds each tagged class in order. The comma expression stores each result in status, and the &&
// fold stops at the first failure: for <A, B, C> with B failing, C is never added and B's error is
// returned.
template <class... Tags>
Status add_classes(PyObject* module) {
  Status status;
  // Stops at the first class that fails.
  (void)((status = Class<Tags>::add_to_module(module), status.ok()) && ...);
  return status;
}

// A new plain module named by its short name, filled, added to its parent and
// released (the parent keeps it). Never entered in sys.modules.
template <class Fill>
Status add_submodule(PyObject* parent, const char* name, Fill&& fill) {
  // The module is filled before it is attached, so a failed fill leaves the parent without it. The
  // name is then read back from the module object, and that text becomes the attribute name and
  // the __all__ entry in the parent.
  Ref module = Ref::steal(PyModule_NewObject(text_into_py_str(name).get()));
  if (!module) return capture_python_error();
  TV_CHECK(fill(module.get()));
  Ref module_name = Ref::steal(PyModule_GetNameObject(module.get()));
  if (!module_name) return capture_python_error();
  TV_TRY(std::string added_name, extract_text(module_name.get()));
  return module_add(parent, added_name.c_str(), std::move(module));
}

// Adds each definition in list order; the first failure ends the loop and is returned.
Status add_functions(PyObject* module, std::initializer_list<PyMethodDef*> definitions) {
  for (PyMethodDef* definition : definitions) TV_CHECK(module_add_function(module, definition));
  return Status();
}

Status fill_experimental(PyObject* module) {
  namespace e = cls::experimental;
  TV_CHECK((add_classes<e::Violation, e::EvaluationResult, e::VarType, e::SparseVarValues,
                        e::SolvingTime, e::SystemTime, e::MeasuringTime, e::Sample,
                        e::SampleSet>(module)));
  return module_add_function(module, &fn::experimental::from_old_sampleset);
}

Status fill_dataset(PyObject* module) {
  return add_classes<cls::dataset::Miplib, cls::dataset::Qplib>(module);
}

Status fill_range_value(PyObject* module) {
  namespace r = fn::range_value;
  return add_functions(module, {&r::at_least, &r::at_most, &r::open, &r::open_closed,
                                &r::closed_open, &r::closed, &r::greater_than, &r::less_than});
}

Status fill_range_size(PyObject* module) {
  namespace r = fn::range_size;
  return add_functions(module, {&r::at_least, &r::at_most, &r::open, &r::open_closed,
                                &r::closed_open, &r::closed, &r::greater_than, &r::less_than});
}

// range gets its own eight functions, then the nested range.value and range.size modules, each
// filled with distinct function objects of the same names.
Status fill_range(PyObject* module) {
  namespace r = fn::range;
  TV_CHECK(add_functions(module, {&r::at_least, &r::at_most, &r::open, &r::open_closed,
                                  &r::closed_open, &r::closed, &r::greater_than, &r::less_than}));
  TV_CHECK(add_submodule(module, "value", fill_range_value));
  return add_submodule(module, "size", fill_range_size);
}

// The interpreter id is claimed by compare-and-swap. When another id is already stored, the swap
// fails and expected then holds that id, so a re-import in the owning interpreter passes while any
// other interpreter gets ImportError. For example, with owner 0 and an import from interpreter 2,
// expected becomes 0, which is not 2, so the import fails.
Result<Ref> module_entry() {
  PyInterpreterState* state = PyInterpreterState_Get();
  std::int64_t id = PyInterpreterState_GetID(state);
  if (id == -1) return capture_python_error();
  std::int64_t expected = -1;
  if (!owning_interpreter.compare_exchange_strong(expected, id) && expected != id) {
    return Error(ErrorKind::ImportError,
                 "tarvolin does not support sub-interpreters: its module is already loaded in "
                 "another interpreter of this process");
  }
  // A module that is already built is returned again instead of being initialised a second time.
  if (PyObject* cached = cached_module.load(std::memory_order_acquire)) {
    return Ref::borrow(cached);
  }
  Ref module = Ref::steal(PyModule_Create2(&module_definition, 1013));
  if (!module) return capture_python_error();
  TV_CHECK(init_module(module.get()));
  // After building, the cache is checked again under the lock; if a module was stored meanwhile,
  // that one is returned and the one just built is dropped along with its Ref.
  std::lock_guard<std::mutex> lock(cache_mutex);
  if (PyObject* cached = cached_module.load(std::memory_order_acquire)) {
    return Ref::borrow(cached);
  }
  // The cached reference is never released, so every later import in the owning interpreter gets
  // this same module object.
  cached_module.store(Ref(module).release(), std::memory_order_release);
  return module;
}

}  // namespace

// Every public name passes through here: it is appended to __all__ first, then set as the
// attribute. A failed append is thrown as InternalFault instead of being returned, while a failed
// setattr is returned as an error.
Status module_add(PyObject* module, const char* name, Ref value) {
  TV_TRY(Ref all, module_all(module));
  Ref key = text_into_py_str(name);
  if (PyList_Append(all.get(), key.get()) < 0) {
    Error error = capture_python_error();
    throw InternalFault("could not append __name__ to __all__: " + error_account(error));
  }
  if (PyObject_SetAttr(module, key.get(), value.get()) < 0) return capture_python_error();
  return Status();
}

Status module_add_str(PyObject* module, const char* name, const char* text) {
  return module_add(module, name, text_into_py_str(text));
}

// The function has no self and no module. Its __name__, the definition's own name, is read back
// and used as both the attribute and the __all__ entry, so each definition decides its exported
// name.
Status module_add_function(PyObject* module, PyMethodDef* definition) {
  Ref function = Ref::steal(PyCMethod_New(definition, nullptr, nullptr, nullptr));
  if (!function) return capture_python_error();
  Ref name = Ref::steal(PyObject_GetAttrString(function.get(), "__name__"));
  if (!name) return capture_python_error();
  TV_TRY(std::string text, extract_text(name.get()));
  return module_add(module, text.c_str(), std::move(function));
}

// Names enter __all__ in the order they are added: __version__, the four exception types, the
// functions, the classes, and last the three submodules. The first failing step ends
// initialisation, and module_entry then caches nothing.
Status init_module(PyObject* module) {
  TV_CHECK(module_add_str(module, "__version__", "1.12.0"));

  // The exception types are passed as borrowed references because they live for the process;
  // module_add takes over the Ref it is given.
  TV_CHECK(module_add(module, "ModelingError", Ref::borrow(modeling_error_type())));
  TV_CHECK(module_add(module, "InterpreterError", Ref::borrow(interpreter_error_type())));
  TV_CHECK(module_add(module, "ProtobufSerializationError",
                      Ref::borrow(protobuf_serialization_error_type())));
  TV_CHECK(module_add(module, "ProtobufDeserializationError",
                      Ref::borrow(protobuf_deserialization_error_type())));

  TV_CHECK(add_functions(
      module, {&fn::is_linear, &fn::is_quadratic, &fn::is_higher_order, &fn::is_dynamic_degree,
               &fn::extract_nodes, &fn::extract_variables, &fn::is_same, &fn::abs, &fn::ceil,
               &fn::floor, &fn::log2, &fn::log10, &fn::ln, &fn::min, &fn::max, &fn::sum,
               &fn::prod, &fn::to_protobuf, &fn::from_protobuf, &fn::replace,
               &fn::concatenate, &fn::load_mps, &fn::load_qplib}));

  TV_CHECK((add_classes<cls::DataType, cls::NumberLit, cls::Placeholder, cls::Range,
                        cls::Element, cls::Subscript, cls::ArrayLength, cls::DummyIndexedVar,
                        cls::BinaryVar, cls::IntegerVar, cls::ContinuousVar, cls::SemiIntegerVar,
                        cls::SemiContinuousVar, cls::AbsOp, cls::CeilOp, cls::FloorOp,
                        cls::Log2Op, cls::Log10Op, cls::LnOp, cls::AddOp, cls::MulOp,
                        cls::ModOp, cls::MinOp, cls::MaxOp, cls::PowOp, cls::SumOp, cls::ProdOp,
                        cls::AndOp, cls::OrOp, cls::XorOp, cls::EqualOp, cls::NotEqualOp,
                        cls::LessThanOp, cls::LessThanEqualOp, cls::GreaterThanOp,
                        cls::GreaterThanEqualOp, cls::Problem, cls::ProblemSense,
                        cls::Constraint, cls::ConstraintSense, cls::CustomPenaltyTerm,
                        cls::Evaluation, cls::Record, cls::SolvingTime, cls::SystemTime,
                        cls::MeasuringTime, cls::SampleSet, cls::Interpreter,
                        cls::JaggedArray>(module)));

  TV_CHECK(add_submodule(module, "experimental", fill_experimental));
  TV_CHECK(add_submodule(module, "dataset", fill_dataset));
  return add_submodule(module, "range", fill_range);
}

}  // namespace tarvolin::py

// This is the import hook. module_entry's Result goes through boundary_object, which hands Python
// either the module or a raised exception.
PyMODINIT_FUNC PyInit__tarvolin() {
  return tarvolin::py::boundary_object(&tarvolin::py::module_entry);
}
