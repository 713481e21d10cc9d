// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/analysis.h"
#include "base/fit_state.h"
#include "fit/calibration.h"
#include "fit/fit_command.h"

namespace kalvory {

// After the fit, as one step for every front end: a finished fit with
// everything a lab keeps of it, the calibration file written from it.

// A finished fit with its analysis, the initial values and settings it ran
// with. Its analysis's calibration is what reading pH needs.
struct FittedCalibration {
  Analysis analysis;
  CalibrationResult result;
  ParamVector initial{};      // the initial values the search started from, 1..NParams
  std::string toleranceText;  // the fit settings' fields as the fit read them
  std::string maxItersText;
  // Whether the fit calibrated anything (IsUsable). When not, the analysis's
  // warnings end with kWarningFitFailed, and no calibration may be kept or
  // written of it.
  bool usable = false;
};

// The fit of a RunFitCommand outcome that stopped Fitted, on the state the
// command left (its points and model), analysed. Throws std::invalid_argument
// for an outcome that did not fit.
FittedCalibration AnalyseFit(const FitState& state, const FitCommandOutcome& outcome,
                             const CalibrationSettings& settings,
                             const AnalysisOptions& options = {});

// What the calibration file records beyond the fit.
struct CalibrationFileFacts {
  std::string_view tableName;       // the source table's name, as the user knows it
  std::string_view created;         // ISO 8601 with the offset: "2024-03-05T14:07:00+01:00"
  std::string_view programVersion;  // "0.2.0"
};

// The calibration file's text (CalibrationFileText) of a fit.
std::string FittedCalibrationFileText(const FittedCalibration& fit,
                                      const CalibrationFileFacts& facts);

// Writes the calibration file of a usable fit to `path`, atomically
// (WriteFileAtomically). Returns why it could not, or nothing.
std::optional<std::string> WriteCalibrationFile(const std::string& path,
                                                const FittedCalibration& fit,
                                                const CalibrationFileFacts& facts);

}  // namespace kalvory
