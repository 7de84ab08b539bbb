// Free-form metadata of a legacy sample set: a JSON value tree whose objects
// are ordered by the UTF-8 bytes of their keys.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace tarvolin::legacy {

struct JsonValue;
using JsonObject = std::map<std::string, JsonValue>;
using JsonArray = std::vector<JsonValue>;

// A JSON number keeps its kind: integers from 0 up are unsigned, negative
// ones signed, everything else a finite float.
struct JsonNumber {
  std::variant<std::uint64_t, std::int64_t, double> value;
};

struct JsonNull {};

struct JsonValue {
  // Null, Bool, Number, String, Array, Object, in this order.
  std::variant<JsonNull, bool, JsonNumber, std::string, JsonArray, JsonObject> value;
};

// Same variant and equal payload; numbers only of the same kind (1 and 1.0
// differ, 0.0 equals -0.0).
bool operator==(const JsonNumber& a, const JsonNumber& b);
bool operator==(const JsonValue& a, const JsonValue& b);

}  // namespace tarvolin::legacy
