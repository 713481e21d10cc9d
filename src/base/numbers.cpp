// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/numbers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <system_error>

#include "base/text.h"

namespace kalvory {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SkipDigits(std::string_view text, size_t at) {
  while (at < text.size() && IsDigit(text[at])) ++at;
  return at;
}

// Length of the longest prefix of text that is a decimal number with the given
// separator, or 0 when it does not start with one. The exponent counts only
// when digits follow it.
size_t ScanDecimal(std::string_view text, std::string_view separator) {
  // Worked: "1.5e" takes digit 1, the separator and digit 5, then drops the "e" with no digits
  // after it, giving 3; "5." gives 2, ".5" gives 2, "." alone and "-" give 0.
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t integerStart = at;
  at = SkipDigits(text, at);
  size_t mantissaDigits = at - integerStart;
  // The separator is taken only when a digit stands on at least one side of it.
  if (text.substr(at).starts_with(separator)) {
    const size_t fractionStart = at + separator.size();
    const size_t fractionEnd = SkipDigits(text, fractionStart);
    if (mantissaDigits > 0 || fractionEnd > fractionStart) {
      mantissaDigits += fractionEnd - fractionStart;
      at = fractionEnd;
    }
  }
  if (mantissaDigits == 0) return 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    size_t exponentAt = at + 1;
    if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-')) {
      ++exponentAt;
    }
    const size_t exponentEnd = SkipDigits(text, exponentAt);
    if (exponentEnd > exponentAt) at = exponentEnd;
  }
  return at;
}

struct Conversion {
  double value = 0.0;
  bool overflow = false;
};

// Converts a text that ScanDecimal accepted whole (with "." as separator).
Conversion ConvertDecimal(std::string_view number) {
  // std::from_chars accepts no leading '+', so both signs are stripped here and the sign is
  // applied again at the end.
  const bool negative = number.front() == '-';
  if (number.front() == '+' || number.front() == '-') number.remove_prefix(1);
  double magnitude = 0.0;
  const auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), magnitude);
  if (error == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the decimal exponent of the first
    // significant digit: the written exponent plus the digit position. The
    // written exponent is clamped first to a bound beyond the double range
    // (about 1e-324 to 1e308) by more than any digit position the text can
    // hold, so that the sum cannot overflow and still has the right sign.
    const long bound = static_cast<long>(number.size()) + 1000;
    long exponent = 0;
    const size_t e = number.find_first_of("eE");
    if (e != std::string_view::npos) {
      const char* first = number.data() + e + 1 + (number[e + 1] == '+');
      if (std::from_chars(first, number.data() + number.size(), exponent).ec != std::errc()) {
        // An exponent too long for a long is taken as lying beyond the bound on the side of its
        // sign.
        exponent = *first == '-' ? -bound : bound;
      }
      exponent = std::clamp(exponent, -bound, bound);
    }
    const std::string_view mantissa = number.substr(0, e);
    const size_t point = mantissa.find('.');
    const size_t integerDigits = point == std::string_view::npos ? mantissa.size() : point;
    const size_t firstSignificant = mantissa.find_first_of("123456789");
    const long position = firstSignificant < integerDigits
                              ? static_cast<long>(integerDigits - firstSignificant)
                              : -static_cast<long>(firstSignificant - integerDigits - 1);
    // Worked: "1.5e400" has one integer digit, so position 1, and 400 + 1 > 0 is overflow;
    // "0.001e-400" has its first significant digit third after the point, position -2, and -402 is
    // underflow.
    if (exponent + position > 0) return {0.0, true};
    // Underflow becomes zero, which still takes the text's sign below: "-1e-400" gives -0.0.
    magnitude = 0.0;
  }
  return {negative ? -magnitude : magnitude, false};
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Infinity" : "Infinity";
}

struct Pattern {
  int minIntegerDigits = 0;
  int minDecimals = 0;
  int maxDecimals = 0;
  bool scientific = false;
  int minExponentDigits = 0;
};

// Only '0' and '#' are counted, and '#' before the point not at all, since integer digits have no
// upper bound. "###0.0##" gives one integer digit, decimals 1 to 3; "0.0000E+00" gives four
// decimals and two exponent digits.
Pattern ParsePattern(std::string_view text) {
  Pattern pattern;
  const size_t e = text.find('E');
  const std::string_view mantissa = text.substr(0, e);
  if (e != std::string_view::npos) {
    pattern.scientific = true;
    for (char c : text.substr(e + 1)) pattern.minExponentDigits += c == '0';
  }
  const size_t point = mantissa.find('.');
  for (char c : mantissa.substr(0, point)) pattern.minIntegerDigits += c == '0';
  if (point != std::string_view::npos) {
    for (char c : mantissa.substr(point + 1)) {
      pattern.minDecimals += c == '0';
      pattern.maxDecimals += c == '0' || c == '#';
    }
  }
  return pattern;
}

// The value with the pattern's decimals in the given format, as std::to_chars
// writes it into the buffer.
std::string_view DigitsOf(double value, const Pattern& pattern, std::chars_format format,
                          std::span<char> buffer) {
  // Rounding to maxDecimals happens here, from the exact binary value; trimming to minDecimals
  // comes later.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format,
                                    pattern.maxDecimals);
  if (result.ec != std::errc()) throw std::logic_error("number too long to format");
  return {buffer.data(), static_cast<size_t>(result.ptr - buffer.data())};
}

