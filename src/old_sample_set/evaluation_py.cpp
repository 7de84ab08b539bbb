// The Evaluation class: readers of its field types, its numpy getters,
// dict form, table form, texts, comparison and JSON form.
#include "old_sample_set/evaluation_py.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "old_sample_set/json_form.h"
#include "old_sample_set/legacy_docs.h"
#include "old_sample_set/legacy_py.h"

namespace tarvolin::py {

using legacy::Evaluation;
using legacy::FloatList;
using legacy::FloatListMap;
using legacy::IndexTuple;
using legacy::IndexTupleMap;

namespace legacy_py {
namespace {

// ---------------------------------------------------------------- readers

template <class T, class Read>
Result<std::map<std::string, T>> extract_named(PyObject* object, Read read) {
  // Goes through the dict's items list, reading each key as text and each value with `read`, and
  // returns the first failure as is. The result is a std::map, so entries come out ordered by name
  // whatever the dict's insertion order was, and a name met twice keeps its last value.
  TV_TRY(PyObject * dict, downcast_dict(object));
  Ref items = check_api(PyDict_Items(dict));
  std::map<std::string, T> out;
  const Py_ssize_t n = PyList_Size(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* pair = PyList_GetItem(items.get(), i);
    TV_TRY(std::string name, extract_text(PyTuple_GetItem(pair, 0)));
    TV_TRY(T value, read(PyTuple_GetItem(pair, 1)));
    out.insert_or_assign(std::move(name), std::move(value));
  }
  return out;
}

// A dict of name to float list, the form of constraint_violations, penalty and each map of
// constraint_values.
Result<FloatListMap> extract_float_map(PyObject* object) {
  return extract_named<FloatList>(object, extract_float_list);
}

// A sequence of unsigned integer lists, one list per index tuple; the tuples may differ in length
// at this stage.
Result<std::vector<IndexTuple>> extract_index_tuples(PyObject* object) {
  return extract_sequence(object, extract_uint_list);
}

// The constraint_forall form: constraint name to its sequence of index tuples.
Result<IndexTupleMap> extract_forall(PyObject* object) {
  return extract_named<std::vector<IndexTuple>>(object, extract_index_tuples);
}

// The constraint_values form: a sequence of name-to-float-list dicts, one per element.
Result<std::vector<FloatListMap>> extract_map_list(PyObject* object) {
  return extract_sequence(object, extract_float_map);
}

// ---------------------------------------------------------------- Python forms

// Per name the values converted by `convert` (numpy arrays or lists).
Result<Ref> float_map_with(const FloatListMap& map,
                           Result<Ref> (*convert)(const std::vector<double>&)) {
  // Stops at the first conversion that fails and returns its error instead of the partly filled
  // dict.
  Ref dict = check_api(PyDict_New());
  for (const auto& [name, values] : map) {
    TV_TRY(Ref converted, convert(values));
    set_item(dict.get(), name, std::move(converted));
  }
  return dict;
}

Result<Ref> float_map_into_py(const FloatListMap& map) { return float_map_with(map, float_vector); }

// Per name a two-axis uint64 array, one row per index tuple.
Result<Ref> forall_into_py(const IndexTupleMap& map) {
  // Every tuple of a name must have as many entries as the first one, because they are packed row
  // by row into one flat buffer. Tuples (0,1), (2,3), (4,5) give data 0,1,2,3,4,5 and a 3 by 2
  // array, while a (6) among them fails with a TypeError. A name with no tuples gives a 0 by 0
  // array.
  Ref dict = check_api(PyDict_New());
  for (const auto& [name, tuples] : map) {
    const std::size_t columns = tuples.empty() ? 0 : tuples.front().size();
    std::vector<std::uint64_t> data;
    for (const IndexTuple& tuple : tuples) {
      if (tuple.size() != columns) {
        return Error::type("invalid length: " + std::to_string(tuple.size()) +
                           ", but expected " + std::to_string(columns));
      }
      data.insert(data.end(), tuple.begin(), tuple.end());
    }
    TV_TRY(Ref array, uint_matrix(data, tuples.size(), columns));
    set_item(dict.get(), name, std::move(array));
  }
  return dict;
}

// One dict per map, in the order of the maps, each converted like constraint_violations.
Result<Ref> map_list_into_py(const std::vector<FloatListMap>& maps) {
  std::vector<Ref> items;
  items.reserve(maps.size());
  for (const FloatListMap& map : maps) {
    TV_TRY(Ref dict, float_map_into_py(map));
    items.push_back(std::move(dict));
  }
  return list_from_refs(std::move(items));
}

// Uses nested plain lists instead of arrays, one inner list per tuple, so tuples of differing
// lengths pass here, unlike in forall_into_py.
Result<Ref> forall_lists(const IndexTupleMap& map) {
  Ref dict = check_api(PyDict_New());
  for (const auto& [name, tuples] : map) {
    std::vector<Ref> rows;
    rows.reserve(tuples.size());
    for (const IndexTuple& tuple : tuples) {
      TV_TRY(Ref row, uint_list(tuple));
      rows.push_back(std::move(row));
    }
    set_item(dict.get(), name, list_from_refs(std::move(rows)));
  }
  return dict;
}

Result<Ref> float_map_lists(const FloatListMap& map) { return float_map_with(map, float_list); }

}  // namespace

// All six conversions run before the dict is built, so a failure in any of them, such as ragged
// forall tuples, returns that error and no dict.
Result<Ref> evaluation_to_py_dict(const Evaluation& e) {
  TV_TRY(Ref energy, float_vector(e.energy));
  TV_TRY(Ref objective, float_vector(e.objective));
  TV_TRY(Ref violations, float_map_into_py(e.constraint_violations));
  TV_TRY(Ref forall, forall_into_py(e.constraint_forall));
  TV_TRY(Ref values, map_list_into_py(e.constraint_values));
  TV_TRY(Ref penalty, float_map_into_py(e.penalty));
  return dict_from({{"energy", energy},
                    {"objective", objective},
                    {"constraint_violations", violations},
                    {"constraint_forall", forall},
                    {"constraint_values", values},
                    {"penalty", penalty}});
}

// `dict_item` yields null for an absent key, which leaves that field default-constructed and
// empty. A present key whose value cannot be read fails the whole call, and keys other than the
// six are not looked at.
Result<Evaluation> evaluation_from_py_dict(PyObject* dict) {
  Evaluation e;
  auto read = [&](const char* key, auto& field, auto extract) -> Status {
    TV_TRY(PyObject * item, dict_item(dict, key));
    if (item != nullptr) {
      TV_TRY(field, extract(item));
    }
    return Status();
  };
  TV_CHECK(read("energy", e.energy, extract_float_list));
  TV_CHECK(read("objective", e.objective, extract_float_list));
  TV_CHECK(read("constraint_violations", e.constraint_violations, extract_float_map));
  TV_CHECK(read("constraint_forall", e.constraint_forall, extract_forall));
  TV_CHECK(read("constraint_values", e.constraint_values, extract_map_list));
  TV_CHECK(read("penalty", e.penalty, extract_float_map));
  return e;
}

// Every column is a plain list. constraint_forall is None when empty and otherwise holds the whole
// forall dict once per energy entry. constraint_values is None when empty and otherwise holds one
// dict per map. Each violation and penalty name gets its own column, so a violation named c1
// becomes constraint_violation[c1].
Result<Ref> evaluation_to_data_frame(const Evaluation& e) {
  Ref columns = check_api(PyDict_New());
  TV_TRY(Ref energy, float_list(e.energy));
  set_item(columns.get(), "energy", std::move(energy));
  TV_TRY(Ref objective, float_list(e.objective));
  set_item(columns.get(), "objective", std::move(objective));
  if (e.constraint_forall.empty()) {
    set_item(columns.get(), "constraint_forall", Ref::none());
  } else {
    std::vector<Ref> rows;
    rows.reserve(e.energy.size());
    // Each row is built anew by forall_lists, so the rows are separate Python objects with equal
    // contents.
    for (std::size_t i = 0; i < e.energy.size(); ++i) {
      TV_TRY(Ref row, forall_lists(e.constraint_forall));
      rows.push_back(std::move(row));
    }
    set_item(columns.get(), "constraint_forall", list_from_refs(std::move(rows)));
  }
  if (e.constraint_values.empty()) {
    set_item(columns.get(), "constraint_values", Ref::none());
  } else {
    std::vector<Ref> rows;
    rows.reserve(e.constraint_values.size());
    for (const FloatListMap& map : e.constraint_values) {
      TV_TRY(Ref row, float_map_lists(map));
      rows.push_back(std::move(row));
    }
    set_item(columns.get(), "constraint_values", list_from_refs(std::move(rows)));
  }
  for (const auto& [name, values] : e.constraint_violations) {
    TV_TRY(Ref column, float_list(values));
    set_item(columns.get(), "constraint_violation[" + name + "]", std::move(column));
  }
  for (const auto& [name, values] : e.penalty) {
    TV_TRY(Ref column, float_list(values));
    set_item(columns.get(), "penalty[" + name + "]", std::move(column));
  }
  return data_frame_from_dict(columns.get());
}

}  // namespace legacy_py

namespace {

using EvaluationClass = Class<cls::Evaluation>;
namespace d = legacy_py::docs;
namespace lp = legacy_py;

// Arguments are taken by position 0 to 5, in field order. One that is missing or None leaves its
// field empty, and each reader's result passes through `argument` with the field name before it is
// checked.
PyObject* evaluation_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return boundary_object([&]() -> Result<Ref> {
    // The spec is built on the first construction and reused afterwards.
    static const ArgSpec spec = constructor_arg_spec<cls::Evaluation>();
    TV_TRY(Args a, spec.parse(args, kwargs));
    Evaluation e;
    auto read = [&](std::size_t i, const char* name, auto& field, auto extract) -> Status {
      if (!a.given(i) || a[i] == Py_None) return Status();
      TV_TRY(field, argument(name, extract(a[i])));
      return Status();
    };
    TV_CHECK(read(0, "energy", e.energy, lp::extract_float_list));
    TV_CHECK(read(1, "objective", e.objective, lp::extract_float_list));
    TV_CHECK(read(2, "constraint_violations", e.constraint_violations, lp::extract_float_map));
    TV_CHECK(read(3, "constraint_forall", e.constraint_forall, lp::extract_forall));
    TV_CHECK(read(4, "constraint_values", e.constraint_values, lp::extract_map_list));
    TV_CHECK(read(5, "penalty", e.penalty, lp::extract_float_map));
    // The object is made as `type`, the type handed to tp_new, which is the subclass when a
    // subclass is being constructed.
    return EvaluationClass::new_object_of_type(std::move(e), type);
  });
}

// One dict per map of constraint_values: per constraint of constraint_forall,
// index tuple -> value.
Result<Ref> expr_values(const Evaluation& e) {
  // For each map of constraint_values and each constraint of constraint_forall, the i-th index
  // tuple is paired with the i-th value, stopping at the shorter list. With forall c: (0), (1) and
  // values c: 0.5, 2.0, 3.0 the entry is c: {(0,): 0.5, (1,): 2.0}. Names only in
  // constraint_values are left out, and a forall name absent from a map is a ValueError.
  std::vector<Ref> items;
  items.reserve(e.constraint_values.size());
  for (const FloatListMap& map : e.constraint_values) {
    Ref dict = check_api(PyDict_New());
    for (const auto& [name, tuples] : e.constraint_forall) {
      auto found = map.find(name);
      if (found == map.end()) {
        return Error::value("the constraint '" + name + "' of constraint_forall is missing from constraint_values");
      }
      const FloatList& values = found->second;
      Ref inner = check_api(PyDict_New());
      for (std::size_t i = 0; i < std::min(tuples.size(), values.size()); ++i) {
        std::vector<Ref> key;
        // The key is a Python tuple of ints, so it can serve as a dict key.
        for (std::uint64_t index : tuples[i]) key.push_back(u64_into_py(index));
        Ref key_tuple = tuple_from_refs(std::move(key));
        if (PyDict_SetItem(inner.get(), key_tuple.get(), f64_into_py(values[i]).get()) < 0) {
          api_failure();
        }
      }
      lp::set_item(dict.get(), name, std::move(inner));
    }
    items.push_back(std::move(dict));
  }
  return list_from_refs(std::move(items));
}

// Computed afresh from the current fields on every access.
PyObject* expr_values_getter(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, EvaluationClass::extract_ref(self));
    return expr_values(*me);
  });
}

