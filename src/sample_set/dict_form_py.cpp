/*
 * Writes sample records to nested dicts and reads such dicts back into records. The writers build
 * dicts with fixed keys through dict_of. The Reader reads each record through read_struct, which
 * accepts keys, a position sequence, or a dict wrapped under the record's name, and hands each
 * field to a per-record callback by index. Errors describe what was found, such as "invalid type:
 * boolean `true`, expected f64". The Reader keeps one interrupt poll, stepped in walks and long
 * loops. Dict items are visited from last to first, which decides which error is reported first.
 */
#include "sample_set/dict_form_py.h"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/debug_text.h"
#include "print/number_text.h"
#include "python/convert.h"
#include "python/errors.h"
#include "sample_set/value_conversion_py.h"
#include "util/depth.h"
#include "util/interrupt.h"

namespace tarvolin::py {

using namespace sample_set;

// ================================================================ writing

namespace {

// Entries are inserted in the order given; a failed insertion goes to api_failure.
Ref dict_of(std::initializer_list<std::pair<const char*, Ref>> entries) {
  Ref dict = check_api(PyDict_New());
  for (const auto& [key, value] : entries) {
    if (PyDict_SetItemString(dict.get(), key, value.get()) < 0) api_failure();
  }
  return dict;
}

template <class Map, class Convert>
Ref map_to_dict(const Map& map, Convert&& convert) {
  return map_into_dict(map, name_into_py, convert);
}

// A tuple map is written as a list of (index tuple, value) pairs, not as a dict; tuple_map in the
// Reader reads back exactly this shape.
Ref tuple_map_entries(const TupleMap& map) {
  std::vector<Ref> entries;
  entries.reserve(map.size());
  for (const auto& [index, value] : map) {
    entries.push_back(tuple_from_refs({u64_tuple_into_py(index), f64_into_py(value)}));
  }
  return list_from_refs(std::move(entries));
}

// These names match the Reader's var_type table; an enum value outside the three cases throws.
const char* var_type_name(VarType type) {
  switch (type) {
    case VarType::Continuous: return "CONTINUOUS";
    case VarType::Integer: return "INTEGER";
    case VarType::Binary: return "BINARY";
  }
  throw InternalFault("invalid VarType value");
}

Ref violation_to_dict(const Violation& v) {
  return dict_of({{"name", text_into_py_str(v.name)},
                  {"total_violation", f64_into_py(v.total_violation)},
                  {"expr_values", tuple_map_entries(v.expr_values)}});
}

Ref evaluation_to_dict(const EvaluationResult& r) {
  return dict_of({{"objective", f64_into_py(r.objective)},
                  {"constraints", map_to_dict(r.constraints, violation_to_dict)},
                  {"penalties", map_to_dict(r.penalties, violation_to_dict)}});
}

// Solving times are always floats, while system times are optional and may be None; the Reader
// mirrors this with optional_f64 and optional fields.
Ref measuring_time_to_dict(const MeasuringTime& m) {
  const SolvingTime& s = m.solving_time;
  const SystemTime& y = m.system_time;
  return dict_of(
      {{"solving_time", dict_of({{"compiling_time", f64_into_py(s.compiling_time)},
                                 {"transpiling_time", f64_into_py(s.transpiling_time)},
                                 {"preprocess_time", f64_into_py(s.preprocess_time)},
                                 {"solving_time", f64_into_py(s.solving_time)},
                                 {"decoding_time", f64_into_py(s.decoding_time)},
                                 {"postprocess_time", f64_into_py(s.postprocess_time)}})},
       {"system_time",
        dict_of({{"posting_time", optional_f64_into_py(y.posting_time)},
                 {"request_queuing_time", optional_f64_into_py(y.request_queuing_time)},
                 {"fetching_problem_time", optional_f64_into_py(y.fetching_problem_time)},
                 {"fetching_result_time", optional_f64_into_py(y.fetching_result_time)},
                 {"deserialize_time", optional_f64_into_py(y.deserialize_time)}})}});
}

Ref var_values_to_dict(const SparseVarValues& v) {
  return dict_of({{"name", text_into_py_str(v.name)},
                  {"values", tuple_map_entries(v.values)},
                  {"shape", u64_tuple_into_py(v.shape)},
                  {"var_type", text_into_py_str(var_type_name(v.var_type))}});
}

}  // namespace

Ref sample_to_dict(const Sample& s) {
  return dict_of({{"run_id", text_into_py_str(s.run_id)},
                  {"num_occurrences", u64_into_py(s.num_occurrences)},
                  {"run_info", info_map_into_py(s.run_info)},
                  {"var_values", map_to_dict(s.var_values, var_values_to_dict)},
                  {"eval", evaluation_to_dict(s.eval)}});
}

Ref sample_set_to_dict(const SampleSet& set) {
  std::vector<Ref> data;
  data.reserve(set.data.size());
  for (const Sample& sample : set.data) data.push_back(sample_to_dict(sample));
  return dict_of({{"data", list_from_refs(std::move(data))},
                  {"set_id", text_into_py_str(set.set_id)},
                  {"set_info", info_map_into_py(set.set_info)},
                  {"run_info", info_map_into_py(set.run_info)},
                  {"measuring_time", measuring_time_to_dict(set.measuring_time)},
                  {"run_times", map_to_dict(set.run_times, measuring_time_to_dict)}});
}

// ================================================================ reading

namespace {

enum class Kind { Bool, Int, Float, Str, None, Seq, Map, Other };

// Bool is tested before Int because Python's bool is an int subclass; otherwise True would read as
// the integer 1.
Kind kind_of(PyObject* object) {
  if (PyBool_Check(object)) return Kind::Bool;
  if (PyLong_Check(object)) return Kind::Int;
  if (PyFloat_Check(object)) return Kind::Float;
  if (PyUnicode_Check(object)) return Kind::Str;
  if (object == Py_None) return Kind::None;
  if (PyList_Check(object) || PyTuple_Check(object)) return Kind::Seq;
  if (PyDict_Check(object)) return Kind::Map;
  return Kind::Other;
}

// A value of a kind the form never holds: "Unsupported type: <class 'set'>"
// (an interrupt met writing the type's name is returned instead).
Error unsupported(PyObject* object) {
  std::string name = "<unknown type>";
  // The name stays "<unknown type>" when str() fails or its text is not UTF-8.
  Ref text = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(object))));
  if (text) {
    if (std::optional<std::string> utf8 = try_utf8(text.get())) name = *utf8;
  }
  // A pending error from str() or the UTF-8 read must be cleared before a plain type error is
  // returned.
  if (PyErr_Occurred() != nullptr) {
    if (Status dropped = drop_python_error(); !dropped.ok()) return std::move(dropped).error();
  }
  return Error::type("Unsupported type: " + name);
}

