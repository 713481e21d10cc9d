// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "temperature/temperature_fit.h"
#include "temperature/temperature_table.h"

namespace kalvory {

// What the two charts of a temperature calibration show, computed here so
// that a front end only draws: the points and the joint fit's curve at each
// temperature; and each parameter against temperature, the groups' own values
// with their 95 % intervals beside the joint line with its 95 % band.

struct ChartPoint {
  double x = 0.0;
  double y = 0.0;
};

// One temperature of the table: its points (pH, raw) and the joint fit's
// sigmoid at its temperature (pH, raw) over the pH axis.
struct TemperatureCurve {
  double temperature = 0.0;  // the group's mean temperature, °C
  std::vector<ChartPoint> points;
  std::vector<ChartPoint> fitted;
};

struct TemperatureCurvesChart {
  // The pH axis: the table's pH range and a tenth of it on either side.
  double phFrom = 0.0;
  double phTo = 0.0;
  // The raw axis: every point and curve, padded by a twentieth of their
  // spread on either side.
  double rawLow = 0.0;
  double rawHigh = 0.0;
  std::vector<TemperatureCurve> curves;  // in increasing temperature
};

// The curves of `fit` of `table` (whose points the fit's groups name), each
// sampled at `samples` (at least 2) evenly spaced pH values.
TemperatureCurvesChart TemperatureCurvesOf(const TemperatureFit& fit, const TemperatureTable& table,
                                           int samples);

// A value with the half width of its 95 % interval; none without statistics.
struct ValueWithInterval {
  double temperature = 0.0;  // °C
  double value = 0.0;
  std::optional<double> halfWidth;
};

// One of the sigmoid's parameters against temperature.
struct ParameterTrend {
  // Each group with a fit of its own: its value and Student's t for its own
  // degrees of freedom times its standard error.
  std::vector<ValueWithInterval> groups;
  // The joint fit's line at evenly spaced temperatures over the temperature
  // axis, its band t·sqrt(a C aᵀ) with a the map from the joint vector to
  // the parameter at that temperature (the joint fit's t).
  std::vector<ValueWithInterval> line;
  // The axes: the table's temperatures padded by a twentieth of their spread
  // (half a degree when there is none), and every bar and the band padded
  // by a twentieth of their spread.
  double temperatureFrom = 0.0;
  double temperatureTo = 0.0;
  double valueLow = 0.0;
  double valueHigh = 0.0;
};

// I(R,min), I(R,max), pH0 and dpH against temperature, the line sampled at
// `samples` (at least 2) temperatures.
std::array<ParameterTrend, 4> ParameterTrendsOf(const TemperatureFit& fit, int samples);

}  // namespace kalvory
