// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_groups.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace kalvory {

// Groups points of near temperatures: it sorts their positions by temperature and starts a new
// group wherever a temperature exceeds the one before it by more than the tolerance. Each group's
// temperature is then the mean of its members' temperatures. Gaps are measured only between
// neighbours, so a chain of small steps stays one group however wide. Empty input gives no groups.
std::vector<TemperatureGroup> GroupByTemperature(std::span<const TemperaturePoint> points,
                                                 double tolerance) {
  // The negated comparison also rejects a NaN tolerance.
  if (!(tolerance >= 0.0) || !std::isfinite(tolerance)) {
    throw std::invalid_argument("the temperature tolerance must be a finite number of 0 or more");
  }
  // A NaN would break the ordering the sort relies on.
  for (const TemperaturePoint& point : points) {
    if (!std::isfinite(point.temperature)) {
      throw std::invalid_argument("every temperature must be a finite number");
    }
  }
  std::vector<size_t> order(points.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so points of equal temperature keep their table order among the members.
  std::stable_sort(order.begin(), order.end(), [points](size_t a, size_t b) {
    return points[a].temperature < points[b].temperature;
  });
  std::vector<TemperatureGroup> groups;
  double previous = 0.0;
  for (const size_t i : order) {
    const double t = points[i].temperature;
    // With tolerance 0.5, temperatures 10, 10.4 and 10.8 form one group (gaps 0.4), and 11.5
    // starts another.
    if (groups.empty() || t - previous > tolerance) groups.emplace_back();
    groups.back().members.push_back(i);
    previous = t;
  }
  for (TemperatureGroup& group : groups) {
    double sum = 0.0;
    for (const size_t i : group.members) sum += points[i].temperature;
    group.temperature = sum / static_cast<double>(group.members.size());
  }
  return groups;
}

}  // namespace kalvory