Result<std::int64_t> int_value(PyObject* object) {
  // A result of -1 is ambiguous, so the pending error decides; an int outside 64 bits is reported
  // as the captured overflow error.
  long long value = PyLong_AsLongLong(object);
  if (value == -1 && PyErr_Occurred() != nullptr) return capture_python_error();
  return static_cast<std::int64_t>(value);
}

// What a message says was found: "boolean `true`", "integer `1`",
// "floating point `1.0`", "string \"a\"", "Option value", "sequence", "map".
Result<std::string> describe(PyObject* object) {
  switch (kind_of(object)) {
    case Kind::Bool: return std::string("boolean `") + (object == Py_True ? "true" : "false") + "`";
    case Kind::Int: {
      TV_TRY(std::int64_t value, int_value(object));
      return "integer `" + int_text(value) + "`";
    }
    case Kind::Float: {
      double value = PyFloat_AsDouble(object);
      std::string text = float_display_text(value);
      // When the display text has no point, as a whole number's may not, ".0" is appended, so 2.0
      // shown as `2` becomes `2.0`; inf and nan are left unchanged.
      if (text.find('.') == std::string::npos && std::isfinite(value)) text += ".0";
      return "floating point `" + text + "`";
    }
    case Kind::Str: {
      TV_TRY(std::string text, extract_text(object));
      return "string " + debug_quote(text);
    }
    case Kind::None: return std::string("Option value");
    case Kind::Seq: return std::string("sequence");
    case Kind::Map: return std::string("map");
    case Kind::Other: break;
  }
  return unsupported(object);
}

