// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/history_command.h"
#include "cli/progress_bar.h"
#include "cli/read_command.h"

namespace kalvory {

// What the program gives the conversion besides the command line.
struct ConvertEnvironment {
  InputSource standardInput;   // the log when it is "-"
  bool errIsTerminal = false;  // standard error shows a progress bar
  ProgressClock clock;
  HistoryEnvironment history;  // where the history is, for CAL "history:N" or "sensor:ID"
};

// Converts line.convert.log with the calibration line.convert.calibration names
// (a file, "history:N" or "sensor:ID": ReadNamedCalibration)
// (LogConverter) and writes its rows to line.convert.out, atomically (nothing
// is left there unless the whole conversion succeeds), or to `out` in large
// blocks. Standard error gets a progress bar on a terminal, each refusal with
// the log's name, and at the end the summary.
int RunConvert(const CommandLine& line, const ConvertEnvironment& environment, std::ostream& out,
               std::ostream& err);

}  // namespace kalvory
