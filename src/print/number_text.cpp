/*
 * Turns numbers into text: shortest_digits splits std::to_chars' shortest round-trip scientific
 * form into a digit string and the decimal exponent of its first digit, positional lays those
 * digits out without an exponent, and the three float forms differ only in where they switch to
 * exponent form, whether integral values gain ".0" and how they spell NaN and the infinities. Each
 * form handles NaN, infinity, sign and zero first, because shortest_digits is given only finite
 * non-zero magnitudes.
 */
#include "print/number_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace tarvolin {
namespace {

// Shortest round-trip digits of a finite, non-zero magnitude and the decimal
// exponent of its first digit: value = d.ddd x 10^exponent.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits shortest_digits(double magnitude) {
  char buf[64];
  // Scientific with no precision gives the shortest digits that read back to the same double, e.g.
  // 1234.5 gives "1.2345e+03", from which digits "12345" and exponent 3 are taken.
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  std::string text(buf, res.ptr);
  Digits out;
  std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') out.digits.push_back(text[i]);
  }
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  // stoi accepts the explicit sign of the exponent, so "+03" gives 3 and "-05" gives -5.
  out.exponent = std::stoi(text.substr(e + 1));
  return out;
}

// Positional layout; `integral` tells whether no fractional digit remains.
std::string positional(const Digits& d, bool& integral) {
  const int n = static_cast<int>(d.digits.size());
  const int e = d.exponent;
  std::string out;
  if (e >= 0) {
    // With digits "15": exponent 3 gives "1500" (integral), exponent 0 gives "1.5", and exponent
    // -3 takes the else branch below and gives "0.0015".
    if (n <= e + 1) {
      out = d.digits + std::string(static_cast<std::size_t>(e + 1 - n), '0');
      integral = true;
    } else {
      out = d.digits.substr(0, static_cast<std::size_t>(e + 1)) + "." +
            d.digits.substr(static_cast<std::size_t>(e + 1));
      integral = false;
    }
  } else {
    out = "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + d.digits;
    integral = false;
  }
  return out;
}

const char* special_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return nullptr;
}

}  // namespace

std::string float_display_text(double value) {
  if (const char* s = special_text(value)) return s;
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0) return sign + "0";
  bool integral = false;
  return sign + positional(shortest_digits(std::fabs(value)), integral);
}

std::string float_debug_text(double value) {
  if (const char* s = special_text(value)) return s;
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0) return sign + "0.0";
  const double magnitude = std::fabs(value);
  const Digits d = shortest_digits(magnitude);
  // Exponent form from 1e16 up and below 1e-4: 1e16 gives "1e16", 2.5e-5 gives "2.5e-5", while
  // 123.0 gives "123.0".
  if (magnitude >= 1e16 || magnitude < 1e-4) {
    std::string mantissa = d.digits.substr(0, 1);
    if (d.digits.size() > 1) mantissa += "." + d.digits.substr(1);
    return sign + mantissa + "e" + std::to_string(d.exponent);
  }
  bool integral = false;
  std::string text = positional(d, integral);
  if (integral) text += ".0";
  return sign + text;
}

std::string float_json_text(double value) {
  if (std::isnan(value) || std::isinf(value)) return "null";
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0) return sign + "0.0";
  const Digits d = shortest_digits(std::fabs(value));
  const int n = static_cast<int>(d.digits.size());
  // kk counts the digits before the point: 1e16 has kk 17 and takes exponent form "1e16", 1e15
  // gives "1000000000000000.0", 1e-5 has kk -4 and gives "0.00001", 1e-6 has kk -5 and gives
  // "1e-6".
  const int kk = d.exponent + 1;  // value = 0.digits x 10^kk
  if (kk >= -4 && kk <= 16) {
    bool integral = false;
    std::string text = positional(d, integral);
    if (integral) text += ".0";
    return sign + text;
  }
  std::string mantissa = d.digits.substr(0, 1);
  if (n > 1) mantissa += "." + d.digits.substr(1);
  return sign + mantissa + "e" + std::to_string(kk - 1);
}

std::string float_json_int_text(double value) {
  constexpr double kTwo63 = 9223372036854775808.0;
  // kTwo63 is 2^63 exactly; the upper bound excludes it because it does not fit in int64. NaN
  // fails the equality and goes to float_json_text, which gives "null"; -0.0 passes and converts
  // to 0, giving "0".
  if (value == std::trunc(value) && value >= -kTwo63 && value < kTwo63) {
    return int_text(static_cast<std::int64_t>(value));
  }
  return float_json_text(value);
}

std::string int_text(std::int64_t value) { return std::to_string(value); }
std::string uint_text(std::uint64_t value) { return std::to_string(value); }

}  // namespace tarvolin
