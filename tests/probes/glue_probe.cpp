// A second entry point into this library, `_tarvolin_glue_probe`, for the
// tests of the class glue: a small class with borrows held across Python
// callbacks, and functions that raise each kind of error through the
// boundary. It shares this library's type objects and exception types. It is
// not part of the `_tarvolin` module; tests load it from the module's file
// under its own name.
#include <cstdint>
#include <new>
#include <stdexcept>

#include "python/args.h"
#include "python/classes.h"
#include "python/module.h"

namespace tarvolin::py {
namespace {

// Value type stored in the probe classes `Cell`, `Broken` and `Twice`. It is copyable, so
// `extract_clone` can hand out copies, and movable, so `new_object_of_type` can take it by value.
struct ProbeValue {
  std::int64_t number = 0;
  // Set by `arm_destroy_fault`; once true, destroying this value throws from the destructor.
  bool fault_on_destroy = false;

  ProbeValue() = default;
  explicit ProbeValue(std::int64_t n) : number(n) {}
  ProbeValue(const ProbeValue&) = default;
  ProbeValue(ProbeValue&& other) noexcept = default;
  // Throws on purpose when armed: deallocation must report it as unraisable.
  ~ProbeValue() noexcept(false) {
    if (fault_on_destroy) throw InternalFault("fault while destroying a probe cell");
  }
};

// Tag type that `Class<Cell>` is instantiated with. `Value` picks the stored C++ type, and `spec`
// gives the Python name, module, docstring and text signature.
struct Cell {
  using Value = ProbeValue;
  static constexpr ClassSpec spec{"Cell", "tarvolin.probe", false, false,
                                  "A cell holding one integer.", "(number=0)"};
};
using CellClass = Class<Cell>;

// Calls `callback` with no arguments. `PyObject_CallObject` returns a new reference or null with
// an exception set. A null result is turned into an `Error` by `capture_python_error`.
Result<Ref> call_callback(PyObject* callback) {
  Ref result = Ref::steal(PyObject_CallObject(callback, nullptr));
  if (!result) return capture_python_error();
  return result;
}

// `tp_new` slot of Cell. It builds the object for `type` rather than the fixed Cell type, so a
// Python subclass gets an instance of itself. `number` defaults to 0 when omitted, and a failed
// conversion is reported against the argument named "number".
PyObject* cell_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec = constructor_arg_spec<Cell>();
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    std::int64_t number = 0;
    if (a.given(0)) {
      TV_TRY(number, argument("number", extract_i64(a[0])));
    }
    return CellClass::new_object_of_type(ProbeValue(number), type);
  });
}

constexpr char kReadDoc[] = "read($self, callback)\n--\n\nCall `callback` while reading.";
// Holds a shared borrow of the cell for as long as the callback runs. `me` is never read, but it
// must stay alive until `call_callback` returns. The tests use this to check which accesses from
// inside the callback are refused while a reader is active.
PyObject* cell_read(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("Cell", kReadDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto me, CellClass::extract_ref(self));
    return call_callback(a[0]);
  });
}

constexpr char kWriteDoc[] = "write($self, callback)\n--\n\nCall `callback` while writing.";
// Like `read`, but holds an exclusive borrow across the callback. A read or write of the same cell
// from inside the callback should then conflict with it.
PyObject* cell_write(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("Cell", kWriteDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto me, CellClass::extract_mut(self));
    return call_callback(a[0]);
  });
}

constexpr char kSignatureDoc[] = "signature($self, a, b=None, *, c, d=None)\n--\n\n";
// Echoes the parsed arguments back as a tuple, one item per slot in `Args`. A parameter that was
// not passed becomes the string "<missing>". Given the documented order a, b, c, d, the call
// `signature(1, c=3)` would give `(1, '<missing>', 3, '<missing>')`.
PyObject* cell_signature(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("Cell", kSignatureDoc);
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(Args a, spec.parse(args, kwargs));
    TV_TRY(auto me, CellClass::extract_ref(self));
    std::vector<Ref> items;
    for (std::size_t i = 0; i < a.size(); ++i) {
      items.push_back(a.given(i) ? Ref::borrow(a[i]) : text_into_py_str("<missing>"));
    }
    return tuple_from_refs(std::move(items));
  });
}

