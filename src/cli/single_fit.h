// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/summary_csv.h"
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

// The files that one table's fit writes besides its printed result.
struct TableFiles {
  std::optional<std::string> report;
  std::optional<std::string> calibration;
};

// One table's fit as the batch needs it: the exit status RunSingleFit would
// return, whether a result went to `out` (none when the table was refused
// before it was fitted), and the table's row of the summary.
struct TableFitOutcome {
  int status = kExitFailure;
  bool printedResult = false;
  SummaryRow row;
};

// RunSingleFit for the table at `table`, with the options of `line` but the
// files of `files`. With `namedInJson`, a JSON result starts with the table's
// path as "file", so that a line of a batch's output says whose it is. Any
// number of these may run at once on different threads, each with streams of
// its own.
TableFitOutcome FitAndPrintTable(const CommandLine& line, const std::string& table,
                                 const TableFiles& files, bool namedInJson, const ReportDate& now,
                                 std::string_view created, std::ostream& out, std::ostream& err);

// The name of parameter k (from 0) of the model of `line`: the sigmoid's
// captions, else a, b, c ... as the text output and the summary call them.
std::string ParameterLabel(const CommandLine& line, std::size_t k);

}  // namespace kalvory
