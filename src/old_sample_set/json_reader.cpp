// Reading the JSON forms straight into the records, without a document
// tree. Records are read from an object (keys matched by name) or from an
// array (fields in order). Messages and positions follow one convention:
// "message at line L column C", C counting the bytes read on that line.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <variant>

#include "model/debug_text.h"
#include "old_sample_set/json_form.h"
#include "print/number_text.h"

namespace tarvolin::legacy {
namespace {

// A JSON number as read: unsigned and negative integers kept apart from floats.
using Number = std::variant<std::uint64_t, std::int64_t, double>;

// Both integer kinds are quoted as integer and doubles as floating point, each followed by the
// value in backticks, as type-error messages show them.
std::string describe(const Number& n) {
  if (auto u = std::get_if<std::uint64_t>(&n)) return "integer `" + uint_text(*u) + "`";
  if (auto i = std::get_if<std::int64_t>(&n)) return "integer `" + int_text(*i) + "`";
  return "floating point `" + float_json_text(std::get<double>(n)) + "`";
}

// Holds the text and one byte offset into it. Reading methods only move the offset forward past
// what they consumed, and errors are placed by that offset.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // ---------------------------------------------------------------- errors
  Error error_at(std::string message, std::size_t index) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < index && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return Error::value(std::move(message) + " at line " + uint_text(line) + " column " +
                        uint_text(column));
  }
  // At the bytes read so far.
  Error error(std::string message) const { return error_at(std::move(message), pos_); }
  // Including the byte looked at but not read.
  Error peek_error(std::string message) const {
    // At the end of the text there is no byte to include, so the position stays where reading
    // stopped.
    return error_at(std::move(message), pos_ < s_.size() ? pos_ + 1 : pos_);
  }

