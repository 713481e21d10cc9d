// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/fit_temperature_command.h"

#include <sstream>
#include <string>

#include "base/atomic_file.h"
#include "base/same_file.h"
#include "base/version.h"
#include "calibration/calibration_file.h"
#include "cli/json_text.h"
#include "cli/output_over_input.h"
#include "cli/results_written.h"
#include "temperature/temperature_json.h"
#include "temperature/temperature_text.h"

namespace kalvory {
namespace {

// Keeps the calibration file's text in the sensor's history; the entry's
// number, or the exit status when it was not added (said on `err`).
struct HistoryAdd {
  // Set only when the add succeeded, from the number the history printed.
  std::optional<long long> entry;
  int status = kExitDone;
};

// Resolves the history the same way RunFitTemperature's overwrite check does. The entry is named
// after the --calibration path, or "the calibration of TABLE" when there is none.
HistoryAdd AddToSensorHistory(const FitTemperatureRequest& request,
                              const FitTemperatureEnvironment& environment,
                              std::string_view fileText, std::ostream& err) {
  const std::optional<HistoryPlace> place =
      ResolveHistoryPlace(request.history, environment.history);
  if (!place) {
    err << "kalvory: there is no place for the history: HOME is not set; give --history PATH or "
           "set KALVORY_HISTORY\n";
    return {std::nullopt, kExitFailure};
  }
  const std::string name = request.calibration.value_or("the calibration of " + request.table);
  // The history prints the new entry's number alone on a line; the result
  // carries it instead.
  std::ostringstream number;
  // `number` takes the history's own output, so its bare number line never reaches standard
  // output. Refusals still go to `err`.
  const int status = AddToHistory(*place,
                                  {.fileText = fileText,
                                   .sensor = *request.sensor,
                                   .created = request.at.value_or(environment.now),
                                   .operatorName = request.operatorName,
                                   .note = request.note},
                                  name, number, err);
  if (status != kExitDone) return {std::nullopt, status};
  // For example, a captured "7\n" gives 7, since stoll stops at the newline.
  return {std::stoll(number.str()), kExitDone};
}

}  // namespace

int RunFitTemperature(const FitTemperatureRequest& request,
                      const FitTemperatureEnvironment& environment, std::ostream& out,
                      std::ostream& err) {
  // Checked before the table is read, so nothing is fitted when the file would replace its own
  // input.
  if (request.calibration && SameFile(*request.calibration, request.table)) {
    err << "kalvory: refusing to write the calibration file " << *request.calibration
        << " over the table " << request.table << " it is made from\n";
    return kExitRefused;
  }
  // Only with both options can the calibration file land on the history. With no place, nothing is
  // checked here, and AddToSensorHistory reports the missing place later.
  if (request.calibration && request.sensor) {
    const std::optional<HistoryPlace> place =
        ResolveHistoryPlace(request.history, environment.history);
    // The empty location is never used, because the check below runs only when `place` is set.
    const RunInput history{"the history", place ? place->location : std::string_view()};
    if (const auto refusal =
            place ? OutputOverInput("--calibration", *request.calibration, std::span(&history, 1))
                  : std::nullopt) {
      err << "kalvory: " << *refusal << '\n';
      return kExitRefused;
    }
  }
  const TemperatureTableRead read =
      ReadTemperatureTableFile(request.table, {.columns = request.columns});
  if (!read.table) {
    err << "kalvory: " << read.error << '\n';
    return kExitRefused;
  }
  const TemperatureFitOutcome outcome =
      FitTemperatureCalibration(*read.table, {.model = request.model,
                                              .tolerance = request.tolerance,
                                              .rangeThreshold = request.rangeThreshold});
  if (!outcome.fit) {
    err << "kalvory: " << request.table << ": " << outcome.error << '\n';
    return kExitRefused;
  }
  const TemperatureFit& fit = *outcome.fit;

  int status = kExitDone;
  HistoryAdd added;
  // One text serves both the --calibration file and the history entry, so both hold the same
  // bytes.
  if (request.calibration || request.sensor) {
    const std::string text = TemperatureCalibrationFileTextOf(
        fit, *read.table,
        {.tableName = request.table, .created = environment.created, .programVersion = kVersion});
    // A file that --read would refuse (a fit to raw values such as 1e308
    // gives parameters no file can hold) is neither written nor kept.
    std::optional<std::string> unreadable;
    try {
      // The text goes through the same parser that reads calibration files. The fit is only kept
      // if the text parses back.
      ParseCalibrationFile(text);
    } catch (const CalibrationFileError& error) {
      unreadable = error.what();
    }
    if (unreadable) {
      err << "kalvory: " << request.table
          << ": the fit gives no calibration that can be read again (" << *unreadable
          << "); nothing was written or kept\n";
      // Neither written nor kept, yet the fit's result is still printed below, with exit status 1.
      status = kExitFailure;
    } else if (request.calibration) {
      // A failed write leaves status 1 but does not stop the history add below.
      if (const auto error = WriteFileAtomically(*request.calibration, text)) {
        err << "kalvory: cannot write the calibration file " << *request.calibration << ": "
            << *error << '\n';
        status = kExitFailure;
      }
    }
    if (request.sensor && !unreadable) {
      added = AddToSensorHistory(request, environment, text, err);
      // The first failure decides the status. After a failed write, the command exits 1 whatever
      // the add returns.
      if (status == kExitDone) status = added.status;
    }
  }

  std::string result;
  if (request.json) {
    nlohmann::ordered_json json = TemperatureFitJson(fit);
    // The key appears only when an entry was added. Without --sensor, or after a failed add, the
    // JSON is the plain fit's.
    if (added.entry) json["history_entry"] = *added.entry;
    result = CompactJson(json) + '\n';
  } else {
    result = TemperatureFitText(fit);
    if (added.entry) result += "History entry: " + std::to_string(*added.entry) + "\n";
  }
  // The result is written even after a failed write or add. The earlier status is returned unless
  // writing the result itself fails.
  if (const auto failure = WriteResults(out, result)) return ResultsNotWritten(*failure, err);
  return status;
}

}  // namespace kalvory
