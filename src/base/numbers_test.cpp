// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// RoundHalfEven rounds to the nearest whole number, and an exact tie goes to the even neighbour:
// 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and -2.5 gives -2, while 2.51 is no tie and goes up to 3.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(0.5), 0.0);
  EXPECT_EQ(RoundHalfEven(1.5), 2.0);
  EXPECT_EQ(RoundHalfEven(2.5), 2.0);
  EXPECT_EQ(RoundHalfEven(-2.5), -2.0);
  EXPECT_EQ(RoundHalfEven(2.51), 3.0);
  EXPECT_EQ(RoundHalfEven(50000.0), 50000.0);
}

// One ParseDecimal case: `name` names the generated test through CaseName, `text` is the input,
// and `value` is the expected result, empty when the text must be refused.
struct DecimalCase {
  const char* name;
  const char* text;
  std::optional<double> value;
};

class ParseDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

// ParseDecimal takes a text only when all of it is one number. Blanks, commas, hex, words, nan and
// inf are refused, and so is an exponent with no digits. Underflow gives 0, while overflow of
// either sign gives no value.
TEST_P(ParseDecimalTest, ReadsWholeTextOrNothing) {
  const DecimalCase& c = GetParam();
  // The text streamed after the expectation names the failing input in the test output.
  EXPECT_EQ(ParseDecimal(c.text), c.value) << c.text;
}

// The long-exponent cases use the largest and smallest 64-bit signed exponents. Digits before the
// point and zeros after it shift the real exponent, so the parser must combine the two without
// wrapping. For example, 0.0001e(largest) still overflows and 12345e(smallest) still underflows to
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDecimalTest,
    ::testing::Values(
        DecimalCase{"integer", "7", 7.0}, DecimalCase{"fraction", "7.00", 7.0},
        DecimalCase{"signed", "-0.512", -0.512}, DecimalCase{"plus", "+3.5", 3.5},
        DecimalCase{"trailing_point", "5.", 5.0}, DecimalCase{"leading_point", ".25", 0.25},
        DecimalCase{"exponent", "1.5E-3", 0.0015}, DecimalCase{"lower_exponent", "2e+2", 200.0},
        DecimalCase{"underflow_is_zero", "1e-400", 0.0},
        DecimalCase{"overflow", "1e400", std::nullopt},
        DecimalCase{"long_overflow", "123456789e308", std::nullopt},
        DecimalCase{"largest_long_exponent", "1e9223372036854775807", std::nullopt},
        DecimalCase{"largest_long_exponent_negative", "-1e9223372036854775807", std::nullopt},
        DecimalCase{"smallest_long_exponent", "0.01e-9223372036854775808", 0.0},
        DecimalCase{"smallest_long_exponent_leading_digit", "1e-9223372036854775808", 0.0},
        DecimalCase{"leading_zeros_against_largest_exponent", "0.0001e9223372036854775807",
                    std::nullopt},
        DecimalCase{"digits_against_smallest_exponent", "12345e-9223372036854775808", 0.0},
        DecimalCase{"exponent_beyond_any_integer", "1e99999999999999999999999", std::nullopt},
        DecimalCase{"empty", "", std::nullopt}, DecimalCase{"point_only", ".", std::nullopt},
        DecimalCase{"sign_only", "-", std::nullopt},
        DecimalCase{"two_points", "1.2.3", std::nullopt}, DecimalCase{"comma", "7,5", std::nullopt},
        DecimalCase{"blank", " 7", std::nullopt}, DecimalCase{"bare_exponent", "1e", std::nullopt},
        DecimalCase{"hex", "0x1A", std::nullopt}, DecimalCase{"word", "NIST", std::nullopt},
        DecimalCase{"nan", "nan", std::nullopt}, DecimalCase{"infinity", "inf", std::nullopt}),
    testing::CaseName());

// `value` is a plain double because LeadingNumber always yields a number, never a refusal.
struct LeadingCase {
  const char* name;
  const char* text;
  double value;
};

class LeadingNumberTest : public ::testing::TestWithParam<LeadingCase> {};

