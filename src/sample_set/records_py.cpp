// The read-only record classes of the `experimental` submodule: Violation,
// EvaluationResult and the three timing records.
#include <optional>
#include <string>
#include <utility>

#include "python/classes.h"
#include "sample_set/class_items_py.h"
#include "sample_set/text.h"
#include "sample_set/value_conversion_py.h"

namespace tarvolin::py {
namespace {

namespace e = cls::experimental;
using sample_items::float_argument;
using sample_items::text_slot;

// The str form of a Violation is violation_text with its detail flag false. violation_long passes
// true and backs repr, so the two forms differ only in that flag.
std::string violation_short(const sample_set::Violation& v) {
  return sample_set::violation_text(v, false);
}
std::string violation_long(const sample_set::Violation& v) {
  return sample_set::violation_text(v, true);
}
// The same short and long pair for EvaluationResult, which feeds its str and repr slots through
// evaluation_text.
std::string evaluation_short(const sample_set::EvaluationResult& r) {
  return sample_set::evaluation_text(r, false);
}
std::string evaluation_long(const sample_set::EvaluationResult& r) {
  return sample_set::evaluation_text(r, true);
}

// ---------------------------------------------------------------- Violation

PyObject* violation_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // The spec is a function-local static, so it is built on the first call only and reused after
    // that.
    static const ArgSpec spec = constructor_arg_spec<e::Violation>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    sample_set::Violation v;
    // Arguments are read by position in the order name, total_violation, expr_values, and each
    // read is wrapped by argument with its parameter name. The record is wrapped into a Python
    // object only after all three reads succeed.
    TV_TRY(v.name, argument("name", extract_text(a[0])));
    TV_TRY(v.total_violation, argument("total_violation", extract_f64(a[1])));
    TV_TRY(v.expr_values, argument("expr_values", extract_tuple_map_field(a[2])));
    // The object is built with the type passed to tp_new rather than a fixed one, so a Python
    // subclass of Violation gets an instance of itself.
    return Class<e::Violation>::new_object_of_type(std::move(v), type);
  });
}

const SlotEntry kViolationSlots[] = {
    slot(Py_tp_new, &violation_new),
    slot(Py_tp_str, &text_slot<e::Violation, &violation_short>),
    slot(Py_tp_repr, &text_slot<e::Violation, &violation_long>),
};
// name and total_violation use plain field getters. expr_values goes through field_copy_getter
// with tuple_map_into_py, so each read converts the stored TupleMap into a new Python object. No
// setters are listed here.
const MethodEntry kViolationFields[] = {
    getter("name", &field_getter<e::Violation, &sample_set::Violation::name>),
    getter("total_violation",
           &field_getter<e::Violation, &sample_set::Violation::total_violation>),
    getter("expr_values", &field_copy_getter<e::Violation, &sample_set::Violation::expr_values,
                                             &tuple_map_into_py>),
};
const ItemTable kViolation{kViolationSlots, kViolationFields};
TV_OWN_ITEMS(e::Violation, kViolation);

// ---------------------------------------------------------------- EvaluationResult

PyObject* evaluation_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<e::EvaluationResult>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    sample_set::EvaluationResult r;
    // objective falls back to 0.0 when not given. constraints and penalties are read only when
    // given, so an omitted one stays an empty ViolationMap, which matches the defaults in
    // records.h.
    TV_TRY(r.objective, float_argument(a, 0, "objective", 0.0));
    if (a.given(1)) {
      // Each value is read as a Violation object. The result is a ViolationMap keyed by text,
      // which std::map keeps in byte order.
      TV_TRY(r.constraints, argument("constraints", extract_object_map<e::Violation>(a[1])));
    }
    if (a.given(2)) {
      TV_TRY(r.penalties, argument("penalties", extract_object_map<e::Violation>(a[2])));
    }
    return Class<e::EvaluationResult>::new_object_of_type(std::move(r), type);
  });
}

// An adapter with the one-argument shape that field_copy_getter expects. Both the constraints
// getter and the penalties getter use it.
Result<Ref> violations_into_py(const sample_set::ViolationMap& map) {
  return object_map_into_py<e::Violation>(map);
}

