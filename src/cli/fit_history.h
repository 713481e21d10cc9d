// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string_view>

#include "cli/command_line.h"
#include "cli/history_command.h"
#include "history/iso_time.h"
#include "report/report.h"

namespace kalvory {

// `kalvory --fit TABLE --sensor ID`: the one-table fit (RunSingleFit), and
// when it calibrated the table, its calibration file (the text --calibration
// writes) kept in the sensor's history as `kalvory history add` keeps a file
// (AddToHistory), made at --at when given, else at `createdUtc`, the moment
// `created` names.
//
// Standard output is the fit's result, as without --sensor; the entry's
// number goes to `err` as one line, "Kept as entry 7 in the history file
// PATH." A table that cannot be fitted, a failed fit, a fit whose analysis
// failed, a fit the analysis flags (unless --keep-flagged; exit 1) and a
// result that could not be written keep nothing. The history is
// found before the fit (--history, else KALVORY_HISTORY, else the default
// file), so that a command without one fits nothing.
//
// Returns the fit's status when it kept nothing, else the add's: 2 for a file
// that is in the history already (a fit of the same table within the same
// second) or a database made by a newer program, 1 for a database that cannot
// be opened or written.
int RunSingleFitIntoHistory(const CommandLine& line, const HistoryEnvironment& environment,
                            const ReportDate& now, std::string_view created, UtcTime createdUtc,
                            std::ostream& out, std::ostream& err);

}  // namespace kalvory
