// The classes SolvingTime, SystemTime and MeasuringTime: constructors,
// attributes, texts, comparison, dict and JSON forms.
#include <array>
#include <cstddef>
#include <utility>

#include "old_sample_set/json_form.h"
#include "old_sample_set/legacy_docs.h"
#include "old_sample_set/legacy_py.h"
#include "old_sample_set/timing_py.h"

namespace tarvolin::py {

using legacy::MeasuringTime;
using legacy::OptionalTime;
using legacy::SolvingTime;
using legacy::SystemTime;

namespace {

// Pairs the name used both as the Python attribute and as the dict key with a pointer to the
// OptionalTime member it reads and writes, so one loop over a table serves every field of a
// record.
template <class V>
struct TimeField {
  const char* name;
  OptionalTime V::*member;
};

// Declared only; the two specializations below are the only definitions, so FlatTime<Tag> compiles
// just for the SolvingTime and SystemTime tags.
template <class Tag>
struct TimeFields;

template <>
struct TimeFields<cls::SolvingTime> {
  static constexpr std::array<TimeField<SolvingTime>, 3> fields{{
      {"preprocess", &SolvingTime::preprocess},
      {"solve", &SolvingTime::solve},
      {"postprocess", &SolvingTime::postprocess},
  }};
};

template <>
struct TimeFields<cls::SystemTime> {
  // Same rules as the SolvingTime table: entry order is the constructor argument order, the dict
  // key order and the accessor index.
  static constexpr std::array<TimeField<SystemTime>, 5> fields{{
      {"post_problem_and_instance_data", &SystemTime::post_problem_and_instance_data},
      {"request_queue", &SystemTime::request_queue},
      {"fetch_problem_and_instance_data", &SystemTime::fetch_problem_and_instance_data},
      {"fetch_result", &SystemTime::fetch_result},
      {"deserialize_solution", &SystemTime::deserialize_solution},
  }};
};

// None is absent; anything else goes through float().
Result<OptionalTime> extract_time(PyObject* object) {
  // Rejects nothing here: a non-None object that float() cannot take fails in extract_f64 and the
  // error is returned unchanged.
  if (object == Py_None) return OptionalTime();
  TV_TRY(double value, extract_f64(object));
  return OptionalTime(value);
}

// The flat records, written once over their field tables.
template <class Tag>
struct FlatTime {
  using Value = typename Tag::Value;
  // A reference to the specialization's constexpr array, so fields.size() stays a constant
  // expression usable in make_index_sequence below.
  static constexpr auto& fields = TimeFields<Tag>::fields;

  // The tp_new slot: parses the arguments, fills each field in table order and builds the object
  // of `type`, which may be a subclass, not just the base class.
  static PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return boundary_object([&]() -> Result<Ref> {
      // Function-local static: the spec is built once, on the first construction, and reused
      // afterwards.
      static const ArgSpec spec = constructor_arg_spec<Tag>();
      TV_TRY(Args a, spec.parse(args, kwargs));
      Value value;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // or_none(i) yields None for an omitted argument, so an omitted field stays absent; the
        // first field that fails to convert stops construction, with the error tagged by that
        // field's name.
        TV_TRY(value.*fields[i].member, argument(fields[i].name, extract_time(a.or_none(i))));
      }
      return Class<Tag>::new_object_of_type(std::move(value), type);
    });
  }

  // One instantiation per field index, so each field gets its own function with the plain getter
  // signature; the closure pointer is unused.
  template <std::size_t I>
  static PyObject* get(PyObject* self, void*) {
    return boundary_object([&]() -> Result<Ref> {
      TV_TRY(auto me, Class<Tag>::extract_ref(self));
      return optional_f64_into_py((*me).*fields[I].member);
    });
  }

  template <std::size_t I>
  static int set(PyObject* self, PyObject* value, void*) {
    return boundary_int([&]() -> Result<int> {
      // A null value is how a del statement reaches the setter; deleting a time is refused, and
      // assigning None makes it absent.
      if (value == nullptr) return Error(ErrorKind::AttributeError, "can't delete attribute");
      // The value is converted before the object is taken for writing, so a conversion error
      // returns before the stored time is touched.
      TV_TRY(OptionalTime time, argument(fields[I].name, extract_time(value)));
      TV_TRY(auto me, Class<Tag>::extract_mut(self));
      (*me).*fields[I].member = time;
      return 0;
    });
  }

  // Keys appear in table order; an absent time becomes None, e.g. a SolvingTime with only solve
  // set gives {"preprocess": None, "solve": 1.5, "postprocess": None}.
  static Result<Ref> to_dict(const Value& value) {
    Ref dict = check_api(PyDict_New());
    for (const auto& field : fields) {
      legacy_py::set_item(dict.get(), field.name, optional_f64_into_py(value.*field.member));
    }
    return dict;
  }

  // A missing key (dict_item yields null) leaves the field absent, a None value also gives absent,
  // and keys outside the table are ignored; a failed lookup or conversion ends the read with that
  // error.
  static Result<Value> from_dict(PyObject* dict) {
    Value value;
    for (const auto& field : fields) {
      TV_TRY(PyObject * item, legacy_py::dict_item(dict, field.name));
      if (item != nullptr) {
        TV_TRY(value.*field.member, extract_time(item));
      }
    }
    return value;
  }