// Needs an exclusive borrow to change the stored value. After this call, the cell's later
// destruction throws, which exercises the destroy-fault path named on the destructor.
PyObject* cell_arm_destroy_fault(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, CellClass::extract_mut(self));
    me->fault_on_destroy = true;
    return Ref::none();
  });
}

// Only `tp_new` is supplied as a slot. Everything else reaches Python through the method table.
const SlotEntry kCellSlots[] = {slot(Py_tp_new, &cell_new)};
// `number` is exposed both as a readable and as a writable attribute through the generic field
// accessors. The setter converts with `extract_i64`, so a non-integer assignment fails the same
// way the constructor argument does.
const MethodEntry kCellMethods[] = {
    getter("number", &field_getter<Cell, &ProbeValue::number>),
    setter("number", &field_setter<Cell, &ProbeValue::number, &extract_i64>),
    method("read", &cell_read, kReadDoc),
    method("write", &cell_write, kWriteDoc),
    method("signature", &cell_signature, kSignatureDoc),
    method_noargs("arm_destroy_fault", &cell_arm_destroy_fault, "arm_destroy_fault($self)\n--\n\n"),
};
const ItemTable kCell{kCellSlots, kCellMethods};
TV_REGISTER_TABLE(Cell, kCell);

// A class whose class attribute cannot be made, and one whose tables name a
// slot twice: their type objects cannot be created.
struct Broken {
  using Value = ProbeValue;
  static constexpr ClassSpec spec{"Broken", "tarvolin.probe", false, false, "", nullptr};
};
// Counts how often `broken_attribute` has run, so the tests can see whether a failed type creation
// is retried on each request or remembered.
int broken_attempts = 0;
// Maker for the class attribute `ATTR`. It never succeeds, so building `Broken`'s type object
// fails every time it reaches this attribute.
Result<Ref> broken_attribute() {
  ++broken_attempts;
  return Error::value("no value for the attribute");
}
const MethodEntry kBrokenMethods[] = {class_attribute("ATTR", &broken_attribute)};
const ItemTable kBroken{{}, kBrokenMethods};
TV_OWN_ITEMS(Broken, kBroken);

struct Twice {
  using Value = ProbeValue;
  static constexpr ClassSpec spec{"Twice", "tarvolin.probe", false, false, "", nullptr};
};
// The `repr` slot of `Twice`. Its table is registered twice below, so the same slot appears twice
// when the type object is built.
PyObject* twice_repr(PyObject*) { return nullptr; }
const SlotEntry kTwiceSlots[] = {slot(Py_tp_repr, &twice_repr)};
const ItemTable kTwice{kTwiceSlots, {}};
TV_REGISTER_TABLE(Twice, kTwice);
TV_REGISTER_TABLE(Twice, kTwice);

// ---------------------------------------------------------------- functions

template <auto Body>
PyObject* entry(PyObject*, PyObject* args, PyObject* kwargs) {
  // Adapts a `Result<Ref>(args, kwargs)` function to the C calling convention. Its `Result`, or
  // any exception it throws, goes through `boundary_object` on the way to Python.
  return boundary_object([&]() -> Result<Ref> { return Body(args, kwargs); });
}

// Returns the tuple of extra positional arguments as it stands. `gather()` with no items yields an
// empty tuple.
Result<Ref> gather(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "gather(*items)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  return Ref::borrow(a.varargs());
}

Result<Ref> pair(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "pair(first, second)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  return tuple_from_refs({Ref::borrow(a[0]), Ref::borrow(a[1])});
}

