// SPDX-License-Identifier: GPL-3.0-or-later
// The number reader and formatter on arbitrary bytes. Properties:
// - the decimal reader agrees with the C library's strtod on every text made
//   of digits, signs, points and exponent letters: the same value, or no
//   value exactly when strtod overflows or does not read the whole text;
// - the leading-number and regional readers agree with the decimal reader;
// - every pattern's formatted number reads back within half a unit of its
//   last digit (but for the few that round beyond the largest double), and
//   formatting what was read back gives the same text;
// - the 15-digit form of a value reads back (but for the few that round
//   beyond the largest double) and gives the same form again.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/numbers.h"
#include "base/text.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;

bool SameValue(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

void CheckAgainstStrtod(const std::string& text, std::optional<double> value) {
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos) return;
  errno = 0;
  char* end = nullptr;
  const double expected = std::strtod(text.c_str(), &end);
  const bool whole = end == text.c_str() + text.size();
  const bool overflow = errno == ERANGE && std::isinf(expected);
  if (!whole || overflow) {
    Require(!value, "a text strtod cannot read whole, or reads as an overflow, has no value");
  } else {
    Require(value.has_value(), "a text strtod reads whole has a value");
    Require(*value == expected, "the decimal reader gives strtod's value");
  }
}

void CheckReaders(std::string_view text) {
  const std::optional<double> value = ParseDecimal(text);
  if (value) Require(std::isfinite(*value), "a read value is finite");
  CheckAgainstStrtod(std::string(text), value);

  const double leading = LeadingNumber(text);
  Require(!std::isnan(leading), "a leading number is never NaN");
  if (value) Require(leading == *value, "a whole number is its own leading number");

  Require(SameValue(ParseRegionalNumber(text, "."), ParseDecimal(TrimSpaces(text))),
          "the regional reader with \".\" is the decimal reader on the trimmed text");
  if (text.find_first_of(".,") == std::string_view::npos) {
    Require(SameValue(ParseRegionalNumber(text, ","), ParseRegionalNumber(text, ".")),
            "the separator matters only where one is written");
  }
}

struct PatternCase {
  std::string_view pattern;
  int decimals;
  bool scientific;
};

constexpr PatternCase kPatterns[] = {
    {"#0.0##", 3, false},
    {"###0.0##", 3, false},
    {"##00.00", 2, false},
    {"0.0000E+00", 4, true},
};

void CheckFormatReadsBack(double value) {
  for (const PatternCase& c : kPatterns) {
    for (const std::string_view separator : {".", ","}) {
      const std::string text = FormatNumber(value, c.pattern, separator);
      if (!std::isfinite(value)) {
        Require(text == "NaN" || text == "Infinity" || text == "-Infinity",
                "a value that is not finite is named");
        continue;
      }
      const std::optional<double> read = ParseRegionalNumber(text, separator);
      if (!read) {
        // Rounded to four digits, the largest magnitudes (from 1.79765E+308
        // on) are written 1.7977E+308, which lies beyond the double range.
        Require(c.scientific && std::fabs(value) >= 1.79765e308, "a formatted number reads back");
        continue;
      }
      const double halfUnit = 0.5 * std::pow(10.0, -c.decimals);
      const double bound =
          c.scientific ? halfUnit * std::fabs(value) : halfUnit + std::fabs(value) * 0x1p-52;
      Require(std::fabs(*read - value) <=
                  bound * (1 + 1e-9) + std::numeric_limits<double>::denorm_min(),
              "a formatted number reads back within half a unit of its last digit");
      // Below the normal range too few bits are left to hold every
      // four-digit mantissa.
      if (!c.scientific || value == 0.0 || std::fabs(value) >= std::numeric_limits<double>::min()) {
        Require(FormatNumber(*read, c.pattern, separator) == text,
                "formatting a number read back gives the same text");
      }
    }
  }
  const std::string text15 = DecimalText15(value);
  if (std::isfinite(value)) {
    const std::optional<double> read = ParseDecimal(text15);
    // The largest magnitudes round to 1.79769313486232e+308, beyond the range.
    Require(read.has_value() || std::fabs(value) >= 1.797693134862315e308,
            "the 15-digit form reads back");
    if (read) Require(DecimalText15(*read) == text15, "the 15-digit form is stable");
  }
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kalvory::CheckReaders(text);
  if (const std::optional<double> value = kalvory::ParseDecimal(text)) {
    kalvory::CheckFormatReadsBack(*value);
  }
  // The first eight bytes as the bits of a double reach every value the
  // readers can give, subnormal numbers, NaN and the infinities included.
  if (size >= sizeof(double)) {
    double bits = 0.0;
    std::memcpy(&bits, data, sizeof bits);
    kalvory::CheckFormatReadsBack(bits);
  }
  return 0;
}