// If describing the found value fails (an int over 64 bits, a non-UTF-8 str, an unsupported type),
// that error is returned in place of the message.
Error invalid_type(PyObject* found, std::string_view expected) {
  Result<std::string> description = describe(found);
  if (!description.ok()) return std::move(description).error();
  return Error::runtime("invalid type: " + description.value() + ", expected " +
                        std::string(expected));
}

// For example, "invalid length 2, expected struct PyViolation with 3 elements".
Error invalid_length(std::size_t found, std::string_view expected) {
  return Error::runtime("invalid length " + std::to_string(found) + ", expected " +
                        std::string(expected));
}

// The size is read once and the items are borrowed; a missing item goes to api_failure.
std::vector<Ref> sequence_items(PyObject* object) {
  Py_ssize_t size = PyList_Check(object) ? PyList_Size(object) : PyTuple_Size(object);
  std::vector<Ref> items;
  items.reserve(static_cast<std::size_t>(size));
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* item = PyList_Check(object) ? PyList_GetItem(object, i) : PyTuple_GetItem(object, i);
    if (item == nullptr) api_failure();
    items.push_back(Ref::borrow(item));
  }
  return items;
}

// A record's name and fields as the form names them.
struct StructSpec {
  const char* name;
  std::span<const char* const> fields;
  // Lets keyed input leave out fields, which then keep their default values; the sequence form
  // still needs every field.
  bool fields_optional = false;
};

class Reader {
 public:
  // Polls check_python_signals so that long reads can be interrupted.
  Reader() : poll_(&check_python_signals) {}

  // ---------------------------------------------------------- records

  // Reads a record by keys (the dict's items from the last to the first) or by
  // position, after unwrapping {name: {...}}. `field(i, value)` reads field i.
  Status read_struct(PyObject* object, const StructSpec& spec,
                     const std::function<Status(std::size_t, PyObject*)>& field) {
    // Both {"PySample": {...}} and {...} are accepted. If the name's value is not a dict, the
    // outer dict is read and the name becomes an unknown key that is only walked.
    Ref source = Ref::borrow(object);
    if (PyDict_Check(object)) {
      // A lookup that fails (a key's __eq__ raising) finds nothing, unless it failed fatally.
      Ref name = text_into_py_str(spec.name);
      PyObject* inner = PyDict_GetItemWithError(object, name.get());
      // Only a non-fatal lookup error is dropped; a fatal status ends the read.
      if (inner == nullptr && PyErr_Occurred() != nullptr) TV_CHECK(drop_python_error());
      if (inner != nullptr && PyDict_Check(inner)) source = Ref::borrow(inner);
    }
    PyObject* value = source.get();
    std::string expected = std::string("struct ") + spec.name;
    switch (kind_of(value)) {
      case Kind::Map: return read_struct_keys(value, spec, field);
      case Kind::Seq: {
        std::vector<Ref> items = sequence_items(value);
        // Items past the field count are ignored; a 4-item list for a 3-field record reads only
        // the first 3.
        if (items.size() < spec.fields.size()) {
          return invalid_length(items.size(), expected + " with " +
                                                  std::to_string(spec.fields.size()) +
                                                  " elements");
        }
        for (std::size_t i = 0; i < spec.fields.size(); ++i) TV_CHECK(field(i, items[i].get()));
        return Status();
      }
      default: return invalid_type(value, expected);
    }
  }

