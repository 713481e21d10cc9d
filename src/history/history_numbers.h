// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvory {

// The history's numbers as a reader sees them, one text per result wherever
// it is shown: `kalvory history list`, `show` and `drift`, and the Sensor
// History window. Files and JSON keep every digit; these are for reading.

// A calibration's parameter: six significant digits ("6.8051", "0.916985").
std::string ParameterText(double value);

// The standard errors and drifts are written in decimals however small
// ("0.000082", not "8.2e-05"), so that a column of them reads as one; only a
// magnitude below 1e-12 or from 1e15 up, which no sensor has, keeps the
// exponent form ("1.5e-13").

// A standard error: two significant digits ("0.0012", "0.000082"), as far as
// it is known.
std::string HistoryStandardErrorText(double value);

// A drift a day, or an end of its 95 % interval: four significant digits
// ("0.00003536", "-0.0123").
std::string DriftRateText(double value);

}  // namespace kalvory