  // Expands to all getters first, then all setters: for three fields the array holds get<0>,
  // get<1>, get<2>, set<0>, set<1>, set<2>, two entries per field.
  template <std::size_t... I>
  static std::array<MethodEntry, 2 * sizeof...(I)> attributes(std::index_sequence<I...>) {
    return {getter(fields[I].name, &get<I>)..., setter(fields[I].name, &set<I>)...};
  }
  // Built once during static initialization, before the class tables that refer to it through own.
  static inline const auto members = attributes(std::make_index_sequence<fields.size()>());
  // No slots of its own, only the accessor entries.
  static inline const ItemTable own{{}, members};
};

// ---------------------------------------------------------------- MeasuringTime

using MeasuringClass = Class<cls::MeasuringTime>;

// A nested record: omitted or None gives the default, else an object of its class.
template <class Tag>
Result<typename Tag::Value> nested_argument(const Args& a, std::size_t i, const char* name) {
  // Both an omitted argument and an explicit None give the default record; any other object must
  // be of the tag's class, otherwise the error is tagged with the argument's name.
  if (!a.given(i) || a[i] == Py_None) return typename Tag::Value();
  return argument(name, Class<Tag>::extract_clone(a[i]));
}

// Positional order is solve, system, total, matching the indices 0, 1 and 2 read here.
PyObject* measuring_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    static const ArgSpec spec = constructor_arg_spec<cls::MeasuringTime>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    MeasuringTime value;
    TV_TRY(value.solve, nested_argument<cls::SolvingTime>(a, 0, "solve"));
    TV_TRY(value.system, nested_argument<cls::SystemTime>(a, 1, "system"));
    TV_TRY(value.total, argument("total", extract_time(a.or_none(2))));
    return MeasuringClass::new_object_of_type(std::move(value), type);
  });
}

// Adapters that give field_copy_getter one conversion function per field type: the two nested
// records become objects of their own classes, total becomes a float or None.
Result<Ref> solving_into_py(SolvingTime value) {
  return Class<cls::SolvingTime>::into_py_object(value);
}
Result<Ref> system_into_py(SystemTime value) {
  return Class<cls::SystemTime>::into_py_object(value);
}
Result<Ref> total_into_py(OptionalTime value) { return optional_f64_into_py(value); }

// Named arrays with static storage because a string literal cannot be a template argument, and
// named_setter takes the field name as a const char* template parameter.
constexpr char kSolve[] = "solve";
constexpr char kSystem[] = "system";
constexpr char kTotal[] = "total";

// Laid out like FlatTime's attributes, every getter first and then every setter, so nested records
// can be replaced from Python objects of their classes and total from a number or None.
const MethodEntry kMeasuringFields[] = {
    getter("solve", &field_copy_getter<cls::MeasuringTime, &MeasuringTime::solve, &solving_into_py>),
    getter("system",
           &field_copy_getter<cls::MeasuringTime, &MeasuringTime::system, &system_into_py>),
    getter("total", &field_copy_getter<cls::MeasuringTime, &MeasuringTime::total, &total_into_py>),
    setter("solve", &legacy_py::named_setter<cls::MeasuringTime, &MeasuringTime::solve,
                                             &Class<cls::SolvingTime>::extract_clone, kSolve>),
    setter("system", &legacy_py::named_setter<cls::MeasuringTime, &MeasuringTime::system,
                                              &Class<cls::SystemTime>::extract_clone, kSystem>),
    setter("total",
           &legacy_py::named_setter<cls::MeasuringTime, &MeasuringTime::total, &extract_time,
                                    kTotal>),
};
const ItemTable kMeasuringOwn{{}, kMeasuringFields};

// ---------------------------------------------------------------- shared protocol

template <class Tag, const char* ToJson>
struct TimingProtocol {
  using Value = typename Tag::Value;
  // The same text serves both str() and repr() in the slots below, so the two print alike.
  static std::string text(const Value& v) { return legacy::text(v); }
  static std::string json(const Value& v) { return legacy::to_json(v); }
  static inline const SlotEntry slots[] = {
      slot(Py_tp_str, &legacy_py::text_slot<Tag, &text>),
      slot(Py_tp_repr, &legacy_py::text_slot<Tag, &text>),
      slot(Py_tp_richcompare, &legacy_py::compare_slot<Tag>),
  };
  // from_dict is static, called on the class with a dict; to_dict and to_json take no arguments.
  static inline const MethodEntry methods[] = {
      method_noargs("to_dict", &legacy_py::value_method<Tag, &timing_to_dict<Tag>>,
                    legacy_py::docs::kToDict),
      static_method("from_dict", &legacy_py::from_dict_method<Tag, &timing_from_dict<Tag>>,
                    legacy_py::docs::kFromDict),
      method_noargs("to_json", &legacy_py::to_json_method<Tag, &json>, ToJson),
  };
  static inline const ItemTable table{slots, methods};
};

}  // namespace

