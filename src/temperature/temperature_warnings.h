// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace kalvory {

struct TemperatureFit;

// A temperature in a message: one decimal and the unit, "20.0 °C".
std::string FormatTemperature(double celsius);

// The warnings of a temperature calibration, one line each: a group with
// too few points for its own fit (one warning a group), only two
// temperatures, a group whose own pH0 lies off the joint line (one a group),
// then the single-table warnings that apply to the joint fit (few-points,
// ill-conditioned, no-usable-range at any temperature, unreadable-points
// naming rows of the table in its order).
std::vector<AnalysisWarning> CollectTemperatureWarnings(const TemperatureFit& fit,
                                                        double rangeThreshold);

}  // namespace kalvory
