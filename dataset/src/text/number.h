// Number tokens of the benchmark files. Each parser takes the whole token and
// accepts nothing around it (no blanks, no hexadecimal, no digit separators).
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

namespace tarvolin::dataset {

enum class NumberError : std::uint8_t {
  Empty,         // the token is empty
  InvalidDigit,  // a character that does not belong there
  TooLarge,      // beyond the target type's maximum
  TooSmall,      // below the target type's minimum
};

// "cannot parse integer from empty string", "invalid digit found in string",
// "number too large to fit in target type", "number too small to fit in
// target type".
const char* integer_error_text(NumberError error);
// "cannot parse float from empty string" for an empty token, else "invalid
// float literal".
const char* float_error_text(NumberError error);

template <class T>
using Parsed = std::variant<T, NumberError>;

// An optional sign, then digits with an optional point (at least one digit),
// then an optional exponent (e or E, optional sign, digits); or inf, infinity
// or nan in any letter case with an optional sign. The nearest double; a value
// beyond the double range is infinity of its sign, one below it zero.
Parsed<double> parse_float(std::string_view token);
// An optional "+", then digits; below 2^64.
Parsed<std::uint64_t> parse_unsigned(std::string_view token);
// An optional sign, then digits; within the 32-bit range.
Parsed<std::int32_t> parse_int32(std::string_view token);

}  // namespace tarvolin::dataset
