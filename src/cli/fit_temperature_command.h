// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string_view>

#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "cli/temperature_options.h"

namespace kalvory {

// What --fit-temperature takes from the front end: the moment, as the
// calibration file carries it (ISO 8601 with the offset) and as the history
// keeps it (UTC), and what the history reads of the environment.
struct FitTemperatureEnvironment {
  std::string_view created;
  UtcTime now;
  HistoryEnvironment history;
};

// Calibrates the table over its temperatures (FitTemperatureCalibration) and
// prints the result to `out` (TemperatureFitText, or one JSON object,
// TemperatureFitJson). With --calibration it writes the calibration file
// (version 2); with --sensor it keeps the same file's text in the sensor's
// history (AddToHistory), and the result ends with the entry's number
// ("History entry: 7", or "history_entry": 7). Returns kExitDone when all of
// it was done; kExitRefused for a table that cannot be read or calibrated (a
// missing column, one temperature, a value that is no number) and for a
// calibration file that would replace the table, said on `err` before
// anything is fitted; kExitFailure when the calibration file or the result
// cannot be written; the history's status when it refuses or fails.
int RunFitTemperature(const FitTemperatureRequest& request,
                      const FitTemperatureEnvironment& environment, std::ostream& out,
                      std::ostream& err);

}  // namespace kalvory
