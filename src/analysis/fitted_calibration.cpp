// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/fitted_calibration.h"

#include <stdexcept>
#include <vector>

#include "analysis/analysis_json.h"
#include "base/atomic_file.h"
#include "base/numbers.h"
#include "calibration/calibration_file.h"
#include "fit/least_squares_calibration.h"

namespace kalvory {

FittedCalibration AnalyseFit(const FitState& state, const FitCommandOutcome& outcome,
                             const CalibrationSettings& settings, const AnalysisOptions& options) {
  // Both result and initial are dereferenced below, so an outcome missing either is refused along
  // with any that did not stop Fitted.
  if (outcome.stop != FitCommandStop::Fitted || !outcome.result || !outcome.initial) {
    throw std::invalid_argument("only a finished fit can be analysed");
  }
  // The analysis uses the fit's parameters and the initial values it started from. usable is taken
  // as the command reported it.
  FittedCalibration fit{
      .analysis = Analyse(state, outcome.result->params, *outcome.initial, options),
      .result = *outcome.result,
      .initial = *outcome.initial,
      .toleranceText = std::string(settings.toleranceText),
      .maxItersText = std::string(settings.maxItersText),
      .usable = outcome.usable};
  // Appended after the analysis's own warnings, so kWarningFitFailed is always last.
  if (!fit.usable) {
    fit.analysis.warnings.push_back({kWarningFitFailed, std::string(kFitFailedMessage)});
  }
  return fit;
}

namespace {

FitRecord FitRecordOf(const FittedCalibration& fit, std::span<const double> initial) {
  // A least-squares run records the fixed tolerance and evaluation limit of
  // kCalibrationLeastSquares, not the user's text fields.
  if (fit.result.method == FitMethod::LeastSquares) {
    return {.initialValues = initial,
            .tolerance = kCalibrationLeastSquares.tolerance,
            .evaluations = fit.result.count,
            .iterations = fit.result.iterations,
            .message = fit.result.message,
            .method = FitMethod::LeastSquares,
            .maxEvaluations = kCalibrationLeastSquares.maxEvaluations};
  }
  // Any other method records the leading numbers of the settings text the fit read. The method
  // field is left at its default. In the p02 file this gives tolerance 0.0 and max_iterations
  // 10000.0.
  return {.initialValues = initial,
          .tolerance = LeadingNumber(fit.toleranceText),
          .maxIterations = LeadingNumber(fit.maxItersText),
          .evaluations = fit.result.count,
          .iterations = fit.result.iterations,
          .message = fit.result.message};
}

}  // namespace

std::string FittedCalibrationFileText(const FittedCalibration& fit,
                                      const CalibrationFileFacts& facts) {
  const Analysis& analysis = fit.analysis;
  const size_t p = analysis.calibration.params.size();
  std::vector<TablePoint> points;
  points.reserve(analysis.points.size());
  // The table is rebuilt from the analysis as (pH, raw) pairs in the analysis's order.
  for (const PointAnalysis& point : analysis.points) points.push_back({point.ph, point.raw});
  // Kept in a local vector because the record's initialValues is a span over it. The vector must
  // outlive the CalibrationFileText call below.
  const std::vector<double> initial = ModelOrder(fit.initial, p);
  return CalibrationFileText({.calibration = analysis.calibration,
                              .analysis = AnalysisJson(analysis),
                              .fit = FitRecordOf(fit, initial),
                              .tableName = facts.tableName,
                              .points = points,
                              .created = facts.created,
                              .programVersion = facts.programVersion});
}

std::optional<std::string> WriteCalibrationFile(const std::string& path,
                                                const FittedCalibration& fit,
                                                const CalibrationFileFacts& facts) {
  // An unusable fit is never written. The reason given is the same message its analysis warning
  // carries.
  if (!fit.usable) return std::string(kFitFailedMessage);
  // Returns whatever WriteFileAtomically returns: its error, or nothing on success.
  return WriteFileAtomically(path, FittedCalibrationFileText(fit, facts));
}

}  // namespace kalvory
