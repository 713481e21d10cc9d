// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calibration/temperature_model.h"

namespace kalvory {

// The calibration a lab keeps: a sensor's model with its fitted parameters,
// how well they are known and the pH range it can read. It comes from the
// analysis of a fit or from a calibration file; PhReader (ph_reader.h) reads
// raw values as pH with it.

// A square matrix as its rows: m[i][j] is row i, column j.
using Matrix = std::vector<std::vector<double>>;

// The pH interval in which a new reading's 95 % uncertainty stays within a
// threshold.
struct UsableRange {
  double from = 0.0;       // pH, both ends on the grid of the table's lowest pH plus 0.01 steps
  double to = 0.0;         // pH
  double threshold = 0.0;  // pH: the largest U95 allowed
  double bestU95 = 0.0;    // pH: the least U95 in the range
};

// How a calibration over several temperatures changes with temperature: each
// of the sigmoid's parameters a straight line in T (TemperatureModel), with
// the joint fit's parameters and covariance.
struct TemperatureDependence {
  TemperatureModel model;
  std::vector<double> params;        // the joint vector, in the order of model.Order()
  std::optional<Matrix> covariance;  // of the joint vector; none as Calibration::covariance
  double temperatureMin = 0.0;       // °C: the lowest and highest temperature of the table
  double temperatureMax = 0.0;
  // pH: the largest U95 of a reading that counts as usable (the usable range
  // depends on the temperature, so each reading is judged by its own U95).
  double rangeThreshold = 0.1;
};

struct Calibration {
  // The model: the catalogue names of its terms, in order (the sigmoid's is
  // "((a-b)/(1+Exp((x-c)/d)))+b").
  std::vector<std::string> terms;
  // The fitted parameters in model order, from index 0: a, b, ..., for the
  // sigmoid I(R,min), I(R,max), pH0, dpH.
  std::vector<double> params;
  // The lowest and highest pH of the calibration table.
  double phMin = 0.0;
  double phMax = 0.0;
  // The residual standard deviation s and Student's t for 95 % with the
  // fit's degrees of freedom; none without degrees of freedom.
  std::optional<double> residualSd;
  std::optional<double> t975;
  // The parameters' covariance, params.size() square; none when the problem
  // is ill-conditioned or has no degrees of freedom. Without it (or without
  // s and t) readings have no U95.
  std::optional<Matrix> covariance;
  std::optional<UsableRange> usableRange;
  // A calibration over temperatures: the sigmoid whose parameters change
  // with T. `params` and `covariance` are then those at the reference
  // temperature (calibration/temperature_calibration.h), and a raw value is
  // read at its sample's temperature; there is no usable range.
  std::optional<TemperatureDependence> temperature;
  // A calibration at one temperature: the temperature (°C) its table was
  // measured at, when it was recorded. A reading at a sample temperature far
  // from it is flagged (PhReader), as the curve moves with temperature.
  std::optional<double> calibrationTemperature;
};

}  // namespace kalvory