// Throws an `int` when `text` is omitted or None, so the boundary sees a non-standard exception.
// Any other value must be text, and it is thrown inside an `InternalFault`.
Result<Ref> fault(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "fault(text=None)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  if (!a.given(0) || a[0] == Py_None) throw 42;  // a fault that carries no text
  TV_TRY(std::string text, argument("text", extract_text(a[0])));
  throw InternalFault(text);
}

// Throws `DepthLimitError` unconditionally, to test how the boundary maps it.
Result<Ref> too_deep(PyObject*, PyObject*) { throw DepthLimitError(); }

// Compares `kind` against `error_kind_name` for each `ErrorKind` from 0 through `PythonException`,
// in that order. The first match returns an `Error` of that kind carrying `message`. If nothing
// matches, a value error names the unknown kind instead.
Result<Ref> error(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "error(kind, message)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string kind, argument("kind", extract_text(a[0])));
  TV_TRY(std::string message, argument("message", extract_text(a[1])));
  for (int k = 0; k <= static_cast<int>(ErrorKind::PythonException); ++k) {
    auto candidate = static_cast<ErrorKind>(k);
    if (kind == error_kind_name(candidate)) return Error(candidate, message);
  }
  return Error::value("unknown kind " + kind);
}

// Builds a chain of three errors: a runtime error "outer", caused by a type error "middle", caused
// by a value error "inner". The tests use it to check how causes are linked once raised.
Result<Ref> chained_error(PyObject*, PyObject*) {
  return Error::runtime("outer").with_cause(
      Error::type("middle").with_cause(Error::value("inner")));
}

// Asks for the current Python error when none is set, to test what `capture_python_error` reports
// in that case.
Result<Ref> no_exception_set(PyObject*, PyObject*) { return capture_python_error(); }

Result<Ref> call(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "call(callback)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  return call_callback(a[0]);
}

// Copies the stored value out of a Cell, so no borrow is held once the function returns. A
// non-Cell argument fails as argument 'obj'.
Result<Ref> take_cell(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "take_cell(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(ProbeValue value, argument("obj", CellClass::extract_clone(a[0])));
  return i64_into_py(value.number);
}

Result<Ref> take_dict(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "take_dict(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(PyObject * dict, argument("obj", downcast_dict(a[0])));
  return Ref::borrow(dict);
}

// Wraps the error of `callback()` as the failure of argument 'obj'.
Result<Ref> wrap_call(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "wrap_call(callback)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // The callback's own error, if any, is re-labelled as the failure of argument 'obj'. A
  // successful result is returned unchanged.
  return argument("obj", call_callback(a[0]));
}

// Tries an integer first and a Cell second, returning the first that converts. Each failure is
// recorded under its alternative's name. For a string argument both fail, and
// `union_conversion_error` receives the two entries "Int" and "Cell". The integer failure is first
// wrapped as field 0 of variant "Int".
Result<Ref> union_failure(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "union_failure(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  std::vector<std::pair<std::string, Error>> failures;
  auto as_int = extract_i64(a[0]);
  if (as_int.ok()) return i64_into_py(as_int.value());
  failures.emplace_back("Int", field_extraction_error("Item", "Int", 0, std::move(as_int).error()));
  auto as_cell = CellClass::extract_clone(a[0]);
  if (as_cell.ok()) return i64_into_py(as_cell.value().number);
  failures.emplace_back("Cell", std::move(as_cell).error());
  return union_conversion_error("Item", failures);
}

Result<Ref> api_failure_now(PyObject*, PyObject*) {
  // Sets a ValueError before calling `api_failure()`, so the tests can see how that path reports
  // an interpreter error already in flight.
  PyErr_SetString(PyExc_ValueError, "the interpreter refused");
  api_failure();
}

Result<Ref> data_type(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "data_type(value)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // None maps to an empty optional. Otherwise only the lowest bit of the value is kept, so 2
  // converts like 0 and 5 like 1.
  if (a[0] == Py_None) return optional_datatype_into_py(std::nullopt);
  TV_TRY(std::uint64_t v, argument("value", extract_u64(a[0])));
  return optional_datatype_into_py(static_cast<DataType>(v & 1));
}