  Result<Violation> violation(PyObject* object) {
    static constexpr const char* kFields[] = {"name", "total_violation", "expr_values"};
    Violation v;
    TV_CHECK(read_struct(object, {"PyViolation", kFields},
                         [&](std::size_t i, PyObject* value) -> Status {
                           switch (i) {
                             case 0: { TV_TRY(v.name, string(value)); break; }
                             case 1: { TV_TRY(v.total_violation, f64(value)); break; }
                             default: { TV_TRY(v.expr_values, tuple_map(value)); break; }
                           }
                           return Status();
                         }));
    return v;
  }

  Result<EvaluationResult> evaluation(PyObject* object) {
    static constexpr const char* kFields[] = {"objective", "constraints", "penalties"};
    EvaluationResult r;
    TV_CHECK(read_struct(object, {"PyEvaluation", kFields},
                         [&](std::size_t i, PyObject* value) -> Status {
                           if (i == 0) {
                             TV_TRY(r.objective, f64(value));
                             return Status();
                           }
                           // Fields 1 and 2 share the map reader; index 1 fills constraints and
                           // index 2 fills penalties.
                           TV_TRY(ViolationMap map,
                                  map_of<Violation>(value, &Reader::violation));
                           (i == 1 ? r.constraints : r.penalties) = std::move(map);
                           return Status();
                         }));
    return r;
  }

  Result<MeasuringTime> measuring_time(PyObject* object) {
    static constexpr const char* kFields[] = {"solving_time", "system_time"};
    static constexpr const char* kSolving[] = {"compiling_time", "transpiling_time",
                                               "preprocess_time", "solving_time",
                                               "decoding_time", "postprocess_time"};
    static constexpr const char* kSystem[] = {"posting_time", "request_queuing_time",
                                              "fetching_problem_time", "fetching_result_time",
                                              "deserialize_time"};
    MeasuringTime m;
    SolvingTime& s = m.solving_time;
    // These pointer tables line up with kSolving and kSystem, so field index k writes the k-th
    // named time.
    double* solving[] = {&s.compiling_time, &s.transpiling_time, &s.preprocess_time,
                         &s.solving_time,   &s.decoding_time,    &s.postprocess_time};
    SystemTime& y = m.system_time;
    std::optional<double>* system[] = {&y.posting_time, &y.request_queuing_time,
                                       &y.fetching_problem_time, &y.fetching_result_time,
                                       &y.deserialize_time};
    TV_CHECK(read_struct(
        object, {"PyMeasuringTime", kFields}, [&](std::size_t i, PyObject* value) -> Status {
          if (i == 0) {
            return read_struct(value, {"PySolvingTime", kSolving},
                               [&](std::size_t k, PyObject* time) -> Status {
                                 TV_TRY(*solving[k], f64(time));
                                 return Status();
                               });
          }
          // true makes every system time optional in keyed input; an absent key keeps the value
          // from the fresh MeasuringTime.
          return read_struct(value, {"PySystemTime", kSystem, true},
                             [&](std::size_t k, PyObject* time) -> Status {
                               TV_TRY(*system[k], optional_f64(time));
                               return Status();
                             });
        }));
    return m;
  }

  Result<SparseVarValues> var_values(PyObject* object) {
    static constexpr const char* kFields[] = {"name", "values", "shape", "var_type"};
    SparseVarValues v;
    TV_CHECK(read_struct(object, {"PyVarValue", kFields},
                         [&](std::size_t i, PyObject* value) -> Status {
                           switch (i) {
                             case 0: { TV_TRY(v.name, string(value)); break; }
                             case 1: { TV_TRY(v.values, tuple_map(value)); break; }
                             case 2: { TV_TRY(v.shape, shape(value)); break; }
                             default: { TV_TRY(v.var_type, var_type(value)); break; }
                           }
                           return Status();
                         }));
    return v;
  }

