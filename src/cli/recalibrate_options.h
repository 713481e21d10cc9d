// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/entry_facts.h"
#include "recalibration/recalibration.h"

namespace kalvory {

// What --recalibrate was asked to do.
struct RecalibrateRequest {
  std::string base;     // BASE: a calibration file, "history:N" or "sensor:ID"
  std::string buffers;  // BUFFERS: the buffers' table
  RecalibrationMode mode = RecalibrationMode::TwoPoint;
  std::optional<std::string> calibration;  // --calibration: write the new calibration file here
  std::optional<std::string> sensor;       // --sensor: add it to this sensor's history
  EntryFacts facts;                        // --operator, --note, --at: kept with it there
  std::optional<double> rawSd;             // --raw-sd
  bool json = false;                       // --json: one JSON object instead of text
};

struct RecalibrateParse {
  std::optional<RecalibrateRequest> request;
  std::string error;  // a one-line reason when neither request nor help nor version
  bool help = false;
  bool version = false;
};

// Whether the arguments ask for --recalibrate, which then reads them all.
bool AsksToRecalibrate(std::span<const std::string_view> args);

// Reads `kalvory --recalibrate BASE BUFFERS --mode MODE [options]`: each
// option once, --mode required, --raw-sd a finite number of at least 0,
// --operator, --note and --at only with --sensor (an --at without an offset
// is local time, turned into UTC by `localToUtc`), no option of another mode.
RecalibrateParse ParseRecalibrateArguments(std::span<const std::string_view> args,
                                           const LocalToUtc& localToUtc = {},
                                           std::optional<UtcTime> now = std::nullopt);

// The --recalibrate lines of --help.
std::string_view RecalibrateUsageText();

}  // namespace kalvory
