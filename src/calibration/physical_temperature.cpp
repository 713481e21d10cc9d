// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/physical_temperature.h"

#include "base/numbers.h"

namespace kalvory {

// The bounds are inclusive, so -50 and 150 pass. A NaN fails both comparisons, and each infinity
// fails one of them.
bool IsPhysicalTemperature(double celsius) {
  // False for NaN as for the infinities.
  return celsius >= kLowestPhysicalTemperature && celsius <= kHighestPhysicalTemperature;
}

std::optional<std::string> PhysicalTemperatureProblem(std::string_view what, double celsius) {
  if (IsPhysicalTemperature(celsius)) return std::nullopt;
  // ShortestText writes -300.0 as "-300" and the bounds as "-50" and "150", as the test expects.
  // Unlike kReasonTemperatureNotPhysical, this text has no closing full stop.
  return std::string(what) + " " + ShortestText(celsius) + " \u00b0C is outside " +
         ShortestText(kLowestPhysicalTemperature) + " to " +
         ShortestText(kHighestPhysicalTemperature) + " \u00b0C, the range a sample can have";
}

}  // namespace kalvory
