// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <vector>

#include "temperature/temperature_table.h"

namespace kalvory {

// The largest gap between two neighbouring temperatures of one group, °C,
// unless the user says otherwise.
inline constexpr double kDefaultTemperatureTolerance = 0.5;

// Points measured at one temperature.
struct TemperatureGroup {
  double temperature = 0.0;     // the mean of its points' temperatures, °C
  std::vector<size_t> members;  // positions of its points in the table, in increasing temperature
};

// The points grouped by temperature: sorted by temperature (points of equal
// temperature keep their order), a new group starts where the gap to the
// previous temperature exceeds the tolerance. The groups come in increasing
// temperature. Throws std::invalid_argument for a tolerance that is negative
// or not finite, and for a temperature that is not finite.
std::vector<TemperatureGroup> GroupByTemperature(std::span<const TemperaturePoint> points,
                                                 double tolerance = kDefaultTemperatureTolerance);

}  // namespace kalvory