std::string FormatFixed(double value, const Pattern& pattern, std::string_view separator) {
  std::array<char, 400> buffer{};
  std::string_view digits = DigitsOf(value, pattern, std::chars_format::fixed, buffer);
  bool negative = digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  const size_t point = digits.find('.');
  std::string_view integer = digits.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
  // Worked with "#0.0##": 2.5 is written "2.500" and trimmed to "2.5"; -0.0004 is written "-0.000"
  // and trimmed to "0".
  while (fraction.size() > static_cast<size_t>(pattern.minDecimals) && fraction.back() == '0') {
    fraction.remove_suffix(1);
  }
  // The integer "0" is dropped so that padding alone decides whether a zero is shown: with
  // "##00.00" 7.5 becomes "07.50", and -0.0004 under "#0.0##" ends as "0.0", its sign cleared
  // below.
  if (integer == "0") integer = {};
  if (integer.empty() && fraction.find_first_not_of('0') == std::string_view::npos) {
    negative = false;
  }
  std::string text;
  if (negative) text += '-';
  for (int pad = static_cast<int>(integer.size()); pad < pattern.minIntegerDigits; ++pad) {
    text += '0';
  }
  text += integer;
  if (!fraction.empty()) {
    text += separator;
    text += fraction;
  }
  return text;
}

std::string FormatScientific(double value, const Pattern& pattern, std::string_view separator) {
  std::array<char, 64> buffer{};
  const std::string_view digits = DigitsOf(value, pattern, std::chars_format::scientific, buffer);
  const size_t e = digits.find('e');
  std::string mantissa(digits.substr(0, e));
  if (const size_t point = mantissa.find('.'); point != std::string::npos) {
    mantissa.replace(point, 1, separator);
  }
  // std::to_chars always writes the exponent's sign and at least two digits; leading zeros go only
  // down to minExponentDigits, so 12345.678 with "0.0000E+00" gives "1.2346E+04".
  std::string_view exponent = digits.substr(e + 1);
  const char sign = exponent.front();
  exponent.remove_prefix(1);
  while (exponent.size() > static_cast<size_t>(pattern.minExponentDigits) &&
         exponent.front() == '0') {
    exponent.remove_prefix(1);
  }
  return mantissa + 'E' + sign + std::string(exponent);
}

}  // namespace

double RoundHalfEven(double value) {
  // std::nearbyint follows the current floating-point rounding mode, so halves go to the even
  // neighbour only while the default mode is in force.
  return std::nearbyint(value);
}

std::optional<double> ParseDecimal(std::string_view text) {
  // The scan must cover the whole text, so a trailing blank or letter refuses it.
  if (text.empty() || ScanDecimal(text, ".") != text.size()) return std::nullopt;
  const Conversion conversion = ConvertDecimal(text);
  if (conversion.overflow) return std::nullopt;
  return conversion.value;
}

double LeadingNumber(std::string_view text) {
  // Only spaces are skipped, not tabs.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0.0;
  text.remove_prefix(first);
  const size_t length = ScanDecimal(text, ".");
  if (length == 0) return 0.0;
  const Conversion conversion = ConvertDecimal(text.substr(0, length));
  // Only overflow becomes an infinity; underflow has already become a zero.
  if (conversion.overflow) {
    return text.front() == '-' ? -std::numeric_limits<double>::infinity()
                               : std::numeric_limits<double>::infinity();
  }
  return conversion.value;
}

std::optional<double> ParseRegionalNumber(std::string_view text,
                                          std::string_view decimalSeparator) {
  text = TrimSpaces(text);
  // With "," as separator, "3.5" scans only to its first character and is refused.
  if (text.empty() || decimalSeparator.empty() ||
      ScanDecimal(text, decimalSeparator) != text.size()) {
    return std::nullopt;
  }
  std::string plain(text);
  // The scan allowed at most one separator; replacing it with "." lets ParseDecimal convert and
  // range-check the text, so "3,5" gives 3.5.
  if (const size_t at = plain.find(decimalSeparator); at != std::string::npos) {
    plain.replace(at, decimalSeparator.size(), ".");
  }
  return ParseDecimal(plain);
}

std::string FormatNumber(double value, std::string_view pattern,
                         std::string_view decimalSeparator) {
  // Non-finite values are answered first, so the pattern is never parsed for them.
  if (!std::isfinite(value)) return NonFiniteText(value);
  const Pattern parsed = ParsePattern(pattern);
  return parsed.scientific ? FormatScientific(value, parsed, decimalSeparator)
                           : FormatFixed(value, parsed, decimalSeparator);
}

namespace {

// The largest finite double has 309 digits before the point.
using NumberBuffer = std::array<char, 400>;

template <typename... Format>
std::string ToChars(double value, Format... format) {
  // The 400 characters hold the widest fixed text asked for: sign, 309 integer digits, point and
  // 40 decimals.
  NumberBuffer buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
  return {buffer.data(), result.ptr};
}

}  // namespace

std::string ShortestText(double value) {
  // Without a format std::to_chars writes the shortest text that reads back as the same double.
  return ToChars(value);
}

std::string FixedText(double value, int decimals) {
  // The clamp keeps the fixed text inside the buffer.
  return ToChars(value, std::chars_format::fixed, std::clamp(decimals, 0, 40));
}

std::string SignificantText(double value, int digits) {
  // 17 significant digits already tell any two doubles apart, so more are not asked for.
  return ToChars(value, std::chars_format::general, std::clamp(digits, 1, 17));
}

std::string DecimalText15(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  std::array<char, 32> buffer{};
  // Adding 0.0 turns -0 into +0, so that the two zeros compare equal.
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value + 0.0,
                                    std::chars_format::general, 15);
  return {buffer.data(), result.ptr};
}

}  // namespace kalvory
