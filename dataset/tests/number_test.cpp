/*
 * Checks the text-to-number parsers: parse_float, parse_unsigned and parse_int32 return a variant
 * holding either the value or a NumberError. float_error_text and integer_error_text give each
 * error kind a message, and the same kind reads differently for floats and integers. A
 * parameterised table runs parse_float over accepted and refused tokens. One plain test covers the
 * integer range limits, sign handling and all message texts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dataset/src/text/number.h"

namespace tarvolin::dataset {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// One token for parse_float; value is only compared when ok is true, so refused cases put 0 there.
struct FloatCase {
  const char* token;
  double value;  // NaN: a NaN result
  bool ok;
};

class FloatTokens : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatTokens, Parse) {
  Parsed<double> parsed = parse_float(GetParam().token);
  // The variant must hold a double exactly when the case expects success, and the token is printed
  // when it does not, so a failing row is easy to find.
  ASSERT_EQ(std::holds_alternative<double>(parsed), GetParam().ok) << GetParam().token;
  if (!GetParam().ok) return;
  double value = std::get<double>(parsed);
  if (std::isnan(GetParam().value)) {
    EXPECT_TRUE(std::isnan(value));
  } else {
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so signbit is compared as well; that is what
    // separates "-0.0001e-400" (underflow to -0.0) from "1e-400" (+0.0).
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value));
  }
}

// Accepted: a trailing or leading dot next to digits, a signed exponent, inf, Infinity and NaN in
// any case, and out-of-range values that overflow to a signed infinity or underflow to a signed
// zero, including 1.79769313486232E+308, which is just above the largest double. Refused: a lone
// dot, an exponent without digits or without a mantissa, a NaN payload, hex, a comma, a 'd'
// exponent, two signs, the cut-off "infinit" and a leading space.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatTokens,
    ::testing::Values(FloatCase{"1", 1, true}, FloatCase{"1.", 1, true},
                      FloatCase{".5", 0.5, true}, FloatCase{"-1.5e+2", -150, true},
                      FloatCase{"+2E-1", 0.2, true}, FloatCase{"inf", kInf, true},
                      FloatCase{"-Infinity", -kInf, true}, FloatCase{"NaN", std::nan(""), true},
                      FloatCase{"1e400", kInf, true}, FloatCase{"-1e400", -kInf, true},
                      FloatCase{"1e-400", 0.0, true}, FloatCase{"-0.0001e-400", -0.0, true},
                      FloatCase{"1.79769313486232E+308", kInf, true},
                      FloatCase{".", 0, false}, FloatCase{"1e", 0, false},
                      FloatCase{"e5", 0, false}, FloatCase{"nan(1)", 0, false},
                      FloatCase{"0x10", 0, false}, FloatCase{"1,5", 0, false},
                      FloatCase{"1d5", 0, false}, FloatCase{"+-1", 0, false},
                      FloatCase{"infinit", 0, false}, FloatCase{" 1", 0, false}));

TEST(NumberTokens, ErrorKindsAndTexts) {
  // An empty token gives Empty rather than InvalidDigit, for the float parser as for the integer
  // ones.
  EXPECT_EQ(std::get<NumberError>(parse_float("")), NumberError::Empty);
  EXPECT_STREQ(float_error_text(NumberError::Empty), "cannot parse float from empty string");
  EXPECT_STREQ(float_error_text(NumberError::InvalidDigit), "invalid float literal");
  // parse_unsigned takes a leading '+' and the full 64-bit range; 2^64 is TooLarge, while a lone
  // '+' and any '-' sign are InvalidDigit.
  EXPECT_EQ(std::get<std::uint64_t>(parse_unsigned("+18446744073709551615")),
            18446744073709551615u);
  EXPECT_EQ(std::get<NumberError>(parse_unsigned("18446744073709551616")), NumberError::TooLarge);
  EXPECT_EQ(std::get<NumberError>(parse_unsigned("+")), NumberError::InvalidDigit);
  EXPECT_EQ(std::get<NumberError>(parse_unsigned("-1")), NumberError::InvalidDigit);
  EXPECT_EQ(std::get<NumberError>(parse_unsigned("")), NumberError::Empty);
  // parse_int32 accepts its exact lower limit; one past either end is TooSmall or TooLarge, and a
  // lone '-' is InvalidDigit rather than Empty.
  EXPECT_EQ(std::get<std::int32_t>(parse_int32("-2147483648")), -2147483648);
  EXPECT_EQ(std::get<NumberError>(parse_int32("-2147483649")), NumberError::TooSmall);
  EXPECT_EQ(std::get<NumberError>(parse_int32("2147483648")), NumberError::TooLarge);
  EXPECT_EQ(std::get<NumberError>(parse_int32("-")), NumberError::InvalidDigit);
  EXPECT_STREQ(integer_error_text(NumberError::Empty), "cannot parse integer from empty string");
  EXPECT_STREQ(integer_error_text(NumberError::InvalidDigit), "invalid digit found in string");
  EXPECT_STREQ(integer_error_text(NumberError::TooLarge), "number too large to fit in target type");
  EXPECT_STREQ(integer_error_text(NumberError::TooSmall), "number too small to fit in target type");
}

}  // namespace
}  // namespace tarvolin::dataset
