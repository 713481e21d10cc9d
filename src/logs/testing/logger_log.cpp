// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/testing/logger_log.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace kalvory::testing {
namespace {

// The sample calibration's curve, solved for the raw value at a pH.
double RawAt(double ph) {
  // These are SampleCalibration's four parameters in the same order, and they must change with it
  // or the raw values stop reading back as the intended pH. The curve evaluated at the pH is the
  // raw value: at pH 6.805 the exponent is 0, so raw = (0.421 − 3.13)/2 + 3.13 = 1.7755.
  constexpr double a = 0.421;
  constexpr double b = 3.13;
  constexpr double c = 6.805;
  constexpr double d = 0.846;
  return (a - b) / (1.0 + std::exp((ph - c) / d)) + b;
}

}  // namespace

std::string LoggerLog(int rows) {
  std::string text =
      "Plot Title: Mooring 4, deployment 7\n"
      "Serial Number: 20391, Firmware 2.4\n"
      "\"#\",\"Date Time, GMT-05:00\",\"Raw Signal\",\"Temp, \xC2\xB0"
      "C\",\"Host Connected\"\n";
  // Reserves about 48 bytes per row up front so the string does not keep reallocating as rows are
  // appended.
  text.reserve(text.size() + static_cast<size_t>(rows) * 48);
  using std::chrono::days;
  using std::chrono::minutes;
  const std::chrono::sys_days start = std::chrono::year{2026} / 3 / 14;
  unsigned noise = 12345;
  for (int k = 0; k < rows; ++k) {
    // The first stamp is 15:20 on 14 March, and each row is 5 minutes later; 288 rows make a day,
    // which is why `day` is k/288.
    const auto moment = start + minutes{15 * 60 + 20 + 5 * k};
    const std::chrono::year_month_day date{std::chrono::floor<days>(moment)};
    const auto time = std::chrono::hh_mm_ss{moment - std::chrono::floor<days>(moment)};
    const double day = k / 288.0;
    const double daily = std::sin(2 * std::numbers::pi * (day - 0.3));
    // A fixed-seed linear congruential step, wrapping in unsigned arithmetic, makes the same
    // `rows` always give the same text. Bits from 16 up give a jitter in [−0.5, 0.499].
    noise = noise * 1103515245u + 12345u;
    const double jitter = ((noise >> 16) % 1000) / 1000.0 - 0.5;
    // Rain from day 61 to 65 brings the pH down for a while.
    const double rain = day > 61 && day < 75 ? 0.45 * std::exp(-(day - 61) / 3.0) : 0.0;
    // The pH is a base of 7.85, a drift of −0.0008 per day, a daily swing of ±0.12, the rain dip
    // (0.45 at day 61, decaying over 3 days and cut off at day 75) and ±0.005 of jitter.
    const double ph = 7.85 - 0.0008 * day + 0.12 * daily - rain + 0.01 * jitter;
    const double temperature = 14.0 + 7.0 * std::sin(2 * std::numbers::pi * (day - 40) / 365) +
                               1.5 * daily + 0.05 * jitter;
    char line[128];
    // A two-digit year with month first matches the "%m/%d/%y %H:%M" pattern of LoggerLogSettings.
    // The trailing empty field is the Host Connected column.
    std::snprintf(line, sizeof line, "%d,%02u/%02u/%02d %02ld:%02ld,%.4f,%.2f,\n", k + 1,
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(date.year()) % 100, static_cast<long>(time.hours().count()),
                  static_cast<long>(time.minutes().count()), RawAt(ph), temperature);
    text += line;
    // After every 2000th row (k = 1999, 3999, …) comes an event row with the same number and
    // stamp, no values, and "Logged" in the last column.
    if (k % 2000 == 1999) {
      std::snprintf(line, sizeof line, "%d,%02u/%02u/%02d %02ld:%02ld,,,Logged\n", k + 1,
                    static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                    static_cast<int>(date.year()) % 100, static_cast<long>(time.hours().count()),
                    static_cast<long>(time.minutes().count()));
      text += line;
    }
  }
  return text;
}

LogSettings LoggerLogSettings() {
  // Skipping 2 lines passes over the Plot Title and Serial Number lines so the quoted header is
  // read. The −5 h offset matches "GMT-05:00" in the time column's name, and the delimiter
  // defaults to "," because decimalComma is false.
  return {.skipLines = 2,
          .timeFormat = "%m/%d/%y %H:%M",
          .placement = {.utcOffset = std::chrono::minutes{-5 * 60}}};
}

}  // namespace kalvory::testing
