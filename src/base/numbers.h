// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// Rounds to the nearest integer, halves to the even neighbour (0.5 -> 0,
// 2.5 -> 2), as the default IEEE rounding does.
double RoundHalfEven(double value);

// The whole text as a decimal number: an optional sign, digits with at most
// one "." and an optional exponent (E or e, optional sign, digits). Nothing
// else, not even blanks. No value when the text is not such a number or its
// value lies beyond the double range.
std::optional<double> ParseDecimal(std::string_view text);

// The value of the longest leading part of the text that reads as a decimal
// number ("." as separator, leading blanks skipped); 0 when the text does not
// start with one. "12abc" gives 12; a value beyond the double range gives an
// infinity of its sign.
double LeadingNumber(std::string_view text);

// The whole text as a number in the user's regional format: optional blanks
// around it, an optional sign, digits with at most one decimal separator and
// an optional exponent. No digit grouping and no currency sign. No value when
// the text is not such a number or lies beyond the double range, so that
// "numeric" means exactly "can be read".
std::optional<double> ParseRegionalNumber(std::string_view text, std::string_view decimalSeparator);
inline bool IsRegionalNumber(std::string_view text, std::string_view decimalSeparator) {
  return ParseRegionalNumber(text, decimalSeparator).has_value();
}

// Formats with a number pattern: fixed patterns such as "#0.0##", "###0.0##"
// and "##00.00" ("0" a digit always shown, "#" a digit shown when needed, no
// digit grouping) and the scientific pattern "0.0000E+00". The result is
// rounded to the pattern's decimals from the exact binary value and uses the
// given decimal separator; a value that rounds to zero carries no sign.
// Values that are not finite give "NaN", "Infinity" or "-Infinity".
std::string FormatNumber(double value, std::string_view pattern, std::string_view decimalSeparator);

// The patterns in which the program writes numbers, each with the regional
// decimal separator: initial values, fitted parameters, the RMS error and the
// report's data columns.
inline constexpr std::string_view kInitialValuePattern = "#0.0##";
inline constexpr std::string_view kResultPattern = "###0.0##";
inline constexpr std::string_view kRmsPattern = "0.0000E+00";
inline constexpr std::string_view kDataPattern = "##00.00";

// Numbers as the program's own texts (the command line, files, messages):
// "." as the separator whatever the locale, any magnitude written whole, and
// "inf", "-inf" or "nan" for a value that is not finite.
// The shortest text that reads back as the same double: "0.1", "1e+300".
std::string ShortestText(double value);
// With `decimals` decimals (0 to 40), as printf's "%.*f": "5.703", "-0.000".
std::string FixedText(double value, int decimals);
// With up to `digits` significant digits (1 to 17), as printf's "%.*g":
// "7.44719", "0.0123", "1.5e+07".
std::string SignificantText(double value, int digits);

// The value written with up to 15 significant digits, the form in which two
// pH values are compared: 4.0 and 4.00 both give "4".
std::string DecimalText15(double value);

}  // namespace kalvory