  Result<Sample> sample(PyObject* object) {
    static constexpr const char* kFields[] = {"run_id", "num_occurrences", "run_info",
                                              "var_values", "eval"};
    Sample s;
    TV_CHECK(read_struct(object, {"PySample", kFields},
                         [&](std::size_t i, PyObject* value) -> Status {
                           switch (i) {
                             case 0: { TV_TRY(s.run_id, string(value)); break; }
                             // A negative or non-int count fails with "u64" as the expected kind.
                             case 1: { TV_TRY(s.num_occurrences, u64(value, "u64")); break; }
                             case 2: { TV_TRY(s.run_info, info_map(value)); break; }
                             case 3: {
                               TV_TRY(s.var_values,
                                      map_of<SparseVarValues>(value, &Reader::var_values));
                               break;
                             }
                             default: { TV_TRY(s.eval, evaluation(value)); break; }
                           }
                           return Status();
                         }));
    return s;
  }

  Result<SampleSet> sample_set(PyObject* object) {
    static constexpr const char* kFields[] = {"data",     "set_id",         "set_info",
                                              "run_info", "measuring_time", "run_times"};
    SampleSet set;
    TV_CHECK(read_struct(object, {"PySampleSet", kFields},
                         [&](std::size_t i, PyObject* value) -> Status {
                           switch (i) {
                             case 0: { TV_TRY(set.data, samples(value)); break; }
                             case 1: { TV_TRY(set.set_id, string(value)); break; }
                             case 2: { TV_TRY(set.set_info, info_map(value)); break; }
                             case 3: { TV_TRY(set.run_info, info_map(value)); break; }
                             case 4: { TV_TRY(set.measuring_time, measuring_time(value)); break; }
                             default: {
                               TV_TRY(set.run_times,
                                      map_of<MeasuringTime>(value, &Reader::measuring_time));
                               break;
                             }
                           }
                           return Status();
                         }));
    return set;
  }

