// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temperature/temperature_fit.h"

namespace kalvory {

// The texts of a calibration over temperatures, one formatter for every
// front end: the command line prints them as lines, the window puts the same
// texts into its boxes and tables.

// A parameter's value (6 significant digits) and its standard error (3).
std::string ParameterValueText(double value);
std::string StandardErrorText(double error);
// A value with its standard error after `plusMinus` ("+-" on the command
// line, "±" in the window), or the value alone without one.
std::string WithErrorText(double value, std::optional<double> error, std::string_view plusMinus);

// "Reference temperature: 25 °C".
std::string ReferenceTemperatureText(const TemperatureModel& model);
// "Residual SD: ...", "R-squared: ..." (each when there is one) and "Degrees
// of freedom: N".
std::vector<std::string> FitStatisticsTexts(const TemperatureFit& fit);
// "pH 4.12 to 9.02".
std::string UsableRangeText(const UsableRange& range);

// The text of --fit-temperature: the reference temperature; each parameter
// at it and per degree with standard errors ("+-"), or "(constant)"; the
// residual sd, R-squared and degrees of freedom; the joint fit's closing
// message; then each temperature with its points, its own fit and its usable
// range; then the warnings, one a line as for one table.
std::string TemperatureFitText(const TemperatureFit& fit);

}  // namespace kalvory