// LeadingNumber reads the longest number at the start of the text after any blanks and ignores
// what follows. It gives 0 when no number is there, and an exponent marker with no digits ends the
// number ("3e" gives 3). Overflow gives infinity with the number's sign instead of failing.
TEST_P(LeadingNumberTest, ReadsTheLongestLeadingNumber) {
  const LeadingCase& c = GetParam();
  EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

// Some exponent cases end with ';' or a blank, which shows that text after the number is ignored
// even at the exponent limits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingNumberTest,
    ::testing::Values(LeadingCase{"digits_then_letters", "12abc", 12.0},
                      LeadingCase{"letters_only", "abc", 0.0}, LeadingCase{"empty", "", 0.0},
                      LeadingCase{"leading_blanks", "   10000", 10000.0},
                      LeadingCase{"fraction", "0.1", 0.1}, LeadingCase{"exponent", "1e-6", 1e-6},
                      LeadingCase{"exponent_without_digits", "3e", 3.0},
                      LeadingCase{"second_point_ends_it", "1.2.3", 1.2},
                      LeadingCase{"comma_ends_it", "7,5", 7.0}, LeadingCase{"negative", "-5", -5.0},
                      LeadingCase{"count_field", " 1", 1.0},
                      LeadingCase{"overflow", "1e999", std::numeric_limits<double>::infinity()},
                      LeadingCase{"largest_long_exponent", "1e9223372036854775807;",
                                  std::numeric_limits<double>::infinity()},
                      LeadingCase{"largest_long_exponent_negative", "-1e9223372036854775807",
                                  -std::numeric_limits<double>::infinity()},
                      LeadingCase{"smallest_long_exponent", "0.01e-9223372036854775808 ", 0.0}),
    testing::CaseName());

// ParseRegionalNumber reads a number whose decimal point is `separator` and allows blanks around
// it (" 7.0 "). It refuses the other separator, a thousands separator, a currency sign, an empty
// text and an overflow.
TEST(RegionalNumber, AcceptsExactlyWhatItReads) {
  struct Case {
    const char* text;
    const char* separator;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"0.58", ".", 0.58},         {" 7.0 ", ".", 7.0},
      {"-3", ".", -3.0},           {"1.5E2", ".", 150.0},
      {"0,58", ",", 0.58},         {"7.500", ",", std::nullopt},
      {"0,58", ".", std::nullopt}, {"1,000.5", ".", std::nullopt},
      {"abc", ".", std::nullopt},  {"", ".", std::nullopt},
      {"$5", ".", std::nullopt},   {"1e999", ".", std::nullopt},
  };
  // IsRegionalNumber must agree with ParseRegionalNumber on every case: it is true exactly when a
  // value is parsed.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRegionalNumber(c.text, c.separator), c.value)
        << "'" << c.text << "' with '" << c.separator << "'";
    EXPECT_EQ(IsRegionalNumber(c.text, c.separator), c.value.has_value()) << c.text;
  }
}

TEST(RegionalNumber, ReadsExponentsAtTheEndsOfTheIntegerRange) {
  EXPECT_EQ(ParseRegionalNumber("1e9223372036854775807", "."), std::nullopt);
  // With a comma separator and blanks on both sides, the smallest exponent still underflows to 0
  // rather than being refused.
  EXPECT_EQ(ParseRegionalNumber(" 0,01e-9223372036854775808 ", ","), 0.0);
}

// The sign of a number's decimal exponent depends on its digits as well as on
// the written exponent: a long run of zeros moves the first significant digit
// far to the right.
TEST(ParseDecimal, WeighsLongRunsOfZerosAgainstTheExponent) {
  // After "0." these 100001 zeros put the first significant digit at place 100002, so it is worth
  // 10^-100002 before the written exponent applies.
  const std::string zeros(100001, '0');
  // Worked: 100500 - 100002 = 498, and 1e498 lies beyond the double range, so there is no value.
  EXPECT_EQ(ParseDecimal("0." + zeros + "1e100500"), std::nullopt) << "1e498";
  EXPECT_EQ(ParseDecimal("0." + zeros + "1e99999999999999999999999"), std::nullopt);
  // 100011 - 100002 = 9, which gives exactly 1e9.
  EXPECT_EQ(ParseDecimal("0." + zeros + "1e100011"), 1e9);
  // "1" followed by 100001 zeros is 1e100001, and 100001 - 100300 = -299 leaves a normal double.
  EXPECT_EQ(ParseDecimal("1" + zeros + "e-100300"), 1e-299);
  // 100001 - 100400 = -399, below the smallest double, so the value underflows to 0.
  EXPECT_EQ(ParseDecimal("1" + zeros + "e-100400"), 0.0) << "1e-399";
  EXPECT_EQ(ParseDecimal("1" + zeros + "e-99999999999999999999999"), 0.0);
}

