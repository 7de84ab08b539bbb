// Metadata between Python objects and JSON values.
#include "old_sample_set/metadata_py.h"

#include <cmath>
#include <string>
#include <utility>

#include "old_sample_set/legacy_py.h"
#include "print/number_text.h"
#include "util/depth.h"

namespace tarvolin::py::legacy_py {

using legacy::JsonArray;
using legacy::JsonNull;
using legacy::JsonNumber;
using legacy::JsonObject;
using legacy::JsonValue;

namespace {

// These texts only word a refusal: a name that cannot be read is left out,
// but an interrupt met reading it is returned.
Result<std::string> type_name(PyObject* object) { return type_name_or(object, "unknown type"); }

// How the refusal of a non-str key describes the key.
Result<std::string> describe_key(PyObject* key) {
  // bool is tested before int because Python's bool subclasses int; otherwise True would be
  // described as an integer.
  if (PyBool_Check(key)) return std::string(key == Py_True ? "boolean `true`" : "boolean `false`");
  if (PyLong_Check(key)) {
    Ref text = Ref::steal(PyObject_Str(key));
    // If str() or the UTF-8 read fails, the pending error is dropped and the key is described as a
    // bare "integer". Only a failure reported by drop_python_error is returned.
    auto utf8 = text ? try_utf8(text.get()) : std::nullopt;
    if (utf8) return "integer `" + *utf8 + "`";
    TV_CHECK(drop_python_error());
    return std::string("integer");
  }
  // Floats are described with the same text the JSON writer uses for them.
  if (PyFloat_Check(key)) return "floating point `" + float_json_text(PyFloat_AsDouble(key)) + "`";
  if (key == Py_None) return std::string("unit value");
  if (PyTuple_Check(key)) return std::string("sequence");
  TV_TRY(std::string name, type_name(key));
  return "value of type `" + name + "`";
}

Result<JsonValue> json_from_py(PyObject* value);

// A DepthGuard is held while each nested dict or list is converted, and released when its
// conversion returns.
Result<JsonObject> json_object_from_py(PyObject* dict) {
  DepthGuard guard;
  // Iterates a snapshot list of pairs, so the borrowed pairs, keys and values taken below stay
  // alive while the items list lives.
  Ref items = check_api(PyDict_Items(dict));
  JsonObject out;
  const Py_ssize_t n = PyList_Size(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* pair = PyList_GetItem(items.get(), i);
    PyObject* key = PyTuple_GetItem(pair, 0);
    // A single non-str key rejects the whole dict. For example {1: "a"} fails with "invalid type:
    // integer `1`, expected a string".
    if (!PyUnicode_Check(key)) {
      TV_TRY(std::string described, describe_key(key));
      return Error::runtime("invalid type: " + described + ", expected a string");
    }
    TV_TRY(std::string name, extract_text(key));
    TV_TRY(JsonValue value, json_from_py(PyTuple_GetItem(pair, 1)));
    // The map reorders members by key bytes, whatever the dict's insertion order.
    out.insert_or_assign(std::move(name), std::move(value));
  }
  return out;
}

Result<JsonValue> json_from_py(PyObject* value) {
  if (PyDict_Check(value)) {
    TV_TRY(JsonObject object, json_object_from_py(value));
    return JsonValue{std::move(object)};
  }
  // Tuples are copied into a list and stored as arrays, so they read back as lists.
  if (PyList_Check(value) || PyTuple_Check(value)) {
    DepthGuard guard;
    Ref items = check_api(PySequence_List(value));
    JsonArray array;
    const Py_ssize_t n = PyList_Size(items.get());
    array.reserve(static_cast<std::size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i) {
      TV_TRY(JsonValue item, json_from_py(PyList_GetItem(items.get(), i)));
      array.push_back(std::move(item));
    }
    return JsonValue{std::move(array)};
  }
  if (PyUnicode_Check(value)) {
    TV_TRY(std::string text, extract_text(value));
    return JsonValue{std::move(text)};
  }
  // Tested before int for the same reason as in describe_key: True and False are ints.
  if (PyBool_Check(value)) return JsonValue{value == Py_True};
  if (PyLong_Check(value)) {
    // Values outside the int64 range come back as an error here. A non-negative value is stored as
    // unsigned and a negative one as signed: 5 is unsigned, -5 is signed.
    TV_TRY(std::int64_t number, extract_i64(value));
    if (number >= 0) return JsonValue{JsonNumber{static_cast<std::uint64_t>(number)}};
    return JsonValue{JsonNumber{number}};
  }
  if (PyFloat_Check(value)) {
    const double number = PyFloat_AsDouble(value);
    // NaN and the infinities are stored as null, so they read back as None.
    if (!std::isfinite(number)) return JsonValue{JsonNull{}};
    return JsonValue{JsonNumber{number}};
  }
  if (value == Py_None) return JsonValue{JsonNull{}};
  // Any other type, such as a set or bytes, is refused with a TypeError naming the type.
  TV_TRY(std::string name, type_name(value));
  return Error::type("a value of type '" + name + "' cannot be stored in the metadata");
}

}  // namespace

Result<JsonObject> pydict_to_json_map(PyObject* object) {
  // A non-dict at the top level is a ValueError, unlike the TypeError for an unsupported nested
  // value.
  if (!PyDict_Check(object)) {
    TV_TRY(std::string name, type_name(object));
    return Error::value("Expected dictionary, but got " + name);
  }
  return json_object_from_py(object);
}

namespace {
Ref json_into_py(const JsonValue& value);
}  // namespace

// Keys are inserted in the map's byte order, so the new dict iterates in that order.
Ref json_map_to_pydict(const JsonObject& object) {
  DepthGuard guard;
  Ref dict = check_api(PyDict_New());
  for (const auto& [key, value] : object) set_item(dict.get(), key, json_into_py(value));
  return dict;
}

namespace {

// The number's kind picks the conversion: unsigned and signed become int and double becomes float,
// so 1.0 reads back as a float and 1 as an int.
Ref json_into_py(const JsonValue& value) {
  struct Visitor {
    Ref operator()(const JsonNull&) const { return Ref::none(); }
    Ref operator()(bool b) const { return Ref::boolean(b); }
    Ref operator()(const JsonNumber& n) const {
      if (auto u = std::get_if<std::uint64_t>(&n.value)) return u64_into_py(*u);
      if (auto i = std::get_if<std::int64_t>(&n.value)) return i64_into_py(*i);
      return f64_into_py(std::get<double>(n.value));
    }
    Ref operator()(const std::string& s) const { return text_into_py_str(s); }
    Ref operator()(const JsonArray& a) const {
      DepthGuard guard;
      std::vector<Ref> items;
      items.reserve(a.size());
      for (const JsonValue& item : a) items.push_back(json_into_py(item));
      return list_from_refs(std::move(items));
    }
    // Nested objects go back through json_map_to_pydict, which holds its own DepthGuard.
    Ref operator()(const JsonObject& o) const { return json_map_to_pydict(o); }
  };
  return std::visit(Visitor{}, value.value);
}

}  // namespace

}  // namespace tarvolin::py::legacy_py
