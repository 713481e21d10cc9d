// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "calibration/ph_calibration.h"

namespace kalvory {

// A calibration over several temperatures, at one temperature.

// A reading at a temperature further than this outside the table's
// temperatures is flagged: the straight lines in T were not measured there.
inline constexpr double kTemperatureExtrapolationMargin = 2.0;  // °C

// Whether t lies further than kTemperatureExtrapolationMargin outside the
// table's temperatures (true for a t that is not a number).
bool IsTemperatureExtrapolated(const TemperatureDependence& dependence, double t);

// The covariance of the four parameters at t: A C A^T with A the model's map
// at t (TemperatureModel::MapRowAt) and C the joint covariance: the delta
// method, exact for this linear map. None without a joint covariance.
std::optional<Matrix> CovarianceAt(const TemperatureDependence& dependence, double t);

// The sigmoid of a temperature calibration at temperature t as a calibration
// of its own: the four parameters at t with their covariance (CovarianceAt),
// the joint fit's s and t, the table's pH range; no usable range and no
// temperature dependence. Throws std::invalid_argument for a calibration
// without one.
Calibration CalibrationAtTemperature(const Calibration& calibration, double t);

}  // namespace kalvory