Result<Ref> senses(PyObject*, PyObject*) {
  // Converts one value of each of three enum classes. The first conversion that fails returns its
  // error before any tuple is built.
  TV_TRY(Ref minimize, Class<cls::ProblemSense>::into_py_object(ProblemSense::Minimize));
  TV_TRY(Ref equal, Class<cls::ConstraintSense>::into_py_object(ConstraintSense::Equal));
  TV_TRY(Ref binary, Class<cls::experimental::VarType>::into_py_object(VarType::Binary));
  return tuple_from_refs({minimize, equal, binary});
}

// Builds a Placeholder from the text `name` and the unsigned `ndim`. `description` is optional and
// None is treated as absent. The dtype is always `DataType::Integer`.
Result<Ref> placeholder(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "placeholder(name, ndim, description=None)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  PyPlaceholder value;
  TV_TRY(value.name, argument("name", extract_text(a[0])));
  TV_TRY(value.ndim, argument("ndim", extract_u64(a[1])));
  if (a.given(2) && a[2] != Py_None) {
    TV_TRY(value.description, argument("description", extract_text(a[2])));
  }
  value.dtype = DataType::Integer;
  return Class<cls::Placeholder>::into_py_object(std::move(value));
}

Result<Ref> copy_placeholder(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "copy_placeholder(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(PyPlaceholder value, argument("obj", Class<cls::Placeholder>::extract_clone(a[0])));
  return Class<cls::Placeholder>::into_py_object(std::move(value));
}

// Holds an exclusive borrow of a Placeholder while calling back.
Result<Ref> hold_placeholder(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "hold_placeholder(obj, callback)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(auto held, argument("obj", Class<cls::Placeholder>::extract_mut(a[0])));
  return call_callback(a[1]);
}

// Holds a borrow of a condition object, exclusive or shared, while calling back.
template <class Tag>
Result<Ref> hold_as(PyObject* object, bool exclusive, PyObject* callback) {
  // Both branches keep the borrow in a local that outlives the callback. Only the borrow kind
  // differs.
  if (exclusive) {
    TV_TRY(auto held, Class<Tag>::extract_mut(object));
    return call_callback(callback);
  }
  TV_TRY(auto held, Class<Tag>::extract_ref(object));
  return call_callback(callback);
}

template <class... Tags>
Result<Ref> hold_any(PyObject* object, bool exclusive, PyObject* callback) {
  // The fold tries each `Tags` in order and stops at the first whose `is_instance` holds. It then
  // stores that `hold_as` result, which may itself be an error. If no tag matches, the initial
  // type error is returned.
  Result<Ref> result = Error::type("not a condition object");
  (void)((Class<Tags>::is_instance(object) &&
          (result = hold_as<Tags>(object, exclusive, callback), true)) ||
         ...);
  return result;
}

Result<Ref> hold_condition(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "hold_condition(obj, exclusive, callback)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(bool exclusive, argument("exclusive", extract_bool(a[1])));
  // Dispatches the held object to whichever of the nine condition classes it belongs to.
  return hold_any<cls::EqualOp, cls::NotEqualOp, cls::LessThanOp, cls::LessThanEqualOp,
                  cls::GreaterThanOp, cls::GreaterThanEqualOp, cls::AndOp, cls::OrOp,
                  cls::XorOp>(a[0], exclusive, a[2]);
}

Result<Ref> hold_model_part(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "hold_model_part(obj, exclusive, callback)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(bool exclusive, argument("exclusive", extract_bool(a[1])));
  return hold_any<cls::Problem, cls::Constraint, cls::CustomPenaltyTerm>(a[0], exclusive, a[2]);
}