 private:
  // Each key must be a str. A name outside the spec is only walked, which checks that its value is
  // made of supported kinds. A known name met twice is an error, and unless fields are optional
  // every field must have been seen by the end.
  Status read_struct_keys(PyObject* dict, const StructSpec& spec,
                          const std::function<Status(std::size_t, PyObject*)>& field) {
    std::vector<std::pair<Ref, Ref>> items = dict_items(dict);
    std::vector<bool> seen(spec.fields.size(), false);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      PyObject* key = item->first.get();
      PyObject* value = item->second.get();
      if (kind_of(key) != Kind::Str) return invalid_type(key, "field identifier");
      TV_TRY(std::string name, extract_text(key));
      // The field count serves as an "unknown name" sentinel.
      std::size_t index = spec.fields.size();
      for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (name == spec.fields[i]) index = i;
      }
      if (index == spec.fields.size()) {
        TV_CHECK(walk(value));
        continue;
      }
      if (seen[index]) return Error::runtime("duplicate field `" + name + "`");
      seen[index] = true;
      TV_CHECK(field(index, value));
    }
    if (!spec.fields_optional) {
      for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (!seen[i]) return Error::runtime(std::string("missing field `") + spec.fields[i] + "`");
      }
    }
    return Status();
  }

  // An ignored value: any depth of the kinds the form holds.
  Status walk(PyObject* object) {
    // Limits nesting depth and checks for an interrupt at every node. Bool, float and None pass
    // unchecked, while an int must fit 64 bits and a str must convert to text.
    DepthGuard guard(kInfoLevelUnits);
    TV_CHECK(poll_.step());
    switch (kind_of(object)) {
      case Kind::Int: {
        TV_TRY([[maybe_unused]] std::int64_t value, int_value(object));
        return Status();
      }
      case Kind::Str: {
        TV_TRY([[maybe_unused]] std::string text, extract_text(object));
        return Status();
      }
      case Kind::Seq:
        for (const Ref& item : sequence_items(object)) TV_CHECK(walk(item.get()));
        return Status();
      case Kind::Map:
        for (auto& [key, value] : dict_items(object)) {
          TV_CHECK(walk(key.get()));
          TV_CHECK(walk(value.get()));
        }
        return Status();
      case Kind::Other: return unsupported(object);
      default: return Status();
    }
  }

  // ---------------------------------------------------------- fields

  Result<double> f64(PyObject* object) {
    // Ints are accepted and converted to double, but bools are not: True gives "invalid type:
    // boolean `true`, expected f64".
    switch (kind_of(object)) {
      case Kind::Float: return PyFloat_AsDouble(object);
      case Kind::Int: {
        TV_TRY(std::int64_t value, int_value(object));
        return static_cast<double>(value);
      }
      default: return invalid_type(object, "f64");
    }
  }

  Result<std::optional<double>> optional_f64(PyObject* object) {
    // None is an empty value; anything else must pass f64.
    if (object == Py_None) return std::optional<double>();
    TV_TRY(double value, f64(object));
    return std::optional<double>(value);
  }

  Result<std::string> string(PyObject* object) {
    if (kind_of(object) != Kind::Str) return invalid_type(object, "a string");
    return extract_text(object);
  }

  Result<std::uint64_t> u64(PyObject* object, std::string_view expected) {
    // A bool is rejected by kind, and a negative int gives a message such as "invalid value:
    // integer `-1`, expected u64".
    if (kind_of(object) != Kind::Int) return invalid_type(object, expected);
    TV_TRY(std::int64_t value, int_value(object));
    if (value < 0) {
      return Error::runtime("invalid value: integer `" + int_text(value) + "`, expected " +
                            std::string(expected));
    }
    return static_cast<std::uint64_t>(value);
  }

  Result<std::vector<std::uint64_t>> u64_list(PyObject* object, std::string_view item_expected) {
    if (kind_of(object) != Kind::Seq) return invalid_type(object, "a sequence");
    std::vector<std::uint64_t> items;
    for (const Ref& item : sequence_items(object)) {
      TV_TRY(std::uint64_t value, u64(item.get(), item_expected));
      items.push_back(value);
    }
    return items;
  }

  Result<std::vector<std::uint64_t>> shape(PyObject* object) { return u64_list(object, "usize"); }

  Result<VarType> var_type(PyObject* object) {
    static constexpr std::array<std::pair<const char*, VarType>, 3> kNames{
        {{"CONTINUOUS", VarType::Continuous},
         {"INTEGER", VarType::Integer},
         {"BINARY", VarType::Binary}}};
    PyObject* name_object = object;
    // Accepts "BINARY" or a one-item dict keyed by the name, such as {"BINARY": x}, whose value is
    // never read.
    if (kind_of(object) == Kind::Map) {
      std::vector<std::pair<Ref, Ref>> items = dict_items(object);
      if (items.size() != 1 || kind_of(items[0].first.get()) != Kind::Str) {
        return invalid_type(object, "enum PyVarType");
      }
      name_object = items[0].first.get();
    } else if (kind_of(object) != Kind::Str) {
      return invalid_type(object, "enum PyVarType");
    }
    TV_TRY(std::string name, extract_text(name_object));
    for (const auto& [text, type] : kNames) {
      if (name == text) return type;
    }
    return Error::runtime("unknown variant `" + name +
                          "`, expected one of `CONTINUOUS`, `INTEGER`, `BINARY`");
  }

  Result<TupleMap> tuple_map(PyObject* object) {
    if (kind_of(object) != Kind::Seq) {
      return invalid_type(
          object, "failed to parse sparse var values -- key must be a tuple of unsigned integers");
    }
    TupleMap map;
    for (const Ref& entry : sequence_items(object)) {
      TV_CHECK(poll_.step());
      // Each entry needs at least 2 items, and extra items are ignored; a repeated index
      // overwrites the earlier value.
      if (kind_of(entry.get()) != Kind::Seq) return invalid_type(entry.get(), "a tuple of size 2");
      std::vector<Ref> pair = sequence_items(entry.get());
      if (pair.size() < 2) return invalid_length(pair.size(), "a tuple of size 2");
      TV_TRY(TupleKey index, u64_list(pair[0].get(), "u64"));
      TV_TRY(double value, f64(pair[1].get()));
      map.insert_or_assign(std::move(index), value);
    }
    return map;
  }

  Result<InfoMap> info_map(PyObject* object) {
    if (kind_of(object) != Kind::Map) return invalid_type(object, "a map");
    std::vector<std::pair<Ref, Ref>> items = dict_items(object);
    InfoMap map;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      TV_TRY(std::string key, string(item->first.get()));
      // The walk runs first, so info_value's unchecked .value() calls cannot fail. After it, only
      // a bool or a non-str nested key can still fail to match.
      TV_CHECK(walk(item->second.get()));
      std::optional<InfoValue> value = info_value(item->second.get());
      if (!value) {
        return Error::runtime("data did not match any variant of untagged enum InfoValue");
      }
      map.insert_or_assign(std::move(key), std::move(*value));
    }
    return map;
  }

  // The first variant that fits (null, text, integer, float, list, map) of a
  // value already walked, so its ints fit 64 bits and its strs hold UTF-8.
  std::optional<InfoValue> info_value(PyObject* object) {
    // A bool falls to the default case and fails to match, because there is no bool variant.
    DepthGuard guard(kInfoLevelUnits);
    switch (kind_of(object)) {
      case Kind::None: return InfoValue{};
      // Safe only because info_map walked this value first.
      case Kind::Str: return InfoValue{std::move(extract_text(object)).value()};
      case Kind::Int: return InfoValue{std::move(int_value(object)).value()};
      case Kind::Float: return InfoValue{PyFloat_AsDouble(object)};
      case Kind::Seq: {
        InfoList list;
        for (const Ref& item : sequence_items(object)) {
          std::optional<InfoValue> value = info_value(item.get());
          if (!value) return std::nullopt;
          list.push_back(std::move(*value));
        }
        return InfoValue{std::move(list)};
      }
      case Kind::Map: {
        InfoMap map;
        std::vector<std::pair<Ref, Ref>> items = dict_items(object);
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
          if (kind_of(item->first.get()) != Kind::Str) return std::nullopt;
          std::optional<InfoValue> value = info_value(item->second.get());
          if (!value) return std::nullopt;
          map.insert_or_assign(std::move(extract_text(item->first.get())).value(),
                               std::move(*value));
        }
        return InfoValue{std::move(map)};
      }
      default: return std::nullopt;
    }
  }

  template <class T>
  Result<std::map<std::string, T>> map_of(PyObject* object, Result<T> (Reader::*read)(PyObject*)) {
    if (kind_of(object) != Kind::Map) return invalid_type(object, "a map");
    std::vector<std::pair<Ref, Ref>> items = dict_items(object);
    std::map<std::string, T> map;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      TV_TRY(std::string key, string(item->first.get()));
      TV_TRY(T value, (this->*read)(item->second.get()));
      map.insert_or_assign(std::move(key), std::move(value));
    }
    return map;
  }

  Result<std::vector<Sample>> samples(PyObject* object) {
    if (kind_of(object) != Kind::Seq) return invalid_type(object, "a sequence");
    std::vector<Sample> list;
    for (const Ref& item : sequence_items(object)) {
      // Polls once per sample, so a long list can be interrupted between records.
      TV_CHECK(poll_.step());
      TV_TRY(Sample value, sample(item.get()));
      list.push_back(std::move(value));
    }
    return list;
  }

  InterruptPoll poll_;
};

}  // namespace

// Each call uses a fresh Reader, so no poll state is carried over between calls.
Result<Sample> sample_from_dict(PyObject* object) { return Reader().sample(object); }

Result<SampleSet> sample_set_from_dict(PyObject* object) { return Reader().sample_set(object); }

}  // namespace tarvolin::py