// As the cases show, '0' in a pattern is a digit that is always written and '#' one written only
// when needed. So with "###0.0##", 3.0 gives "3.0" and 0.58123 rounds to "0.581".
TEST(FormatNumber, Patterns) {
  struct Case {
    double value;
    const char* pattern;
    const char* text;
  };
  // -0.0001 rounds to zero and is written without a sign. "0.0000E+00" keeps four decimals and a
  // signed exponent of at least two digits (1e-123 gives "E-123"). "##00.00" pads the whole part
  // to two digits, even after a minus sign.
  const Case cases[] = {
      {7.12345, "###0.0##", "7.123"},
      {3.0, "###0.0##", "3.0"},
      {0.58, "###0.0##", "0.58"},
      {0.58123, "###0.0##", "0.581"},
      {0.3, "#0.0##", "0.3"},
      {3.0, "#0.0##", "3.0"},
      {-1.2346, "###0.0##", "-1.235"},
      {12345.6, "###0.0##", "12345.6"},
      {-0.0001, "###0.0##", "0.0"},
      {0.0123, "0.0000E+00", "1.2300E-02"},
      {0.024987, "0.0000E+00", "2.4987E-02"},
      {0.0, "0.0000E+00", "0.0000E+00"},
      {12345.0, "0.0000E+00", "1.2345E+04"},
      {1e-123, "0.0000E+00", "1.0000E-123"},
      {7.0, "##00.00", "07.00"},
      {10.456, "##00.00", "10.46"},
      {123.4, "##00.00", "123.40"},
      {-1.2, "##00.00", "-01.20"},
      {35.1234, "##00.00", "35.12"},
      {0.0, "##00.00", "00.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber(c.value, c.pattern, "."), c.text) << c.value << " " << c.pattern;
  }
}

// The separator replaces the point in plain, exponent and padded patterns alike. NaN and
// infinities are written as names and ignore the pattern.
TEST(FormatNumber, UsesTheRegionalSeparatorAndNamesNonFiniteValues) {
  EXPECT_EQ(FormatNumber(7.12345, "###0.0##", ","), "7,123");
  EXPECT_EQ(FormatNumber(0.0123, "0.0000E+00", ","), "1,2300E-02");
  EXPECT_EQ(FormatNumber(-1.2, "##00.00", ","), "-01,20");
  EXPECT_EQ(FormatNumber(std::nan(""), "###0.0##", "."), "NaN");
  EXPECT_EQ(FormatNumber(-std::numeric_limits<double>::infinity(), "0.0000E+00", "."), "-Infinity");
}

// DecimalText15 writes 15 significant digits with trailing zeros dropped, so values that agree to
// that precision give one text, and -0 is written like 0.
TEST(DecimalText15, EqualValuesGiveEqualTexts) {
  EXPECT_EQ(DecimalText15(4.0), DecimalText15(4.00));
  EXPECT_EQ(DecimalText15(4.0), "4");
  EXPECT_EQ(DecimalText15(-0.0), DecimalText15(0.0));
  EXPECT_EQ(DecimalText15(0.1 + 0.2), "0.3");  // 15 digits hide the binary noise
  EXPECT_NE(DecimalText15(7.01), DecimalText15(7.001));
  // This value has 18 digits, so the text takes exponent form and its 15th digit is rounded.
  EXPECT_EQ(DecimalText15(123456789012345678.0), "1.23456789012346e+17");
}

}  // namespace
}  // namespace kalvory