Result<Ref> borrow_flag(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "borrow_flag(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // A Cell is checked first. Anything else must downcast to Placeholder, or the call fails as
  // argument 'obj'. The result is the raw value of the object's borrow flag.
  if (CellClass::is_instance(a[0])) return u64_into_py(CellClass::flag(a[0]).load());
  TV_TRY(PyObject * p, argument("obj", Class<cls::Placeholder>::downcast(a[0])));
  return u64_into_py(Class<cls::Placeholder>::flag(p).load());
}

// An object of a class of the module with nothing constructed in it, the way
// `object.__new__` makes one.
Result<Ref> bare(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "bare(cls)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Rejects non-types before the cast, because `allocate` is given a `PyTypeObject*`.
  if (!PyType_Check(a[0])) return Error::type("a class is needed");
  return detail::allocate(reinterpret_cast<PyTypeObject*>(a[0]));
}

// Fails the way a C++ allocation fails when memory runs out.
Result<Ref> out_of_memory(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "out_of_memory()\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Arguments are still parsed first, so `out_of_memory(1)` fails on arity instead of throwing.
  throw std::bad_alloc();
}

Result<Ref> downcast_sample_set(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "downcast_sample_set(obj)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // A failed downcast is returned as is, without an argument label.
  TV_TRY(PyObject * object, Class<cls::experimental::SampleSet>::downcast(a[0]));
  return Ref::borrow(object);
}

// Raises the creation error of the broken class's type object; returns how
// many times its attribute maker ran.
Result<Ref> broken_class(PyObject*, PyObject*) {
  // The error from type creation is returned here. The attempt count is returned only if creation
  // unexpectedly succeeds.
  TV_TRY(PyTypeObject * type, Class<Broken>::try_type_object());
  (void)type;
  return i64_into_py(broken_attempts);
}

Result<Ref> broken_attempt_count(PyObject*, PyObject*) { return i64_into_py(broken_attempts); }

// A new object of the broken class: its type object cannot be made.
Result<Ref> broken_object(PyObject*, PyObject*) {
  // Creating the object needs `Broken`'s type object, so this call also runs `broken_attribute`
  // and fails.
  return Class<Broken>::into_py_object(ProbeValue(1));
}

Result<Ref> twice_class(PyObject*, PyObject*) {
  TV_TRY(PyTypeObject * type, Class<Twice>::try_type_object());
  return Ref::borrow(reinterpret_cast<PyObject*>(type));
}

// The module add step on any module object.
Result<Ref> add_to(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "add_to(module, name, value)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(std::string name, argument("name", extract_text(a[1])));
  // `TV_CHECK` returns early with the error if adding fails. The value is passed as a borrowed
  // reference to `module_add`.
  TV_CHECK(module_add(a[0], name.c_str(), Ref::borrow(a[2])));
  return Ref::none();
}

Result<Ref> sum_ints(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "sum_ints(items)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  // Every element must convert with `extract_i64`, and an element that does not fails as argument
  // 'items'. An empty sequence sums to 0.
  TV_TRY(std::vector<std::int64_t> items, argument("items", extract_sequence(a[0], extract_i64)));
  std::int64_t total = 0;
  for (std::int64_t item : items) total += item;
  return i64_into_py(total);
}

// Makes an object with `factory()` and drops the only reference to it while
// the interpreter lock is released. Returns whether it was still alive once
// the lock was back, and after the pending releases were applied.
Result<Ref> drop_without_lock(PyObject* args, PyObject* kwargs) {
  static const ArgSpec spec("", "drop_without_lock(factory)\n--\n\n");
  TV_TRY(Args a, spec.parse(args, kwargs));
  TV_TRY(Ref held, call_callback(a[0]));
  // The weak reference lets liveness be observed without keeping the object alive. An object that
  // does not support weak references fails here with the interpreter's error.
  Ref weak = Ref::steal(PyWeakref_NewRef(held.get(), nullptr));
  if (!weak) return capture_python_error();
  {
    AllowThreads unlocked;
    // The last strong reference is dropped while the lock is released. That is the case whose
    // release the tests expect to be deferred until `apply_pending_releases`.
    held = Ref();
  }
  bool alive_after_region = PyWeakref_GetObject(weak.get()) != Py_None;
  apply_pending_releases();
  bool alive_after_apply = PyWeakref_GetObject(weak.get()) != Py_None;
  return tuple_from_refs({bool_into_py(alive_after_region), bool_into_py(alive_after_apply)});
}

