// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "calibration/ph_calibration.h"
#include "calibration/temperature_model.h"
#include "fit/least_squares.h"
#include "temperature/temperature_groups.h"
#include "temperature/temperature_table.h"

namespace kalvory {

// The calibration over several temperatures: the points grouped by
// temperature, each group with at least kMinGroupPoints points fitted on its
// own (self-started least squares), then all points together by one
// least-squares fit of the temperature model (calibration/temperature_model.h), started
// from straight lines through the groups' own values.

// A group with fewer points gets no fit of its own (its points still count in
// the joint fit).
inline constexpr int kMinGroupPoints = 5;
// A group's own pH0 further than this many combined standard errors from the
// joint line says that pH0 is not a straight line in T.
inline constexpr double kNonlinearStandardErrors = 3.0;

// Warning codes of the temperature calibration, stable for scripts. The
// single-table codes of analysis.h apply to the joint fit too.
inline constexpr std::string_view kWarningFewPointsPerTemperature = "few-points-per-temperature";
inline constexpr std::string_view kWarningTwoTemperatures = "two-temperatures";
inline constexpr std::string_view kWarningTemperatureNonlinear = "temperature-nonlinear";

struct TemperatureFitOptions {
  TemperatureModel model;                           // T_ref and the parameters that vary
  double tolerance = kDefaultTemperatureTolerance;  // °C, the gap that starts a new group
  double rangeThreshold = 0.1;                      // pH: the largest U95 inside a usable range
};

// One group: its own fit and, from the joint fit, its usable range.
struct TemperatureGroupFit {
  double temperature = 0.0;  // the mean of its points' temperatures, °C
  int points = 0;
  std::vector<size_t> members;  // positions of its points in the table
  double phMin = 0.0;           // the group's pH range
  double phMax = 0.0;
  // Its own sigmoid, I(R,min), I(R,max), pH0, dpH; none with fewer than
  // kMinGroupPoints points or when its fit did not converge (fitMessage says).
  std::optional<std::array<double, 4>> params;
  std::optional<std::array<double, 4>> standardErrors;  // none also when ill-conditioned
  std::string fitMessage;
  // Over the group's pH range, with the joint fit's sigmoid at its temperature.
  std::optional<UsableRange> usableRange;
};

// One point of the table, against the joint fit.
struct TemperaturePointFit {
  double fitted = 0.0;           // the joint model at the point's T and pH
  double residual = 0.0;         // raw - fitted
  std::optional<double> phRead;  // the raw value read back at the point's T; none when it cannot be
  std::optional<double> u95;     // of phRead
  std::string_view reason;       // why phRead is none (a PhReading reason)
  int line = 0;                  // the line of the table's text it was read from
};

struct TemperatureFit {
  TemperatureModel model;
  std::vector<std::string> order;  // the names of the joint vector's entries
  std::vector<double> params;      // the joint vector, in that order
  // Standard errors, 95 % intervals (Student's t with dof) and covariance, in
  // that order; none when ill-conditioned or without degrees of freedom.
  std::optional<std::vector<double>> standardErrors;
  std::optional<std::vector<Interval>> ci95;
  std::optional<Matrix> covariance;
  double sumOfSquares = 0.0;
  std::optional<double> residualSd;  // none without degrees of freedom
  std::optional<double> t975;
  int dof = 0;
  std::optional<double> rSquared;  // none when all raw values are equal
  double condition = 0.0;          // of J'J, as the single-table analysis gives it
  bool illConditioned = false;     // the points cannot tell the parameters apart
  // The joint least-squares run.
  int iterations = 0;
  int evaluations = 0;
  LeastSquaresStop stop = LeastSquaresStop::Converged;
  std::string message;
  double rangeThreshold = 0.1;  // pH: the options' threshold of the usable ranges
  // The table's ranges.
  double temperatureMin = 0.0;
  double temperatureMax = 0.0;
  double phMin = 0.0;
  double phMax = 0.0;
  std::vector<TemperatureGroupFit> groups;  // in increasing temperature
  std::vector<TemperaturePointFit> points;  // in table order
  std::vector<AnalysisWarning> warnings;
};

// The fit, or why there is none (one sentence): a value that is not finite
// (the reader never gives one), fewer than two groups, or a joint fit that
// cannot start. Exactly one of the two is set.
struct TemperatureFitOutcome {
  std::optional<TemperatureFit> fit;
  std::string error;
};

// Throws std::invalid_argument for a tolerance, reference temperature or
// threshold that is not a finite number (a tolerance below 0, a threshold not
// above 0).
TemperatureFitOutcome FitTemperatureCalibration(const TemperatureTable& table,
                                                const TemperatureFitOptions& options = {});

// The calibration a lab keeps of the fit: the sigmoid at the reference
// temperature with the joint fit's dependence on temperature
// (Calibration::temperature), which PhReader reads at a sample's temperature.
Calibration TemperatureCalibrationOf(const TemperatureFit& fit);

// The sigmoid at temperature t as a calibration for reading pH there
// (CalibrationAtTemperature): its four parameters, their covariance by the
// delta method, the joint fit's s and t, and the table's pH range. No usable
// range.
Calibration CalibrationAt(const TemperatureFit& fit, double t);

}  // namespace kalvory
