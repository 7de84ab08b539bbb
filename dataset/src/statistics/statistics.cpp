/*
 * Turns an embedded JSON statistics text into a StatTable with a small hand-written reader.
 * parse_statistics builds a temporary StatReader over the text and a six-name field array. table()
 * reads the outer object and hands each member's value to record(), which reads an inner object,
 * matches each key against the array, and stores the count at that key's index of Stat::counts.
 * The reader's only state is the cursor pos_, which object, string, count and expect advance in
 * turn; every error message is built from where the cursor stands when the failure is found.
 */
#include "dataset/src/statistics/statistics.h"

#include <cstddef>

#include "dataset/src/statistics/statistics_texts.h"
#include "dataset/src/text/number.h"

namespace tarvolin::dataset {

// Position k of each array names the field stored in counts[k] of a Stat, so both collections fill
// the same six slots in the same order although their first two names differ.
const std::array<const char*, 6> kMiplibStatFields = {"variable", "constraint", "binary",
                                                      "integer",  "continuous", "non_zero"};
const std::array<const char*, 6> kQplibStatFields = {"variables", "constraints", "binary",
                                                     "integer",   "continuous",  "non_zero"};

std::string_view miplib_statistics_text() { return kMiplibStatisticsJson; }
std::string_view qplib_statistics_text() { return kQplibStatisticsJson; }

namespace {

// Just the JSON this table needs: objects, plain strings, unsigned integers.
class StatReader {
 public:
  StatReader(std::string_view text, const std::array<const char*, 6>& fields)
      : s_(text), fields_(fields) {}

  // Reads the outer object, one record per member, and then allows only whitespace: `{} x` fails
  // with "trailing characters" at the `x`.
  Result<StatTable> table() {
    StatTable table;
    TV_CHECK(object([&](std::string name) -> Status {
      TV_TRY(Stat stat, record());
      table.set(name, stat);
      return Status();
    }));
    skip_ws();
    if (pos_ < s_.size()) return error("trailing characters");
    return table;
  }

 private:
  Result<Stat> record() {
    Stat stat;
    // seen[k] marks field k as read, so a repeated key fails at once and an absent one fails after
    // the closing brace, at the position just past it.
    std::array<bool, 6> seen{};
    TV_CHECK(object([&](std::string key) -> Status {
      std::size_t field = 0;
      while (field < fields_.size() && key != fields_[field]) ++field;
      // The linear search leaves field equal to fields_.size() when the key is none of the six
      // names.
      if (field == fields_.size()) return error("unknown field `" + key + "`");
      if (seen[field]) return error("duplicate field `" + key + "`");
      seen[field] = true;
      TV_TRY(stat.counts[field], count());
      return Status();
    }));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (!seen[i]) return error(std::string("missing field `") + fields_[i] + "`");
    }
    return stat;
  }

  // Calls `member(key)` with the position at the member's value.
  template <class F>
  Status object(F member) {
    TV_CHECK(expect('{'));
    skip_ws();
    // An empty object ends here; otherwise `{}` would reach string() and fail on a missing quote.
    if (peek() == '}') {
      ++pos_;
      return Status();
    }
    for (;;) {
      TV_TRY(std::string key, string());
      TV_CHECK(expect(':'));
      skip_ws();
      TV_CHECK(member(std::move(key)));
      skip_ws();
      if (peek() == '}') {
        ++pos_;
        return Status();
      }
      // A trailing comma, as in `{"a":1,}`, goes round the loop again and fails inside string() on
      // the `}`.
      TV_CHECK(expect(','));
    }
  }

  Result<std::string> string() {
    TV_CHECK(expect('"'));
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      // Escapes and control characters are refused rather than decoded, so a name is taken byte
      // for byte from the text.
      if (s_[pos_] == '\\' || static_cast<unsigned char>(s_[pos_]) < 0x20) {
        return error("unexpected character in a name");
      }
      ++pos_;
    }
    if (pos_ == s_.size()) return error("EOF while parsing a string");
    // The post-increment steps past the closing quote: for `"ab"` start is 1 and pos_ is 3, giving
    // `ab` and leaving pos_ at 4.
    return std::string(s_.substr(start, pos_++ - start));
  }

  Result<std::uint64_t> count() {
    const std::size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
    const std::string_view digits = s_.substr(start, pos_ - start);
    // Only plain digits are scanned, so a sign or point leaves digits empty; `0` passes but `07`
    // does not. parse_unsigned can then fail only when the value exceeds 2^64 - 1, with the
    // TooLarge text.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
      return error("expected a non-negative integer");
    }
    Parsed<std::uint64_t> parsed = parse_unsigned(digits);
    if (auto* n = std::get_if<std::uint64_t>(&parsed)) return *n;
    return error(integer_error_text(std::get<NumberError>(parsed)));
  }

  Status expect(char c) {
    skip_ws();
    if (peek() != c) {
      // At the end of the text peek() is -1, so the message reports EOF instead of naming the
      // expected character.
      return error(pos_ < s_.size() ? std::string("expected `") + c + "`" : "EOF while parsing");
    }
    ++pos_;
    return Status();
  }
  void skip_ws() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
      ++pos_;
    }
  }
  int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }

  Error error(std::string message) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return Error::value(std::move(message) + " at line " + std::to_string(line) + " column " +
                        std::to_string(column));
  }

  std::string_view s_;
  // Held by reference, so the array must outlive the reader; parse_statistics uses the reader only
  // within its own call.
  const std::array<const char*, 6>& fields_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<StatTable> parse_statistics(std::string_view text,
                                   const std::array<const char*, 6>& fields) {
  return StatReader(text, fields).table();
}

}  // namespace tarvolin::dataset
