// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>

#include "cli/history_command.h"
#include "cli/recalibrate_options.h"
#include "history/entry.h"

namespace kalvory {

// What the program gives the recalibration besides the command line.
struct RecalibrateEnvironment {
  HistoryEnvironment history;  // where the history is
  std::string created;         // now, in ISO 8601 with the offset, for the file
  UtcTime now;                 // now, for the history's entry
};

// Recalibrates the base that request.base names (ReadNamedCalibration) with
// the buffers' table, prints the result (text, or one JSON object), writes
// the new calibration file to --calibration atomically, and with --sensor or
// a base from the history adds it to that sensor's history as a
// recalibration linked to its base. Returns kExitRefused for input that
// cannot be used (a base, a table, buffers the mode refuses; the reason is
// said on `err`), kExitFailure when a file or the history cannot be written,
// else kExitDone.
int RunRecalibrate(const RecalibrateRequest& request, const RecalibrateEnvironment& environment,
                   std::ostream& out, std::ostream& err);

}  // namespace kalvory