  // ---------------------------------------------------------------- basics
  void skip_ws() {
    // Only the four JSON whitespace bytes are skipped.
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
      ++pos_;
    }
  }
  // The byte is returned as 0 to 255, or -1 past the end, so no real byte compares equal to -1.
  int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }
  bool at_end() const { return pos_ >= s_.size(); }

  // Called after the top value: only whitespace may follow it.
  Status finish() {
    skip_ws();
    if (!at_end()) return peek_error("trailing characters");
    return Status();
  }

  // The literal after its first byte; "expected ident" when misspelt.
  Status literal(std::string_view word) {
    // Compares byte by byte: "nul" at the end fails with an EOF message, and "nulx" fails with
    // "expected ident" placed on the mismatching byte.
    for (char c : word) {
      if (at_end()) return error("EOF while parsing a value");
      if (s_[pos_] != c) return peek_error("expected ident");
      ++pos_;
    }
    return Status();
  }

  // Called with the position on the opening quote. Bytes other than escapes are copied unchanged,
  // so the result holds whatever UTF-8 the text held.
  Result<std::string> string() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_end()) return error("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return out;
      }
      // Raw bytes below 0x20, newline and tab among them, must be escaped inside a string.
      if (c < 0x20) {
        return peek_error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++pos_;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      // The backslash was the last byte of the text.
      if (at_end()) return error("EOF while parsing a string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          TV_TRY(std::uint32_t code, hex4());
          // A low surrogate cannot start a pair.
          if (code >= 0xDC00 && code <= 0xDFFF) return error("invalid unicode code point");
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (at_end()) return error("unexpected end of hex escape");
            if (s_[pos_] != '\\') return error("lone leading surrogate in hex escape");
            ++pos_;
            if (at_end()) return error("unexpected end of hex escape");
            if (s_[pos_] != 'u') return error("lone leading surrogate in hex escape");
            ++pos_;
            TV_TRY(std::uint32_t low, hex4());
            if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default:
          return error("invalid escape");
      }
    }
  }

  // Reads one JSON number at the position. An integer without fraction or exponent becomes uint64
  // when non-negative and int64 when negative. Everything else, including integers too large for
  // those types, is parsed as a double from the full text.
  Result<Number> number() {
    const std::size_t start = pos_;
    bool negative = false;
    if (peek() == '-') {
      negative = true;
      ++pos_;
    }
    auto digit = [&] { return peek() >= '0' && peek() <= '9'; };
    // The minus sign has no digit after it.
    if (!digit()) return at_end() ? error("EOF while parsing a value") : peek_error("invalid number");
    const std::size_t int_start = pos_;
    // A leading zero may not be followed by another digit, so "01" and "-00" are invalid.
    if (peek() == '0') {
      ++pos_;
      if (digit()) return peek_error("invalid number");
    } else {
      while (digit()) ++pos_;
    }
    const std::size_t int_end = pos_;
    bool is_float = false;
    if (peek() == '.') {
      ++pos_;
      is_float = true;
      // A dot must be followed by at least one digit, so "1." is rejected.
      if (!digit()) return at_end() ? error("EOF while parsing a value") : peek_error("invalid number");
      while (digit()) ++pos_;
    }
    long long exponent = 0;
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      is_float = true;
      bool exp_negative = false;
      if (peek() == '+' || peek() == '-') {
        exp_negative = peek() == '-';
        ++pos_;
      }
      if (!digit()) return at_end() ? error("EOF while parsing a value") : peek_error("invalid number");
      while (digit()) {
        // The exponent stops growing once it reaches 100000, which is enough for the range check
        // below and keeps long exponents from overflowing.
        if (exponent < 100000) exponent = exponent * 10 + (peek() - '0');
        ++pos_;
      }
      if (exp_negative) exponent = -exponent;
    }
    const std::string_view text = s_.substr(start, pos_ - start);
    if (!is_float) {
      std::uint64_t magnitude = 0;
      const std::string_view digits = s_.substr(int_start, int_end - int_start);
      // from_chars fails when the digits exceed uint64, and the number then falls through to the
      // double parse.
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
      if (ec == std::errc()) {
        if (!negative) return Number(magnitude);
        // -0 has no int64 form, so it becomes the double -0.0 to keep its sign.
        if (magnitude == 0) return Number(-0.0);
        // Magnitudes up to 2^63 fit. The subtraction wraps in uint64 and the cast gives the
        // negative value, so -9223372036854775808 becomes INT64_MIN.
        if (magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
          return Number(static_cast<std::int64_t>(0 - magnitude));
        }
      }
    }
    double value = 0.0;
    // std::from_chars for double accepts the leading minus and the syntax already checked above.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // Too large, or too small: the position of the first significant digit decides.
      long long magnitude = exponent;
      const std::string_view digits = s_.substr(int_start, int_end - int_start);
      const std::size_t first = digits.find_first_not_of('0');
      if (first != std::string_view::npos) magnitude += static_cast<long long>(digits.size() - first);
      if (magnitude > 0) return error("number out of range");
      value = negative ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      return error("invalid number");
    }
    return Number(value);
  }

  // Skips one well-formed value of any depth, without recursion.
  Status skip_value() {
    // An explicit stack of open containers replaces recursion. The outer loop reads one value, and
    // the inner loop then closes containers or passes a comma, reading an object's next key and
    // colon first. For [1,{"a":2}] the stack grows to [ and then [{, and it shrinks back to empty
    // at the end.
    std::vector<char> open;  // '[' or '{'
    for (;;) {
      skip_ws();
      // One value.
      switch (peek()) {
        case -1: return error("EOF while parsing a value");
        case 'n': ++pos_; TV_CHECK(literal("ull")); break;
        case 't': ++pos_; TV_CHECK(literal("rue")); break;
        case 'f': ++pos_; TV_CHECK(literal("alse")); break;
        case '"': { TV_TRY(auto ignored, string()); (void)ignored; break; }
        case '[':
        case '{': {
          const char kind = s_[pos_++];
          skip_ws();
          // An empty container is one complete value and is not pushed.
          if (peek() == (kind == '[' ? ']' : '}')) {
            ++pos_;
            break;
          }
          open.push_back(kind);
          if (kind == '{') TV_CHECK(object_key_then_colon());
          continue;
        }
        default:
          if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
            TV_TRY(auto ignored, number());
            (void)ignored;
            break;
          }
          return peek_error("expected value");
      }
      // After a value: close containers or move to the next item.
      for (;;) {
        if (open.empty()) return Status();
        const char kind = open.back();
        TV_TRY(bool more, next_item(kind == '[' ? ']' : '}'));
        if (more) {
          if (kind == '{') TV_CHECK(object_key_then_colon());
          break;
        }
        open.pop_back();
      }
    }
  }

  // A key and its colon inside an object (whitespace before the key skipped).
  Result<std::string> key_and_colon() {
    skip_ws();
    if (at_end()) return error("EOF while parsing a value");
    if (peek() != '"') return peek_error("key must be a string");
    TV_TRY(std::string key, string());
    skip_ws();
    if (at_end()) return error("EOF while parsing an object");
    if (peek() != ':') return peek_error("expected `:`");
    ++pos_;
    return key;
  }
  Status object_key_then_colon() {
    TV_TRY(auto ignored, key_and_colon());
    (void)ignored;
    return Status();
  }

  // "invalid type: <what was found>, expected <expected>", the found value read.
  Error invalid_type(std::string_view expected) {
    // The found value is consumed first, so the error is placed after it; an error met while
    // reading that value is returned instead.
    auto found = describe_next();
    if (!found.ok()) return std::move(found).error();
    return error("invalid type: " + found.value() + ", expected " + std::string(expected));
  }

  Result<std::string> describe_next() {
    switch (peek()) {
      case -1: return error("EOF while parsing a value");
      case 'n': ++pos_; TV_CHECK(literal("ull")); return std::string("null");
      case 't': ++pos_; TV_CHECK(literal("rue")); return std::string("boolean `true`");
      case 'f': ++pos_; TV_CHECK(literal("alse")); return std::string("boolean `false`");
      case '"': {
        TV_TRY(std::string text, string());
        return "string " + debug_quote(text);
      }
      // Only the opening bracket of a container is consumed.
      case '[': ++pos_; return std::string("sequence");
      case '{': ++pos_; return std::string("map");
      default:
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
          TV_TRY(Number n, number());
          return describe(n);
        }
        return peek_error("expected value");
    }
  }

  // ---------------------------------------------------------------- typed values
  Result<double> f64() {
    // Integers are accepted and converted; uint64 values above 2^53 may round to a nearby double.
    skip_ws();
    if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
      TV_TRY(Number n, number());
      if (auto u = std::get_if<std::uint64_t>(&n)) return static_cast<double>(*u);
      if (auto i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
      return std::get<double>(n);
    }
    return invalid_type("f64");
  }

  // null gives an empty OptionalTime, and anything else must be a number.
  Result<OptionalTime> optional_f64() {
    skip_ws();
    if (peek() == 'n') {
      ++pos_;
      TV_CHECK(literal("ull"));
      return OptionalTime();
    }
    TV_TRY(double v, f64());
    return OptionalTime(v);
  }

  // An unsigned integer no larger than `max`; `kind` names it in messages.
  Result<std::uint64_t> unsigned_int(const char* kind, std::uint64_t max) {
    // Negative integers fail as invalid values, and floats, -0 among them, fail as invalid types.
    // For example, -3 read as u64 reports "invalid value: integer `-3`, expected u64".
    skip_ws();
    if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
      TV_TRY(Number n, number());
      if (auto u = std::get_if<std::uint64_t>(&n)) {
        if (*u > max) return error("invalid value: integer `" + uint_text(*u) + "`, expected " + kind);
        return *u;
      }
      if (auto i = std::get_if<std::int64_t>(&n)) {
        return error("invalid value: integer `" + int_text(*i) + "`, expected " + kind);
      }
      return error("invalid type: " + describe(n) + ", expected " + kind);
    }
    return invalid_type(kind);
  }
  // u64 and usize share the full range and differ only in the name quoted in messages.
  Result<std::uint64_t> u64() { return unsigned_int("u64", UINT64_MAX); }
  Result<std::uint64_t> usize() { return unsigned_int("usize", UINT64_MAX); }

  template <class F>
  auto list(F item) -> Result<std::vector<std::decay_t<decltype(item().value())>>> {
    using T = std::decay_t<decltype(item().value())>;
    // An empty list returns at once; otherwise items and separators alternate until the closing
    // bracket, and the first error ends the read.
    skip_ws();
    if (peek() != '[') return invalid_type("a sequence");
    ++pos_;
    std::vector<T> out;
    skip_ws();
    if (peek() == ']') {
      ++pos_;
      return out;
    }
    for (;;) {
      TV_TRY(T value, item());
      out.push_back(std::move(value));
      TV_TRY(bool more, next_item(']'));
      if (!more) return out;
    }
  }

  template <class F>
  auto name_map(F item) -> Result<std::map<std::string, std::decay_t<decltype(item().value())>>> {
    using T = std::decay_t<decltype(item().value())>;
    skip_ws();
    if (peek() != '{') return invalid_type("a map");
    ++pos_;
    std::map<std::string, T> out;
    // A name given twice keeps its last value.
    TV_CHECK(object_entries([&](std::string key) -> Status {
      TV_TRY(T value, item());
      out.insert_or_assign(std::move(key), std::move(value));
      return Status();
    }));
    return out;
  }

  // The entries of an object whose "{" was just read: `entry(key)` reads
  // the value of each.
  template <class F>
  Status object_entries(F entry) {
    // Reads key, colon and value for each entry until the closing brace. `entry` must consume the
    // whole value, or the comma check that follows fails.
    skip_ws();
    if (peek() == '}') {
      ++pos_;
      return Status();
    }
    for (;;) {
      TV_TRY(std::string key, key_and_colon());
      TV_CHECK(entry(std::move(key)));
      TV_TRY(bool more, object_next());
      if (!more) return Status();
    }
  }

  // After an item of a list (`close` "]") or an object ("}"): true after a
  // ",", false after the closing bracket.
  Result<bool> next_item(char close) {
    const bool list = close == ']';
    skip_ws();
    if (at_end()) return error(list ? "EOF while parsing a list" : "EOF while parsing an object");
    if (peek() == close) {
      ++pos_;
      return false;
    }
    if (peek() != ',') return peek_error(list ? "expected `,` or `]`" : "expected `,` or `}`");
    ++pos_;
    skip_ws();
    // For example, [1,] and {"a":1,} fail here, placed on the closing bracket.
    if (peek() == close) return peek_error("trailing comma");
    return true;
  }
  Result<bool> object_next() { return next_item('}'); }

  // A record of named fields: `fields[i]` reads field i into the record;
  // `required` says which must be given in the object form.
  struct Field {
    std::string_view name;
    bool required;
    std::function<Status()> read;
  };

  // An array must hold exactly the fields in order, each present even when optional. An object
  // matches keys by name, skips unknown keys, rejects a repeated known key and requires only
  // fields marked required. `what` is quoted in type errors and `count_text` in length errors.
  Status record(std::string_view what, std::string_view count_text,
                const std::vector<Field>& fields) {
    skip_ws();
    if (peek() == '[') {
      ++pos_;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        skip_ws();
        if (i > 0) {
          if (at_end()) return error("EOF while parsing a list");
          if (peek() == ',') {
            ++pos_;
            skip_ws();
            if (peek() == ']') return peek_error("trailing comma");
          } else if (peek() != ']') {
            return peek_error("expected `,` or `]`");
          }
        }
        if (at_end()) return error("EOF while parsing a list");
        if (peek() == ']') {
          ++pos_;
          // A short array fails after its ] is read; for example, [1.0] for a solving time reports
          // invalid length 1.
          return error("invalid length " + uint_text(i) + ", expected " + std::string(count_text));
        }
        TV_CHECK(fields[i].read());
      }
      skip_ws();
      if (at_end()) return error("EOF while parsing a list");
      if (peek() == ']') {
        ++pos_;
        return Status();
      }
      // A comma after the last field fails as a trailing comma when ] follows and otherwise as
      // trailing characters, as does any byte other than ].
      if (peek() == ',') {
        ++pos_;
        skip_ws();
        if (peek() == ']') return peek_error("trailing comma");
      }
      return peek_error("trailing characters");
    }
    if (peek() != '{') return invalid_type(what);
    ++pos_;
    std::vector<bool> seen(fields.size(), false);
    TV_CHECK(object_entries([&](std::string key) -> Status {
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != key) ++i;
      // skip_value still requires the ignored value to be well formed.
      if (i == fields.size()) return skip_value();
      if (seen[i]) return error("duplicate field `" + key + "`");
      seen[i] = true;
      return fields[i].read();
    }));
    // Missing fields are looked for only after the object is closed, in field order, so the first
    // missing one is reported.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].required && !seen[i]) {
        return error("missing field `" + std::string(fields[i].name) + "`");
      }
    }
    return Status();
  }

  // ---------------------------------------------------------------- forms
  Status read(SolvingTime& t) {
    // All three times are optional in object form and may be null.
    return record("struct PySolvingTime", "struct PySolvingTime with 3 elements",
                  {optional_field("preprocess", t.preprocess), optional_field("solve", t.solve),
                   optional_field("postprocess", t.postprocess)});
  }

  Status read(SystemTime& t) {
    return record("struct PySystemTime", "struct PySystemTime with 5 elements",
                  {optional_field("post_problem_and_instance_data",
                                  t.post_problem_and_instance_data),
                   optional_field("request_queue", t.request_queue),
                   optional_field("fetch_problem_and_instance_data",
                                  t.fetch_problem_and_instance_data),
                   optional_field("fetch_result", t.fetch_result),
                   optional_field("deserialize_solution", t.deserialize_solution)});
  }

  // solve and system are nested records that must be given; total is optional.
  Status read(MeasuringTime& t) {
    return record("struct PyMeasuringTime", "struct PyMeasuringTime with 3 elements",
                  {{"solve", true, [&] { return read(t.solve); }},
                   {"system", true, [&] { return read(t.system); }},
                   optional_field("total", t.total)});
  }

  // All six fields are required. constraint_forall reads a map of names to lists of index lists,
  // and constraint_values reads a list of name-to-float-list maps. The lambdas capture one another
  // by reference and are used only while record runs.
  Status read(Evaluation& e) {
    auto floats = [&] { return list([&] { return f64(); }); };
    auto float_map = [&] { return name_map(floats); };
    auto tuples = [&] { return list([&] { return list([&] { return usize(); }); }); };
    return record("struct PyEvaluation", "struct PyEvaluation with 6 elements",
                  {assign("energy", e.energy, floats), assign("objective", e.objective, floats),
                   assign("constraint_violations", e.constraint_violations, float_map),
                   assign("constraint_forall", e.constraint_forall,
                          [&] { return name_map(tuples); }),
                   assign("constraint_values", e.constraint_values,
                          [&] { return list(float_map); }),
                   assign("penalty", e.penalty, float_map)});
  }

  // The solution is a nested tagged value, and num_occurrences is a list of u64.
  Status read(Record& r) {
    return record("struct PyRecord", "struct PyRecord with 2 elements",
                  {{"solution", true, [&] { return read(r.solution); }},
                   assign("num_occurrences", r.num_occurrences,
                          [&] { return list([&] { return u64(); }); })});
  }

  // Expects an object with one key, Sparse or Dense, holding a map of names to lists of COO
  // entries or dense arrays. A bare string of either tag fails as a unit variant, and any other
  // tag fails as unknown.
  Status read(Solution& solution) {
    skip_ws();
    if (peek() == '"') {
      TV_TRY(std::string tag, string());
      if (tag == "Sparse" || tag == "Dense") {
        return error("invalid type: unit variant, expected newtype variant");
      }
      return error(unknown_variant(tag));
    }
    if (peek() != '{') {
      if (at_end()) return error("EOF while parsing a value");
      return peek_error("expected value");
    }
    ++pos_;
    skip_ws();
    if (at_end()) return error("EOF while parsing a value");
    // {} reports expected value, and a non-string key reports an invalid type for the variant
    // identifier.
    if (peek() != '"') {
      if (peek() == '}') return peek_error("expected value");
      return invalid_type("variant identifier");
    }
    TV_TRY(std::string tag, string());
    if (tag != "Sparse" && tag != "Dense") return error(unknown_variant(tag));
    skip_ws();
    if (at_end()) return error("EOF while parsing an object");
    if (peek() != ':') return peek_error("expected `:`");
    ++pos_;
    // The map read replaces the solution outright.
    if (tag == "Sparse") {
      TV_TRY(solution, name_map([&] { return list([&] { return coo(); }); }));
    } else {
      TV_TRY(solution, name_map([&] { return list([&] { return dense_array(); }); }));
    }
    skip_ws();
    if (at_end()) return error("EOF while parsing an object");
    // Only the closing brace may follow the single variant entry.
    if (peek() != '}') return peek_error("expected value");
    ++pos_;
    return Status();
  }

  // A COO entry with required non-zero indices, non-zero values and shape, in array or object
  // form.
  Result<COOFormat> coo() {
    COOFormat c;
    auto indices = [&] { return list([&] { return list([&] { return usize(); }); }); };
    TV_CHECK(record("struct COOFormat", "struct COOFormat with 3 elements",
                    {assign("non_zero_indices", c.non_zero_indices, indices),
                     assign("non_zero_values", c.non_zero_values,
                            [&] { return list([&] { return f64(); }); }),
                     assign("shape", c.shape, [&] { return list([&] { return usize(); }); })}));
    return c;
  }

  // Accepts either [v, dim, data] or an object with those keys in any order; unlike record, the
  // object form rejects unknown keys. The version must fit in u8 and equal 1, so 256 fails as out
  // of u8 range and 2 as an unknown version.
  Result<DenseArray> dense_array() {
    constexpr std::string_view kWhat = "ndarray representation";
    DenseArray array;
    auto version = [&]() -> Status {
      TV_TRY(std::uint64_t v, unsigned_int("u8", 255));
      if (v != 1) return error("unknown array version: " + uint_text(v));
      return Status();
    };
    auto dim = [&]() -> Status {
      TV_TRY(array.shape, list([&] { return usize(); }));
      return Status();
    };
    auto data = [&]() -> Status {
      TV_TRY(array.data, list([&] { return f64(); }));
      return Status();
    };
    skip_ws();
    if (peek() == '[') {
      TV_CHECK(record(kWhat, kWhat, {{"v", true, version}, {"dim", true, dim},
                                     {"data", true, data}}));
    } else if (peek() == '{') {
      ++pos_;
      bool has_v = false, has_dim = false, has_data = false;
      TV_CHECK(object_entries([&](std::string key) -> Status {
        if (key == "v") {
          has_v = true;
          return version();
        }
        if (key == "dim") {
          has_dim = true;
          return dim();
        }
        if (key == "data") {
          has_data = true;
          return data();
        }
        return error("unknown field `" + key + "`, expected one of `v`, `dim`, `data`");
      }));
      // These are checked in the order v, data, dim, which decides the message when several are
      // missing.
      if (!has_v) return error("missing field `v`");
      if (!has_data) return error("missing field `data`");
      if (!has_dim) return error("missing field `dim`");
    } else {
      return invalid_type(kWhat);
    }
    // The element count is the product of the shape, and 1 for an empty shape: [2,3] needs 6 data
    // values and [0,5] none. A product beyond uint64 sets the flag and fails like a size mismatch.
    std::uint64_t count = 1;
    bool overflow = false;
    for (std::uint64_t n : array.shape) {
      if (n != 0 && count > UINT64_MAX / n) overflow = true;
      count *= n;
    }
    if (overflow || count != array.data.size()) {
      return error("data and dimension must match in size");
    }
    return array;
  }

 private:
  static std::string unknown_variant(const std::string& tag) {
    return "unknown variant `" + tag + "`, expected `Sparse` or `Dense`";
  }

  // Optional in the object form; when given, a null or a number is read into the target.
  Field optional_field(std::string_view name, OptionalTime& target) {
    return {name, false, [this, &target]() -> Status {
              TV_TRY(target, optional_f64());
              return Status();
            }};
  }

  template <class T, class F>
  Field assign(std::string_view name, T& target, F read) {
    return {name, true, [&target, read]() -> Status {
              TV_TRY(target, read());
              return Status();
            }};
  }

  // Reads four hex digits of either case into a 16-bit code; a non-hex byte is reported on that
  // byte.
  Result<std::uint32_t> hex4() {
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return error("EOF while parsing a string");
      const char c = s_[pos_];
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (v < 0) return peek_error("invalid escape");
      ++pos_;
      code = code * 16 + static_cast<std::uint32_t>(v);
    }
    return code;
  }

  // Writes UTF-8 of 1 to 4 bytes chosen by code range; for example, 0xE9 becomes 0xC3 0xA9.
  static void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // A view, so the text must outlive the Reader.
  std::string_view s_;
  // Offset of the next unread byte.
  std::size_t pos_ = 0;
};

// Reads one value and then allows only whitespace to the end. The value is default-constructed
// first, so optional fields absent from an object keep their defaults.
template <class T>
Result<T> read_text(std::string_view text) {
  Reader reader(text);
  T value;
  TV_CHECK(reader.read(value));
  TV_CHECK(reader.finish());
  return value;
}

}  // namespace

// Each public reader parses the whole text as one record of its kind.
Result<Evaluation> evaluation_from_json(std::string_view text) { return read_text<Evaluation>(text); }
Result<Record> record_from_json(std::string_view text) { return read_text<Record>(text); }
Result<SolvingTime> solving_time_from_json(std::string_view text) {
  return read_text<SolvingTime>(text);
}
Result<SystemTime> system_time_from_json(std::string_view text) {
  return read_text<SystemTime>(text);
}
Result<MeasuringTime> measuring_time_from_json(std::string_view text) {
  return read_text<MeasuringTime>(text);
}

}  // namespace tarvolin::legacy