// Specializations of the templates declared in timing_py.h, outside the anonymous namespace so
// that the header's declarations can reach them.
template <>
Result<Ref> timing_to_dict<cls::SolvingTime>(const SolvingTime& v) {
  return FlatTime<cls::SolvingTime>::to_dict(v);
}
template <>
Result<Ref> timing_to_dict<cls::SystemTime>(const SystemTime& v) {
  return FlatTime<cls::SystemTime>::to_dict(v);
}
// Nests the flat forms, e.g. {"solve": {"preprocess": ..., ...}, "system": {...}, "total": None}.
template <>
Result<Ref> timing_to_dict<cls::MeasuringTime>(const MeasuringTime& v) {
  TV_TRY(Ref solve, timing_to_dict<cls::SolvingTime>(v.solve));
  TV_TRY(Ref system, timing_to_dict<cls::SystemTime>(v.system));
  return legacy_py::dict_from(
      {{"solve", solve}, {"system", system}, {"total", optional_f64_into_py(v.total)}});
}

template <>
Result<SolvingTime> timing_from_dict<cls::SolvingTime>(PyObject* dict) {
  return FlatTime<cls::SolvingTime>::from_dict(dict);
}
template <>
Result<SystemTime> timing_from_dict<cls::SystemTime>(PyObject* dict) {
  return FlatTime<cls::SystemTime>::from_dict(dict);
}
// Each key may be missing and then leaves its default; solve and system, when present, must be
// dicts or a ValueError names the key, and total goes through extract_time, so None gives absent.
// {"total": 2.0} yields default solve and system with total 2.0.
template <>
Result<MeasuringTime> timing_from_dict<cls::MeasuringTime>(PyObject* dict) {
  MeasuringTime value;
  TV_TRY(PyObject * solve, legacy_py::dict_item(dict, "solve"));
  if (solve != nullptr) {
    if (!PyDict_Check(solve)) return Error::value("the value of the key 'solve' is not dict");
    TV_TRY(value.solve, timing_from_dict<cls::SolvingTime>(solve));
  }
  TV_TRY(PyObject * system, legacy_py::dict_item(dict, "system"));
  if (system != nullptr) {
    if (!PyDict_Check(system)) return Error::value("the value of the key 'system' is not dict");
    TV_TRY(value.system, timing_from_dict<cls::SystemTime>(system));
  }
  TV_TRY(PyObject * total, legacy_py::dict_item(dict, "total"));
  if (total != nullptr) {
    TV_TRY(value.total, extract_time(total));
  }
  return value;
}

namespace {

namespace d = legacy_py::docs;

// Each class gets its tp_new and from_json here, next to its accessor table and the shared text,
// comparison, to_dict, from_dict and to_json table.
const SlotEntry kSolvingSlots[] = {slot(Py_tp_new, &FlatTime<cls::SolvingTime>::construct)};
const MethodEntry kSolvingJson[] = {static_method(
    "from_json",
    &legacy_py::from_json_method<cls::SolvingTime, &legacy::solving_time_from_json>,
    d::kSolvingTimeFromJson)};
const ItemTable kSolvingExtra{kSolvingSlots, kSolvingJson};
TV_OWN_ITEMS(cls::SolvingTime, FlatTime<cls::SolvingTime>::own);
TV_REGISTER_TABLE(cls::SolvingTime,
                  (TimingProtocol<cls::SolvingTime, d::kSolvingTimeToJson>::table));
TV_REGISTER_TABLE(cls::SolvingTime, kSolvingExtra);

const SlotEntry kSystemSlots[] = {slot(Py_tp_new, &FlatTime<cls::SystemTime>::construct)};
const MethodEntry kSystemJson[] = {static_method(
    "from_json", &legacy_py::from_json_method<cls::SystemTime, &legacy::system_time_from_json>,
    d::kSystemTimeFromJson)};
const ItemTable kSystemExtra{kSystemSlots, kSystemJson};
TV_OWN_ITEMS(cls::SystemTime, FlatTime<cls::SystemTime>::own);
TV_REGISTER_TABLE(cls::SystemTime,
                  (TimingProtocol<cls::SystemTime, d::kSystemTimeToJson>::table));
TV_REGISTER_TABLE(cls::SystemTime, kSystemExtra);

// MeasuringTime uses its hand-written constructor and accessors instead of FlatTime, because two
// of its fields are records rather than times.
const SlotEntry kMeasuringSlots[] = {slot(Py_tp_new, &measuring_new)};
const MethodEntry kMeasuringJson[] = {static_method(
    "from_json",
    &legacy_py::from_json_method<cls::MeasuringTime, &legacy::measuring_time_from_json>,
    d::kMeasuringTimeFromJson)};
const ItemTable kMeasuringExtra{kMeasuringSlots, kMeasuringJson};
TV_OWN_ITEMS(cls::MeasuringTime, kMeasuringOwn);
TV_REGISTER_TABLE(cls::MeasuringTime,
                  (TimingProtocol<cls::MeasuringTime, d::kMeasuringTimeToJson>::table));
TV_REGISTER_TABLE(cls::MeasuringTime, kMeasuringExtra);

}  // namespace
}  // namespace tarvolin::py