// `Member` points to an Evaluation field and `Convert` turns its value into a new Python object on
// each read.
template <auto Member, auto Convert>
PyObject* get(PyObject* self, void*) {
  return boundary_object([&]() -> Result<Ref> {
    TV_TRY(auto me, EvaluationClass::extract_ref(self));
    return Convert((*me).*Member);
  });
}

// These are named arrays rather than literals because a string literal cannot be a template
// argument.
constexpr char kEnergy[] = "energy";
constexpr char kObjective[] = "objective";
constexpr char kViolations[] = "constraint_violations";
constexpr char kForall[] = "constraint_forall";
constexpr char kValues[] = "constraint_values";
constexpr char kPenalty[] = "penalty";

// One `named_setter` instantiation per attribute, binding field, reader and name.
template <auto Member, auto Extract, const char* Name>
constexpr auto set = &lp::named_setter<cls::Evaluation, Member, Extract, Name>;

// These are plain functions so that their addresses can be template arguments of the text and JSON
// helpers.
std::string short_text(const Evaluation& e) { return legacy::fmt_str(e); }
std::string long_text(const Evaluation& e) { return legacy::fmt_repr(e); }
std::string json_text(const Evaluation& e) { return legacy::to_json(e); }

// str gives the short form and repr the long form.
const SlotEntry kSlots[] = {
    slot(Py_tp_new, &evaluation_new),
    slot(Py_tp_str, &lp::text_slot<cls::Evaluation, &short_text>),
    slot(Py_tp_repr, &lp::text_slot<cls::Evaluation, &long_text>),
    slot(Py_tp_richcompare, &lp::compare_slot<cls::Evaluation>),
};

