// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/lack_of_fit.h"
#include "base/fit_state.h"
#include "calibration/ph_calibration.h"

namespace kalvory {

// What a fit's result says after the fit: how well its parameters are known,
// how well pH can be read with it, whether the search stopped short of the
// least-squares optimum, and warnings for the user. It never changes the fit.

struct AnalysisOptions {
  double rangeThreshold = 0.1;  // pH: the largest U95 inside the usable range
};

// Warning codes, stable for scripts, in the order the warnings are given.
inline constexpr std::string_view kWarningFewPoints = "few-points";
inline constexpr std::string_view kWarningIllConditioned = "ill-conditioned";
inline constexpr std::string_view kWarningOneSided = "one-sided";
inline constexpr std::string_view kWarningNoUsableRange = "no-usable-range";
inline constexpr std::string_view kWarningBetterFitExists = "better-fit-exists";
inline constexpr std::string_view kWarningUnreadablePoints = "unreadable-points";
inline constexpr std::string_view kWarningLackOfFit = "lack-of-fit";
// The search ended without a finite result (IsUsable): nothing was calibrated.
// Added after the others by AnalyseFit (fitted_calibration.h).
inline constexpr std::string_view kWarningFitFailed = "fit-failed";
inline constexpr std::string_view kFitFailedMessage =
    "The fit failed: the model has no finite value at the parameters the search ended with, so "
    "the result is not a calibration.";

struct AnalysisWarning {
  std::string_view code;  // one of the kWarning... codes
  std::string message;    // one line a lab user understands
};

// One data point of the table.
struct PointAnalysis {
  double ph = 0.0;
  double raw = 0.0;
  double fitted = 0.0;            // the model at ph
  double residual = 0.0;          // raw - fitted
  std::optional<double> phRead;   // raw read back as pH; none when it cannot be
  std::optional<double> phError;  // phRead - ph
  std::optional<double> u95;      // of phRead
};

struct Interval {
  double low = 0.0;
  double high = 0.0;
};

// Which start of the refinement gave its result.
inline constexpr std::string_view kRefinedFromFit = "fit";          // vertex 1 of the fit
inline constexpr std::string_view kRefinedFromInitial = "initial";  // the fit's initial values

// The better of two Levenberg-Marquardt least-squares runs.
struct Refinement {
  std::vector<double> params;  // model order, from index 0
  double sumOfSquares = 0.0;   // with the fit's own evaluation of the model
  std::string_view start;      // kRefinedFromFit or kRefinedFromInitial
};

// Parameter vectors are in model order from index 0; with n points and p
// parameters, dof = n - p. Standard errors, intervals, covariance,
// correlation, U95 values and the usable range are none when the problem is
// ill-conditioned (the warning says so) or has no degrees of freedom.
struct Analysis {
  // All that reading pH needs: model, parameters, s, t, covariance, the
  // table's pH range and the usable range.
  Calibration calibration;
  int dof = 0;
  std::optional<double> rSquared;          // none when all raw values are equal
  std::optional<double> adjustedRSquared;  // none also without degrees of freedom
  std::optional<std::vector<double>> standardErrors;
  std::optional<std::vector<Interval>> ci95;  // parameter -+ t standard error
  std::optional<Matrix> correlation;
  double condition = 0.0;              // of J'J in the 2-norm, J's columns scaled to unit length;
                                       // infinite when singular, NaN when J is not finite
  std::optional<Refinement> refined;   // none with fewer points than parameters
  std::optional<LackOfFit> lackOfFit;  // only for a table with replicates (TestLackOfFit)
  std::vector<AnalysisWarning> warnings;
  std::vector<PointAnalysis> points;  // in table order
};

// Analyses the fit of the state's model (TermName, NParams) to its data
// (XData, YData, 1..NData) at the fitted parameters params[1..NParams]
// (vertex 1 of the fit), refining from there and from the fit's initial values
// initial[1..NParams] (as RunCalibration takes them). Throws
// std::invalid_argument when the model has a term outside the catalogue, the
// state has no points, or fewer initial values are given.
Analysis Analyse(const FitState& state, const ParamVector& params, std::span<const double> initial,
                 const AnalysisOptions& options = {});

}  // namespace kalvory
