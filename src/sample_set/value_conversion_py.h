// Conversions between Python objects and the experimental records' values:
// metadata (InfoValue and its maps), sparse value maps, maps of class objects,
// and the objects and dicts handed back to Python.
#pragma once

#include <Python.h>

#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "python/classes.h"
#include "sample_set/records.h"

namespace tarvolin::py {

// The depth-guard units one level of metadata costs in its walks (a few
// frames each), so every walk refuses the same depth.
inline constexpr std::size_t kInfoLevelUnits = 4;

// None, str, an int that fits 64 bits (bools too), anything float() takes,
// a non-str sequence, a dict; else TypeError "Unsupported type: <name>".
Result<sample_set::InfoValue> extract_info_value(PyObject* object);
// A dict with str keys whose values are info values.
Result<sample_set::InfoMap> extract_info_map(PyObject* object);
// None, str, int, float, new lists and dicts.
Ref info_value_into_py(const sample_set::InfoValue& value);
Ref info_map_into_py(const sample_set::InfoMap& map);

// A dict from index sequences (non-negative ints) to numbers. A bad key is
// "failed to extract field TupleKey.0" caused by its own error.
Result<sample_set::TupleMap> extract_tuple_map(PyObject* object);
// The same error wrapped as the field of a record's argument:
// "failed to extract field TupleMap.0" caused by it.
Result<sample_set::TupleMap> extract_tuple_map_field(PyObject* object);
// A new dict from tuples of ints to floats.
Ref tuple_map_into_py(const sample_set::TupleMap& map);
// A tuple of ints.
Ref u64_tuple_into_py(const std::vector<std::uint64_t>& items);

// A dict with str keys whose values are objects of the class; each record copied.
template <class Tag>
Result<std::map<std::string, typename Tag::Value>> extract_object_map(PyObject* object) {
  TV_TRY(PyObject * dict, downcast_dict(object));
  std::map<std::string, typename Tag::Value> map;
  for (auto& [key, value] : dict_items(dict)) {
    TV_TRY(std::string name, extract_text(key.get()));
    TV_TRY(auto record, Class<Tag>::extract_clone(value.get()));
    map.insert_or_assign(std::move(name), std::move(record));
  }
  return map;
}

// A new dict of a map's entries in its order, keys and values converted;
// fails as the value conversion fails when that returns Result<Ref>.
template <class Map, class KeyInto, class ValueInto>
auto map_into_dict(const Map& map, KeyInto&& key_into, ValueInto&& value_into)
    -> decltype(value_into(map.begin()->second)) {
  Ref dict = check_api(PyDict_New());
  for (const auto& [key, value] : map) {
    Ref key_object = key_into(key);
    if constexpr (std::is_same_v<decltype(value_into(value)), Ref>) {
      Ref item = value_into(value);
      if (PyDict_SetItem(dict.get(), key_object.get(), item.get()) < 0) api_failure();
    } else {
      TV_TRY(Ref item, value_into(value));
      if (PyDict_SetItem(dict.get(), key_object.get(), item.get()) < 0) api_failure();
    }
  }
  return dict;
}

inline Ref name_into_py(const std::string& name) { return text_into_py_str(name); }

// A new dict from each name to a new object of the class holding a copy.
template <class Tag, class Map>
Result<Ref> object_map_into_py(const Map& map) {
  return map_into_dict(map, name_into_py, [](const typename Tag::Value& record) {
    return Class<Tag>::into_py_object(record);
  });
}

}  // namespace tarvolin::py