// Each getter uses the same converter as to_dict, and each setter uses the same reader as the
// constructor, so all three agree on the forms accepted and produced.
const MethodEntry kMethods[] = {
    getter("energy", &get<&Evaluation::energy, &float_vector>),
    getter("objective", &get<&Evaluation::objective, &float_vector>),
    getter("constraint_violations",
           &get<&Evaluation::constraint_violations, &lp::float_map_into_py>),
    getter("constraint_forall", &get<&Evaluation::constraint_forall, &lp::forall_into_py>),
    getter("constraint_values", &get<&Evaluation::constraint_values, &lp::map_list_into_py>),
    getter("penalty", &get<&Evaluation::penalty, &lp::float_map_into_py>),
    setter("energy", set<&Evaluation::energy, &lp::extract_float_list, kEnergy>),
    setter("objective", set<&Evaluation::objective, &lp::extract_float_list, kObjective>),
    setter("constraint_violations",
           set<&Evaluation::constraint_violations, &lp::extract_float_map, kViolations>),
    setter("constraint_forall",
           set<&Evaluation::constraint_forall, &lp::extract_forall, kForall>),
    setter("constraint_values",
           set<&Evaluation::constraint_values, &lp::extract_map_list, kValues>),
    setter("penalty", set<&Evaluation::penalty, &lp::extract_float_map, kPenalty>),
    getter("constraint_expr_values", &expr_values_getter,
           "Return the values for the each constraint."),
    method_noargs("to_dict", &lp::value_method<cls::Evaluation, &lp::evaluation_to_py_dict>,
                  d::kToDict),
    static_method("from_dict",
                  &lp::from_dict_method<cls::Evaluation, &lp::evaluation_from_py_dict>,
                  d::kFromDict),
    method_noargs("to_json", &lp::to_json_method<cls::Evaluation, &json_text>,
                  d::kEvaluationToJson),
    static_method("from_json",
                  &lp::from_json_method<cls::Evaluation, &legacy::evaluation_from_json>,
                  d::kEvaluationFromJson),
    method_noargs("to_pandas",
                  &lp::value_method<cls::Evaluation, &lp::evaluation_to_data_frame>,
                  d::kToPandas),
};
const ItemTable kTable{kSlots, kMethods};
TV_OWN_ITEMS(cls::Evaluation, kTable);

}  // namespace
}  // namespace tarvolin::py