const SlotEntry kEvaluationSlots[] = {
    slot(Py_tp_new, &evaluation_new),
    slot(Py_tp_str, &text_slot<e::EvaluationResult, &evaluation_short>),
    slot(Py_tp_repr, &text_slot<e::EvaluationResult, &evaluation_long>),
};
const MethodEntry kEvaluationFields[] = {
    getter("objective",
           &field_getter<e::EvaluationResult, &sample_set::EvaluationResult::objective>),
    getter("constraints",
           &field_copy_getter<e::EvaluationResult, &sample_set::EvaluationResult::constraints,
                              &violations_into_py>),
    getter("penalties",
           &field_copy_getter<e::EvaluationResult, &sample_set::EvaluationResult::penalties,
                              &violations_into_py>),
};
const ItemTable kEvaluation{kEvaluationSlots, kEvaluationFields};
TV_OWN_ITEMS(e::EvaluationResult, kEvaluation);

// ---------------------------------------------------------------- SolvingTime

using sample_set::SolvingTime;
// Member pointers to the six solving fields. kSolvingNames holds their parameter names at the same
// positions, and the constructor loop depends on both arrays keeping the same length and order.
constexpr double SolvingTime::*kSolvingFields[] = {
    &SolvingTime::compiling_time, &SolvingTime::transpiling_time, &SolvingTime::preprocess_time,
    &SolvingTime::solving_time,   &SolvingTime::decoding_time,    &SolvingTime::postprocess_time,
};
constexpr const char* kSolvingNames[] = {"compiling_time", "transpiling_time", "preprocess_time",
                                         "solving_time",   "decoding_time",    "postprocess_time"};

PyObject* solving_time_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<e::SolvingTime>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    SolvingTime t;
    // Argument i sets field i, and each missing one stays 0.0. For example,
    // SolvingTime(solving_time=2.5) fills index 3 only and leaves the other five at 0.0.
    for (std::size_t i = 0; i < std::size(kSolvingFields); ++i) {
      TV_TRY(t.*kSolvingFields[i], float_argument(a, i, kSolvingNames[i], 0.0));
    }
    // t is a plain aggregate of six doubles and is passed as a copy.
    return Class<e::SolvingTime>::new_object_of_type(t, type);
  });
}

PyObject* solving_time_total(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<e::SolvingTime>::extract_ref(self));
    return f64_into_py(sample_set::total(*me));
  });
}

// str and repr share solving_time_text, so both print the same text.
const SlotEntry kSolvingSlots[] = {
    slot(Py_tp_new, &solving_time_new),
    slot(Py_tp_str, &text_slot<e::SolvingTime, &sample_set::solving_time_text>),
    slot(Py_tp_repr, &text_slot<e::SolvingTime, &sample_set::solving_time_text>),
};
// Each docstring begins with name(signature), then a '--' line and a blank line. Python reads this
// layout as the text signature shown by help and inspect.
const MethodEntry kSolvingItems[] = {
    getter("compiling_time", &field_getter<e::SolvingTime, &SolvingTime::compiling_time>),
    getter("transpiling_time", &field_getter<e::SolvingTime, &SolvingTime::transpiling_time>),
    getter("preprocess_time", &field_getter<e::SolvingTime, &SolvingTime::preprocess_time>),
    getter("solving_time", &field_getter<e::SolvingTime, &SolvingTime::solving_time>),
    getter("decoding_time", &field_getter<e::SolvingTime, &SolvingTime::decoding_time>),
    getter("postprocess_time", &field_getter<e::SolvingTime, &SolvingTime::postprocess_time>),
    method_noargs("total", &solving_time_total, "total($self)\n--\n\n"),
};
const ItemTable kSolving{kSolvingSlots, kSolvingItems};
TV_OWN_ITEMS(e::SolvingTime, kSolving);

// ---------------------------------------------------------------- SystemTime

using sample_set::SystemTime;
// Member pointers to the five optional system fields, matched by position with kSystemNames.
constexpr std::optional<double> SystemTime::*kSystemFields[] = {
    &SystemTime::posting_time, &SystemTime::request_queuing_time,
    &SystemTime::fetching_problem_time, &SystemTime::fetching_result_time,
    &SystemTime::deserialize_time,
};
constexpr const char* kSystemNames[] = {"posting_time", "request_queuing_time",
                                        "fetching_problem_time", "fetching_result_time",
                                        "deserialize_time"};

