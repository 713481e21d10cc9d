// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_groups.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

namespace kalvory {
namespace {

std::vector<TemperaturePoint> AtTemperatures(const std::vector<double>& temperatures) {
  std::vector<TemperaturePoint> points;
  for (const double t : temperatures) points.push_back({t, 7.0, 1.0, 0});
  return points;
}

// Shuffled temperatures: sorted, split where a gap exceeds the tolerance (a
// gap of exactly the tolerance does not split), a chain of small gaps stays
// one group, and each group's temperature is the mean of its points.
TEST(GroupByTemperature, SplitsSortedTemperaturesAtGapsAboveTheTolerance) {
  const std::vector<TemperaturePoint> points =
      AtTemperatures({30.25, 10.125, 19.5, 9.875, 20.0, 30.75, 20.5, 31.25, 10.0});
  const std::vector<TemperatureGroup> groups = GroupByTemperature(points, 0.5);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].members, (std::vector<size_t>{3, 8, 1}));
  EXPECT_DOUBLE_EQ(groups[0].temperature, 10.0);
  EXPECT_DOUBLE_EQ(groups[2].temperature, 30.75);
  EXPECT_EQ(groups[1].members, (std::vector<size_t>{2, 4, 6}));
  EXPECT_EQ(groups[2].members, (std::vector<size_t>{0, 5, 7}));

  EXPECT_EQ(GroupByTemperature(points, 0.4999).size(), 7u);
  EXPECT_EQ(GroupByTemperature(points, 20.0).size(), 1u);
}

TEST(GroupByTemperature, RefusesAToleranceThatIsNoDistance) {
  const std::vector<TemperaturePoint> points = AtTemperatures({10.0, 20.0});
  EXPECT_THROW(GroupByTemperature(points, -0.1), std::invalid_argument);
  EXPECT_THROW(GroupByTemperature(points, std::numeric_limits<double>::quiet_NaN()),
               std::invalid_argument);
  EXPECT_THROW(GroupByTemperature(points, std::numeric_limits<double>::infinity()),
               std::invalid_argument);
}

}  // namespace
}  // namespace kalvory
