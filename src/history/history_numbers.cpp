// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/numbers.h"

namespace kalvory {

namespace {

constexpr int kParameterDigits = 6;
constexpr int kStandardErrorDigits = 2;
constexpr int kDriftDigits = 4;

// `digits` significant digits in decimals ("0.00003536"); a magnitude below
// 1e-12 or from 1e15 up in the exponent form.
std::string DecimalText(double value, int digits) {
  const double magnitude = std::fabs(value);
  if (!std::isfinite(value) || magnitude < 1e-12 || magnitude >= 1e15) {
    return SignificantText(value, digits);
  }
  // Rounded to its significant digits first, so that 9.9996 counts as the
  // 10.00 it becomes.
  const std::string shortest = SignificantText(value, digits);
  double rounded = value;
  std::from_chars(shortest.data(), shortest.data() + shortest.size(), rounded);
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
  std::string text = FixedText(rounded, std::max(0, digits - 1 - exponent));
  // No trailing zeros, as the exponent form has none.
  if (text.find('.') != std::string::npos) {
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace

std::string ParameterText(double value) {
  return SignificantText(value, kParameterDigits);
}

std::string HistoryStandardErrorText(double value) {
  return DecimalText(value, kStandardErrorDigits);
}

std::string DriftRateText(double value) {
  return DecimalText(value, kDriftDigits);
}

}  // namespace kalvory