PyObject* system_time_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<e::SystemTime>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    SystemTime t;
    for (std::size_t i = 0; i < std::size(kSystemFields); ++i) {
      // An absent or None argument leaves the field empty rather than setting it to 0.0. With
      // SystemTime(posting_time=0.2), only posting_time holds a value and the other four stay
      // empty, so total(MeasuringTime) later adds just 0.2 from this part.
      if (!a.given(i) || a[i] == Py_None) continue;
      // A given value must read as a float, and the result is stored into the optional field.
      TV_TRY(t.*kSystemFields[i], argument(kSystemNames[i], extract_f64(a[i])));
    }
    return Class<e::SystemTime>::new_object_of_type(t, type);
  });
}

const SlotEntry kSystemSlots[] = {
    slot(Py_tp_new, &system_time_new),
    slot(Py_tp_str, &text_slot<e::SystemTime, &sample_set::system_time_text>),
    slot(Py_tp_repr, &text_slot<e::SystemTime, &sample_set::system_time_text>),
};
// Five getters, one per optional field. There is no total method here; the system times are summed
// only through MeasuringTime.total.
const MethodEntry kSystemFieldGetters[] = {
    getter("posting_time", &field_getter<e::SystemTime, &SystemTime::posting_time>),
    getter("request_queuing_time",
           &field_getter<e::SystemTime, &SystemTime::request_queuing_time>),
    getter("fetching_problem_time",
           &field_getter<e::SystemTime, &SystemTime::fetching_problem_time>),
    getter("fetching_result_time",
           &field_getter<e::SystemTime, &SystemTime::fetching_result_time>),
    getter("deserialize_time", &field_getter<e::SystemTime, &SystemTime::deserialize_time>),
};
const ItemTable kSystem{kSystemSlots, kSystemFieldGetters};
TV_OWN_ITEMS(e::SystemTime, kSystem);

// ---------------------------------------------------------------- MeasuringTime

PyObject* measuring_time_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<e::MeasuringTime>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    sample_set::MeasuringTime t;
    // None and absence are treated alike: the subrecord keeps its default, which is all zeros for
    // solving_time and all empty for system_time. A given record is assigned into the value member
    // t, so the new object holds its own copy.
    if (a.given(0) && a[0] != Py_None) {
      TV_TRY(t.solving_time, argument("solving_time", Class<e::SolvingTime>::extract_clone(a[0])));
    }
    if (a.given(1) && a[1] != Py_None) {
      TV_TRY(t.system_time, argument("system_time", Class<e::SystemTime>::extract_clone(a[1])));
    }
    return Class<e::MeasuringTime>::new_object_of_type(t, type);
  });
}

// Adds the solving total first, then each present system time in field order. For example, solving
// times summing to 3.5 plus posting_time 0.2, with the other system fields empty, give 3.7.
PyObject* measuring_time_total(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<e::MeasuringTime>::extract_ref(self));
    return f64_into_py(sample_set::total(*me));
  });
}

// Wraps the stored solving_time as a SolvingTime object. That class lists only getters and total,
// so the result offers no way to change it.
PyObject* view_solving_time(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<e::MeasuringTime>::extract_ref(self));
    return Class<e::SolvingTime>::into_py_object(me->solving_time);
  });
}

// The same as view_solving_time, for system_time as a SystemTime object.
PyObject* view_system_time(PyObject* self, PyObject*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, Class<e::MeasuringTime>::extract_ref(self));
    return Class<e::SystemTime>::into_py_object(me->system_time);
  });
}

const SlotEntry kMeasuringSlots[] = {
    slot(Py_tp_new, &measuring_time_new),
    slot(Py_tp_str, &text_slot<e::MeasuringTime, &sample_set::measuring_time_text>),
    slot(Py_tp_repr, &text_slot<e::MeasuringTime, &sample_set::measuring_time_text>),
};
// total and the two view methods are this class's only members, so the two subrecords are reached
// only through the views.
const MethodEntry kMeasuringMethods[] = {
    method_noargs("total", &measuring_time_total,
                  "total($self)\n--\n\n"
                  "Returns the total time measurred, across both `SolvingTime` and `SystemTime`."),
    method_noargs("view_solving_time", &view_solving_time,
                  "view_solving_time($self)\n--\n\n"
                  "Returns a readonly view of the internal `SolvingTime` field."),
    method_noargs("view_system_time", &view_system_time,
                  "view_system_time($self)\n--\n\n"
                  "Returns a readonly view of the internal `SystemTime` field."),
};
const ItemTable kMeasuring{kMeasuringSlots, kMeasuringMethods};
TV_OWN_ITEMS(e::MeasuringTime, kMeasuring);

}  // namespace
}  // namespace tarvolin::py
