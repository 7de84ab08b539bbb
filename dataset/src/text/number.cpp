/*
 * Parses whole number tokens into a double, a 64-bit unsigned or a 32-bit signed value, returning
 * either the value or a NumberError, and maps those errors to fixed message texts. parse_float
 * checks the decimal grammar by hand and then lets std::from_chars compute the nearest double; the
 * exponent of the first significant digit, gathered during the scan, is used only to choose
 * infinity or zero when from_chars reports the value out of range. The integer parsers build the
 * value digit by digit and check the range at each step. No state is shared between calls.
 */
#include "dataset/src/text/number.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace tarvolin::dataset {

const char* integer_error_text(NumberError error) {
  switch (error) {
    case NumberError::Empty: return "cannot parse integer from empty string";
    case NumberError::InvalidDigit: return "invalid digit found in string";
    case NumberError::TooLarge: return "number too large to fit in target type";
    case NumberError::TooSmall: return "number too small to fit in target type";
  }
  // Reached only for a value outside the four enumerators, since each case returns.
  return "invalid digit found in string";
}

const char* float_error_text(NumberError error) {
  // Every error other than Empty gets the same text; parse_float itself returns only Empty and
  // InvalidDigit.
  return error == NumberError::Empty ? "cannot parse float from empty string"
                                     : "invalid float literal";
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Lowers only ASCII capitals of `text`, so `lower_word` must already be lowercase for a match.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[k]) return false;
  }
  return true;
}

}  // namespace

Parsed<double> parse_float(std::string_view token) {
  if (token.empty()) return NumberError::Empty;
  bool negative = false;
  std::string_view body = token;
  if (body[0] == '+' || body[0] == '-') {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // The words are matched after the sign is removed, so `-INF` gives negative infinity and `+nan`
  // a NaN.
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  if (equals_ignoring_case(body, "nan"))
    return negative ? -std::numeric_limits<double>::quiet_NaN()
                    : std::numeric_limits<double>::quiet_NaN();
  // Check the decimal form by hand; from_chars would also take "nan(...)".
  std::size_t k = 0;
  std::size_t digits = 0;
  // Decimal exponent of the first non-zero digit, to tell overflow from
  // underflow when from_chars reports the value out of range.
  std::int64_t leading_exponent = 0;
  bool seen_nonzero = false;
  std::int64_t integer_digits = 0;
  while (k < body.size() && is_digit(body[k])) {
    // integer_digits counts only from the first non-zero digit, so `0012` gives 2 and `000` gives
    // 0.
    if (body[k] != '0' && !seen_nonzero) seen_nonzero = true;
    if (seen_nonzero) ++integer_digits;
    ++k;
    ++digits;
  }
  std::int64_t zeros_after_point = 0;
  if (k < body.size() && body[k] == '.') {
    ++k;
    while (k < body.size() && is_digit(body[k])) {
      // Zeros after the point are counted only until the first non-zero digit: `0.004` gives 2.
      if (!seen_nonzero) {
        if (body[k] != '0') seen_nonzero = true;
        else ++zeros_after_point;
      }
      ++k;
      ++digits;
    }
  }
  // A lone point or a bare sign has no digit and is refused here.
  if (digits == 0) return NumberError::InvalidDigit;
  std::int64_t exponent = 0;
  if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
    ++k;
    bool exp_negative = false;
    if (k < body.size() && (body[k] == '+' || body[k] == '-')) {
      exp_negative = body[k] == '-';
      ++k;
    }
    std::size_t exp_digits = 0;
    while (k < body.size() && is_digit(body[k])) {
      // Saturate: only the sign of a huge exponent matters.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[k] - '0');
      ++k;
      ++exp_digits;
    }
    // An `e` with no digits after it, as in `1e` or `1e+`, is invalid.
    if (exp_digits == 0) return NumberError::InvalidDigit;
    if (exp_negative) exponent = -exponent;
  }
  // Anything left over, such as a second point or trailing letters, is refused.
  if (k != body.size()) return NumberError::InvalidDigit;
  // For example, `12e400` gives 2 + 400 = 402, so an out-of-range result becomes infinity;
  // `0.001e-400` gives -2 - 400 = -402, so it becomes zero.
  leading_exponent = (integer_digits > 0 ? integer_digits : -zeros_after_point) + exponent;

  double value = 0.0;
  // body no longer has its sign, which is applied at the end, so one path serves both signs.
  auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    value = leading_exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != body.data() + body.size()) {
    return NumberError::InvalidDigit;
  }
  return negative ? -value : value;
}

Parsed<std::uint64_t> parse_unsigned(std::string_view token) {
  if (token.empty()) return NumberError::Empty;
  // Only `+` is taken as a sign; a lone `+` has no digits and is refused on the next line.
  std::size_t k = token[0] == '+' ? 1 : 0;
  if (k == token.size()) return NumberError::InvalidDigit;
  std::uint64_t value = 0;
  for (; k < token.size(); ++k) {
    if (!is_digit(token[k])) return NumberError::InvalidDigit;
    std::uint64_t digit = static_cast<std::uint64_t>(token[k] - '0');
    // Checked before multiplying: with value 1844674407370955161, digit 5 still fits and gives
    // 2^64 - 1, but for digit 6 the value exceeds (max - 6) / 10 and TooLarge is returned.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return NumberError::TooLarge;
    value = value * 10 + digit;
  }
  return value;
}

Parsed<std::int32_t> parse_int32(std::string_view token) {
  if (token.empty()) return NumberError::Empty;
  bool negative = token[0] == '-';
  std::size_t k = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (k == token.size()) return NumberError::InvalidDigit;
  // Accumulate towards the sign so that -2147483648 fits.
  std::int64_t value = 0;
  for (; k < token.size(); ++k) {
    if (!is_digit(token[k])) return NumberError::InvalidDigit;
    // The range is checked after each digit, so value stays near 2.2e10 at most and the int64
    // never overflows.
    value = value * 10 + (token[k] - '0');
    if (!negative && value > std::numeric_limits<std::int32_t>::max()) return NumberError::TooLarge;
    // -2147483648 gives value 2147483648, whose negation equals the minimum and passes; the same
    // digits without a sign fail the line above.
    if (negative && -value < std::numeric_limits<std::int32_t>::min()) return NumberError::TooSmall;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace tarvolin::dataset
