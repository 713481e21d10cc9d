// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "logs/log_settings.h"

namespace kalvory {

// What --convert was asked to do.
struct ConvertRequest {
  std::string calibration;         // CAL: the calibration file
  std::string log;                 // LOG, "-" for standard input
  std::optional<std::string> out;  // --out; none: standard output
  bool json = false;               // --json: JSON lines instead of CSV
  // The log's dialect and columns. The time zone is looked up by name when
  // the conversion runs, so `settings.placement.zone` is left empty here.
  LogSettings settings;
  std::optional<std::string> timeZone;  // --time-zone
  // --temperature-value: the temperature (°C) of every row, for a
  // calibration over temperatures and a log without a temperature column.
  std::optional<double> temperatureValue;
  // --max-temperature-difference: with a calibration that records its
  // calibration temperature, how far (°C) a row's may lie from it before the
  // row is flagged; none for kDefaultMaxTemperatureDifference.
  std::optional<double> maxTemperatureDifference;
};

struct ConvertParse {
  std::optional<ConvertRequest> request;
  std::string error;  // a one-line reason when neither request nor help nor version
  bool help = false;
  bool version = false;
};

// Whether the arguments ask for --convert, which then reads them all.
bool AsksToConvert(std::span<const std::string_view> args);

// Reads `kalvory --convert CAL LOG [options]`: each option once, each value
// checked as far as it can be without a file (whole numbers, one delimiter
// character, an offset as ±hh:mm, stop or skip), no option of another mode.
ConvertParse ParseConvertArguments(std::span<const std::string_view> args);

// The --convert lines of --help.
std::string_view ConvertUsageText();

}  // namespace kalvory