// Builds a method entry whose Python name and `entry` target both come from the C++ name, with the
// docstring "name(...)".
#define TV_PROBE_FUNCTION(name) \
  PyMethodDef{#name, as_cfunction(&entry<&name>), METH_VARARGS | METH_KEYWORDS, #name "(...)\n--\n\n"}

PyMethodDef probe_functions[] = {
    TV_PROBE_FUNCTION(gather),          TV_PROBE_FUNCTION(pair),
    TV_PROBE_FUNCTION(fault),           TV_PROBE_FUNCTION(too_deep),
    TV_PROBE_FUNCTION(error),           TV_PROBE_FUNCTION(chained_error),
    TV_PROBE_FUNCTION(no_exception_set), TV_PROBE_FUNCTION(call),
    TV_PROBE_FUNCTION(take_cell),       TV_PROBE_FUNCTION(take_dict),
    TV_PROBE_FUNCTION(wrap_call),       TV_PROBE_FUNCTION(union_failure),
    TV_PROBE_FUNCTION(data_type),       TV_PROBE_FUNCTION(senses),
    TV_PROBE_FUNCTION(placeholder),     TV_PROBE_FUNCTION(copy_placeholder),
    TV_PROBE_FUNCTION(hold_placeholder), TV_PROBE_FUNCTION(hold_condition),
    TV_PROBE_FUNCTION(hold_model_part),
    TV_PROBE_FUNCTION(borrow_flag),
    TV_PROBE_FUNCTION(downcast_sample_set), TV_PROBE_FUNCTION(broken_class),
    TV_PROBE_FUNCTION(broken_attempt_count), TV_PROBE_FUNCTION(broken_object),
    TV_PROBE_FUNCTION(twice_class),     TV_PROBE_FUNCTION(add_to),
    TV_PROBE_FUNCTION(sum_ints),        TV_PROBE_FUNCTION(drop_without_lock),
    TV_PROBE_FUNCTION(bare),            TV_PROBE_FUNCTION(out_of_memory),
    PyMethodDef{"api_failure", as_cfunction(&entry<&api_failure_now>),
                METH_VARARGS | METH_KEYWORDS, nullptr},
};

#undef TV_PROBE_FUNCTION

// Declares no module-level functions. They are added one by one after creation in `probe_entry`.
PyModuleDef probe_definition = {PyModuleDef_HEAD_INIT, "_tarvolin_glue_probe", "", 0, nullptr,
                                nullptr, nullptr, nullptr, nullptr};

Result<Ref> probe_entry() {
  // The second argument of `PyModule_Create2` is the API version passed to the interpreter. A null
  // module is turned into the pending Python error.
  Ref module = Ref::steal(PyModule_Create2(&probe_definition, 1013));
  if (!module) return capture_python_error();
  // The first function that cannot be added stops initialisation. The partly built module is
  // released when `module` goes out of scope.
  for (PyMethodDef& definition : probe_functions) {
    TV_CHECK(module_add_function(module.get(), &definition));
  }
  // Cell is the only class added to this module. `Broken` and `Twice` are reachable only through
  // the functions that try to build their type objects.
  TV_CHECK(CellClass::add_to_module(module.get()));
  return module;
}

}  // namespace
}  // namespace tarvolin::py

// Module init for the probe. `boundary_object` turns the `Result` of `probe_entry` into the module
// or into null with a Python error.
PyMODINIT_FUNC PyInit__tarvolin_glue_probe() {
  return tarvolin::py::boundary_object(&tarvolin::py::probe_entry);
}
