// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string_view>

#include "cli/command_line.h"
#include "report/report.h"

namespace kalvory {

// Exit statuses of a fit from the command line.
inline constexpr int kExitFitted = 0;   // converged or stopped at its limit
inline constexpr int kExitFailure = 1;  // anything else, such as a report that cannot be written
inline constexpr int kExitNotFittable =
    2;  // unreadable file, failing table, too few points, bad option

// Calibrates the table of line.file as the window does after File > Open and
// a click on "Least Square Fit" with the given field values (FitTableFile),
// and prints the result to `out` (text, or one JSON object). Messages that the
// window shows in a message box go to `err` unchanged, one a line. Numbers use
// "." as the decimal separator and the report, when asked for, carries the
// moment `now`. After the result come the analysis of the fit (Analyse) and,
// with --calibration, the calibration file, whose creation time is `created`
// (ISO 8601 with the offset). A fit whose result is the search's failure
// value or not finite is a failed fit (kExitFailure). A report or calibration
// file that would overwrite the table is refused before the fit
// (kExitNotFittable).
int RunSingleFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                 std::ostream& out, std::ostream& err);

}  // namespace kalvory
