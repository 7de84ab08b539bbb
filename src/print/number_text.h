// The one place that turns numbers into text.
#pragma once

#include <cstdint>
#include <string>

namespace tarvolin {

// Shortest round-trip digits, never in exponent form; integral values without
// a fraction ("2", "0.5", "0.0000001", "-0"), "NaN", "inf", "-inf".
std::string float_display_text(double value);
// Shortest round-trip digits with ".0" on integral values, exponent form from
// 1e16 and below 1e-4 ("1.0", "1e16", "1e-5"), "NaN", "inf", "-inf".
std::string float_debug_text(double value);
// The JSON text of a float: shortest round-trip digits, ".0" on integral
// values below 1e17, positional down to 1e-5, else exponent form ("1e16",
// "1e-6"); NaN and the infinities as "null".
std::string float_json_text(double value);
// The JSON number of an instance-data value: integral values within the signed
// 64-bit range as integers ("3", "0" for -0.0), others as float_json_text.
std::string float_json_int_text(double value);
std::string int_text(std::int64_t value);
std::string uint_text(std::uint64_t value);

}  // namespace tarvolin
