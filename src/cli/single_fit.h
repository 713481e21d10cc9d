// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/fitted_calibration.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "report/report.h"

namespace kalvory {

// Calibrates the table of line.file as the window does after File > Open and
// a click on "Least Square Fit" with the given field values (FitTableFile),
// and prints the result to `out` (text, or one JSON object). Messages that the
// window shows in a message box go to `err` unchanged, one a line. Numbers use
// "." as the decimal separator and the report, when asked for, carries the
// moment `now`. After the result come the analysis of the fit (AnalyseFit)
// and, with --calibration, the calibration file, whose creation time is
// `created` (ISO 8601 with the offset). Returns kExitDone when the table was
// fitted (converged or stopped at its limit); kExitRefused for a table that
// cannot be fitted (a file that cannot be read, a table that fails the check,
// too few points) and for a report or calibration file that would overwrite
// the table or each other (refused before the fit); kExitFailure for a failed
// fit (IsUsable), a calibration file held back because the analysis flags the
// fit (FlaggingWarnings; written anyway with --keep-flagged, said on `err`
// with HeldBackMessage) and anything else, such as a report or a result that
// cannot be written (said on `err`).
int RunSingleFit(const CommandLine& line, const ReportDate& now, std::string_view created,
                 std::ostream& out, std::ostream& err);

// The files that one table's fit writes besides its printed result.
struct TableFiles {
  std::optional<std::string> report;
  std::optional<std::string> calibration;
};

// What one table's run gave besides what it printed: the batch's summary row
// is made of it.
struct TableOutcome {
  int status = kExitFailure;  // as RunSingleFit returns it
  std::optional<int> points;  // none when the table could not be read
  // When the fit command ran the search: the fit, analysed (none when the
  // analysis failed, which is said on `err`).
  std::optional<CalibrationResult> result;
  std::optional<FittedCalibration> fitted;
  // Why no calibration came of the table; none when it was fitted.
  std::optional<std::string> refusal;
  // Why the printed result did not reach `out`, when it did not.
  std::optional<std::string> resultsNotWritten;
  // The fit's flagging warnings (FlaggingWarnings), unless --keep-flagged:
  // nothing may keep its calibration.
  std::vector<std::string_view> flagged;
  // The flagging warnings that held the calibration file back (status
  // kExitFailure); empty when none was asked for or it was written.
  std::vector<std::string_view> heldBack;
};

// What is said on standard error when a flagged fit's calibration is held
// back: the table, what was not done ("the calibration file X was not
// written"), the warnings by code and in words, and the ways out. One line.
std::string HeldBackMessage(std::string_view table, std::string_view whatWasHeldBack,
                            std::span<const std::string_view> codes);

// RunSingleFit for the table at `table`, with the options of `line` but the
// files of `files`, in three steps: the fit and its analysis, the printed
// result, the files. With `namedInJson`, a JSON result starts with the
// table's path as "file", so that a line of a batch's output says whose it
// is. Any number of these may run at once on different threads, each with
// streams of its own.
TableOutcome RunTableFit(const CommandLine& line, const std::string& table, const TableFiles& files,
                         bool namedInJson, const ReportDate& now, std::string_view created,
                         std::ostream& out, std::ostream& err);

// The name of parameter k (from 0) of the model of `line`: the sigmoid's
// captions, else a, b, c ... as the text output and the summary call them.
std::string ParameterLabel(const CommandLine& line, std::size_t k);

}  // namespace kalvory
