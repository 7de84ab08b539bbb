/*
 * Converts between Python objects and the sample-set value types. extract_info_value tries a fixed
 * ladder of conversions and takes the first one that succeeds: None, str, 64-bit int, float, a
 * non-str sequence, then dict. A rung that fails moves on to the next, unless its error is fatal
 * (an interrupt, memory, or the depth limit), which ends the ladder at once. Conversions in both
 * directions charge kInfoLevelUnits per level through DepthGuard, and they recurse through lists
 * and maps. Tuple maps are read as dicts from index sequences to floats, and key failures are
 * wrapped in TypeErrors that name the field.
 */
#include "sample_set/value_conversion_py.h"

#include "util/depth.h"

namespace tarvolin::py {

using sample_set::InfoList;
using sample_set::InfoMap;
using sample_set::InfoValue;
using sample_set::TupleKey;
using sample_set::TupleMap;

namespace {

// The result of one attempt of a conversion ladder: its value, "try the
// next", or a failure that must end the ladder.
template <class T>
bool next_attempt(Result<T>& attempt) {
  // Also false for a success, but every caller checks ok() first, so false there means the error
  // must be returned unchanged.
  return !attempt.ok() && !is_fatal(attempt.error());
}

}  // namespace

Result<InfoValue> extract_info_value(PyObject* object) {
  DepthGuard guard(kInfoLevelUnits);
  if (object == Py_None) return InfoValue{};
  if (PyUnicode_Check(object)) {
    Result<std::string> text = extract_text(object);
    if (text.ok()) return InfoValue{std::move(text).value()};
    // A str whose text extraction fails without a fatal error goes on to the numeric rungs.
    if (!next_attempt(text)) return std::move(text).error();
  }
  {
    // The int rung comes before the float rung, so an object that both accept is stored as an
    // integer.
    Result<std::int64_t> number = extract_i64(object);
    if (number.ok()) return InfoValue{number.value()};
    if (!next_attempt(number)) return std::move(number).error();
  }
  {
    Result<double> number = extract_f64(object);
    if (number.ok()) return InfoValue{number.value()};
    if (!next_attempt(number)) return std::move(number).error();
  }
  // A str is a Python sequence, so it is kept out here and never becomes a list of its characters.
  if (!PyUnicode_Check(object) && PySequence_Check(object)) {
    Result<InfoList> list = extract_sequence(object, extract_info_value);
    if (list.ok()) return InfoValue{std::move(list).value()};
    if (!next_attempt(list)) return std::move(list).error();
  }
  if (PyDict_Check(object)) {
    Result<InfoMap> map = extract_info_map(object);
    if (map.ok()) return InfoValue{std::move(map).value()};
    if (!next_attempt(map)) return std::move(map).error();
  }
  // If even the type name cannot be read, that error is returned instead of the TypeError.
  TV_TRY(std::string name, type_name_or(object, "unknown type"));
  return Error::type("Unsupported type: " + name);
}

Result<InfoMap> extract_info_map(PyObject* object) {
  TV_TRY(PyObject * dict, downcast_dict(object));
  InfoMap map;
  // The first key that is not text, or the first value that cannot be converted, ends the whole
  // map with that error.
  for (auto& [key, value] : dict_items(dict)) {
    TV_TRY(std::string name, extract_text(key.get()));
    TV_TRY(InfoValue item, extract_info_value(value.get()));
    map.insert_or_assign(std::move(name), std::move(item));
  }
  return map;
}

Ref info_value_into_py(const InfoValue& value) {
  // Charges the same units per level as extraction, so both directions refuse the same depth.
  DepthGuard guard(kInfoLevelUnits);
  struct Visitor {
    Ref operator()(std::monostate) const { return Ref::none(); }
    Ref operator()(const std::string& text) const { return text_into_py_str(text); }
    Ref operator()(std::int64_t number) const { return i64_into_py(number); }
    Ref operator()(double number) const { return f64_into_py(number); }
    Ref operator()(const InfoList& list) const {
      std::vector<Ref> items;
      items.reserve(list.size());
      for (const InfoValue& item : list) items.push_back(info_value_into_py(item));
      return list_from_refs(std::move(items));
    }
    // Recurses through info_map_into_py and map_into_dict back into this function for each value.
    Ref operator()(const InfoMap& map) const { return info_map_into_py(map); }
  };
  return std::visit(Visitor{}, value.value);
}

Ref info_map_into_py(const InfoMap& map) {
  return map_into_dict(map, name_into_py, info_value_into_py);
}

namespace {

Result<TupleKey> extract_tuple_key(PyObject* object) {
  Result<TupleKey> key = extract_sequence(object, extract_u64);
  // Fatal errors pass through unwrapped so they keep their kind.
  if (key.ok() || is_fatal(key.error())) return key;
  return Error::type("failed to extract field TupleKey.0").with_cause(std::move(key).error());
}

}  // namespace

Result<TupleMap> extract_tuple_map(PyObject* object) {
  TV_TRY(PyObject * dict, downcast_dict(object));
  TupleMap map;
  for (auto& [key, value] : dict_items(dict)) {
    TV_TRY(TupleKey index, extract_tuple_key(key.get()));
    TV_TRY(double number, extract_f64(value.get()));
    // If two dict keys convert to the same index, the later one in dict order wins.
    map.insert_or_assign(std::move(index), number);
  }
  return map;
}

Result<TupleMap> extract_tuple_map_field(PyObject* object) {
  Result<TupleMap> map = extract_tuple_map(object);
  // The wrapped error is itself wrapped, so a bad key reads "TupleMap.0" caused by "TupleKey.0"
  // caused by the original error.
  if (map.ok() || is_fatal(map.error())) return map;
  return Error::type("failed to extract field TupleMap.0").with_cause(std::move(map).error());
}

Ref u64_tuple_into_py(const std::vector<std::uint64_t>& items) {
  std::vector<Ref> refs;
  refs.reserve(items.size());
  for (std::uint64_t item : items) refs.push_back(u64_into_py(item));
  return tuple_from_refs(std::move(refs));
}

Ref tuple_map_into_py(const TupleMap& map) {
  return map_into_dict(map, u64_tuple_into_py, f64_into_py);
}

}  // namespace tarvolin::py
