// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "calibration/temperature_model.h"
#include "history/iso_time.h"
#include "temperature/temperature_groups.h"
#include "temperature/temperature_table.h"

namespace kalvory {

// What --fit-temperature was asked to do.
struct FitTemperatureRequest {
  std::string table;                       // FILE: the table with temperatures
  bool json = false;                       // --json: one JSON object instead of text
  std::optional<std::string> calibration;  // --calibration: the calibration file to write
  // --reference-temperature and --constant.
  TemperatureModel model;
  double tolerance = kDefaultTemperatureTolerance;  // --temperature-tolerance, °C
  double rangeThreshold = 0.1;                      // --range-threshold, pH
  std::optional<TemperatureColumnNames> columns;    // --columns T,PH,RAW
  // --sensor: keep the calibration in this sensor's history, with --history,
  // --operator, --note and --at as `kalvory history add` takes them.
  std::optional<std::string> sensor;
  std::optional<std::string> history;
  std::optional<std::string> operatorName;
  std::optional<std::string> note;
  std::optional<UtcTime> at;  // none: the moment of the command
};

struct FitTemperatureParse {
  std::optional<FitTemperatureRequest> request;
  std::string error;  // a one-line reason when neither request nor help nor version
  bool help = false;
  bool version = false;
};

// Whether the arguments ask for --fit-temperature, which then reads them all.
bool AsksToFitTemperature(std::span<const std::string_view> args);

// Reads `kalvory --fit-temperature FILE [options]`: each option once, each
// value checked as far as it can be without the file (finite numbers, a
// tolerance of at least 0 and a threshold above 0, the sigmoid's parameter
// names, three column names), --history, --operator, --note and --at only
// with --sensor, no option of another mode. An --at without an offset is local
// time, turned into UTC by `localToUtc`.
FitTemperatureParse ParseFitTemperatureArguments(std::span<const std::string_view> args,
                                                 const LocalToUtc& localToUtc = {},
                                                 std::optional<UtcTime> now = std::nullopt);

// The --fit-temperature lines of --help.
std::string_view FitTemperatureUsageText();

}  // namespace kalvory
