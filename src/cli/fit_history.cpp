// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/fit_history.h"

#include <string>

#include "analysis/fitted_calibration.h"
#include "base/version.h"
#include "cli/output_over_input.h"
#include "cli/results_written.h"
#include "cli/single_fit.h"

namespace kalvory {

int RunSingleFitIntoHistory(const CommandLine& line, const HistoryEnvironment& environment,
                            const ReportDate& now, std::string_view created, UtcTime createdUtc,
                            std::ostream& out, std::ostream& err) {
  const HistoryKeeping& keep = *line.keep;
  const std::optional<HistoryPlace> place = ResolveHistoryPlace(keep.history, environment);
  if (!place) {
    err << "kalvory: " << kNoHistoryPlace << '\n';
    return kExitFailure;
  }
  // Writing the report or the calibration file over the history would lose
  // every calibration it keeps.
  const RunInput history{"the history", place->location};
  for (const auto& [option, output] :
       {std::pair{"--calibration", line.calibration}, std::pair{"--report", line.report}}) {
    if (!output) continue;
    if (const auto refusal = OutputOverInput(option, *output, std::span(&history, 1))) {
      err << "kalvory: " << *refusal << '\n';
      return kExitRefused;
    }
  }
  const TableOutcome outcome =
      RunTableFit(line, line.file, {line.report, line.calibration}, false, now, created, out, err);
  if (outcome.resultsNotWritten) return ResultsNotWritten(*outcome.resultsNotWritten, err);
  if (outcome.fitted && !outcome.flagged.empty()) {
    err << HeldBackMessage(line.file, "nothing was kept in the history", outcome.flagged);
    return kExitFailure;
  }
  if (outcome.status != kExitDone) return outcome.status;
  if (!outcome.fitted) {
    // The analysis failed, and said why: there is no calibration file to keep.
    err << "kalvory: nothing was kept in the history\n";
    return kExitFailure;
  }

  // The same facts as the calibration file that --calibration writes, so that
  // the history keeps that file byte for byte.
  const std::string text = FittedCalibrationFileText(
      *outcome.fitted, {.tableName = line.file, .created = created, .programVersion = kVersion});
  return AddToHistory(*place,
                      {.fileText = text,
                       .sensor = keep.sensor,
                       .created = keep.at.value_or(createdUtc),
                       .operatorName = keep.operatorName,
                       .note = keep.note},
                      "the calibration of " + line.file, err, err, EntryNumberLine::Sentence);
}

}  // namespace kalvory
