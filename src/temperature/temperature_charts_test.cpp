// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace kalvory {
namespace {

std::string SharedData(const std::string& relative) {
  return std::string(KALVORY_TEST_DATA_DIR) + "/" + relative;
}

TemperatureTable LoadTable(const std::string& relative) {
  const TemperatureTableRead read = ReadTemperatureTableFile(SharedData(relative));
  if (!read.table) throw std::runtime_error(read.error);
  return *read.table;
}

TemperatureFit Fit(const TemperatureTable& table, const TemperatureFitOptions& options = {}) {
  TemperatureFitOutcome outcome = FitTemperatureCalibration(table, options);
  if (!outcome.fit) throw std::runtime_error(outcome.error);
  return std::move(*outcome.fit);
}

// The sigmoid written out, apart from the catalogue's evaluation.
double Sigmoid(const std::array<double, 4>& p, double ph) {
  return (p[0] - p[1]) / (1.0 + std::exp((ph - p[2]) / p[3])) + p[1];
}

// A table whose groups are made of points on known sigmoids, with a little
// scatter; `counts` points at each temperature.
TemperatureTable Synthetic(const std::vector<std::pair<double, int>>& counts) {
  std::string text = "T,pH,raw\n";
  int n = 0;
  for (const auto& [t, count] : counts) {
    for (int i = 0; i < count; ++i, ++n) {
      const double ph = 4.0 + 5.0 * i / (count - 1 > 0 ? count - 1 : 1);
      const double raw = Sigmoid({3.2 - 0.004 * t, 0.6 + 0.002 * t, 7.0 - 0.01 * t, 0.5}, ph) +
                         0.002 * ((n * 7) % 5 - 2);
      text += std::to_string(t) + "," + std::to_string(ph) + "," + std::to_string(raw) + "\n";
    }
  }
  TemperatureTableRead read = ParseTemperatureTable(text);
  if (!read.table) throw std::runtime_error(read.error);
  return *read.table;
}

// Each point of the table is in the curve of its own temperature, once; each
// curve is the joint fit's sigmoid at that temperature; and the axes hold all.
TEST(TemperatureCurvesOf, DrawsEveryPointOnceBesideTheJointSigmoidAtItsTemperature) {
  for (const char* name : {"temperature/t01.csv", "temperature/t02.csv", "temperature/t03.csv"}) {
    SCOPED_TRACE(name);
    const TemperatureTable table = LoadTable(name);
    const TemperatureFit fit = Fit(table);
    const TemperatureCurvesChart chart = TemperatureCurvesOf(fit, table, 41);
    ASSERT_EQ(chart.curves.size(), fit.groups.size());
    EXPECT_NEAR(chart.phFrom, fit.phMin - (fit.phMax - fit.phMin) / 10, 1e-12);
    EXPECT_NEAR(chart.phTo, fit.phMax + (fit.phMax - fit.phMin) / 10, 1e-12);

    std::multiset<std::pair<double, double>> drawn;
    for (size_t g = 0; g < chart.curves.size(); ++g) {
      const TemperatureCurve& curve = chart.curves[g];
      EXPECT_EQ(curve.temperature, fit.groups[g].temperature);
      if (g > 0) {
        EXPECT_GT(curve.temperature, chart.curves[g - 1].temperature);
      }
      for (const ChartPoint& p : curve.points) {
        drawn.insert({p.x, p.y});
        EXPECT_GE(p.y, chart.rawLow);
        EXPECT_LE(p.y, chart.rawHigh);
      }
      const std::array<double, 4> at = fit.model.ParamsAt(fit.params, curve.temperature);
      ASSERT_EQ(curve.fitted.size(), 41u);
      EXPECT_EQ(curve.fitted.front().x, chart.phFrom);
      EXPECT_NEAR(curve.fitted.back().x, chart.phTo, 1e-12);
      for (const ChartPoint& p : curve.fitted) {
        EXPECT_NEAR(p.y, Sigmoid(at, p.x), 1e-9) << "pH " << p.x;
        EXPECT_GE(p.y, chart.rawLow);
        EXPECT_LE(p.y, chart.rawHigh);
      }
    }
    std::multiset<std::pair<double, double>> table_points;
    for (const TemperaturePoint& p : table.points) table_points.insert({p.ph, p.raw});
    EXPECT_EQ(drawn, table_points);
  }
}

// The groups' bars are their own values with Student's t for their own
// degrees of freedom; the joint line and its band are the parameters at each
// temperature with their covariance carried there (CalibrationAt).
TEST(ParameterTrendsOf, BarsAreTheGroupsOwnFitsAndTheBandIsTheJointFitsAtEachTemperature) {
  // Student's t, 97.5 %, by degrees of freedom.
  const std::map<int, double> t975 = {
      {1, 12.706205}, {2, 4.302653},  {3, 3.182446},  {4, 2.776445},  {5, 2.570582},
      {6, 2.446912},  {7, 2.364624},  {8, 2.306004},  {9, 2.262157},  {10, 2.228139},
      {11, 2.200985}, {12, 2.178813}, {13, 2.160369}, {14, 2.144787}, {15, 2.131450}};
  const TemperatureTable table = LoadTable("temperature/t01.csv");
  const TemperatureFit fit = Fit(table);
  const std::array<ParameterTrend, 4> trends = ParameterTrendsOf(fit, 9);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const ParameterTrend& trend = trends[static_cast<size_t>(k)];
    ASSERT_EQ(trend.groups.size(), fit.groups.size());
    for (size_t g = 0; g < fit.groups.size(); ++g) {
      const TemperatureGroupFit& group = fit.groups[g];
      const ValueWithInterval& bar = trend.groups[g];
      EXPECT_EQ(bar.temperature, group.temperature);
      EXPECT_EQ(bar.value, (*group.params)[static_cast<size_t>(k)]);
      ASSERT_TRUE(bar.halfWidth);
      EXPECT_NEAR(*bar.halfWidth / (*group.standardErrors)[static_cast<size_t>(k)],
                  t975.at(group.points - 4), 1e-5);
      EXPECT_GE(bar.value - *bar.halfWidth, trend.valueLow);
      EXPECT_LE(bar.value + *bar.halfWidth, trend.valueHigh);
    }
    ASSERT_EQ(trend.line.size(), 9u);
    EXPECT_LT(trend.temperatureFrom, fit.temperatureMin);
    EXPECT_GT(trend.temperatureTo, fit.temperatureMax);
    EXPECT_EQ(trend.line.front().temperature, trend.temperatureFrom);
    EXPECT_NEAR(trend.line.back().temperature, trend.temperatureTo, 1e-12);
    for (const ValueWithInterval& at : trend.line) {
      const Calibration there = CalibrationAt(fit, at.temperature);
      EXPECT_NEAR(at.value, there.params[static_cast<size_t>(k)], 1e-12);
      ASSERT_TRUE(at.halfWidth);
      const double variance = (*there.covariance)[static_cast<size_t>(k)][static_cast<size_t>(k)];
      EXPECT_NEAR(*at.halfWidth, *fit.t975 * std::sqrt(variance), 1e-9 * (1 + *at.halfWidth));
      EXPECT_GE(at.value - *at.halfWidth, trend.valueLow);
      EXPECT_LE(at.value + *at.halfWidth, trend.valueHigh);
    }
  }
}

// A group too small for a fit of its own has no bar; a parameter held
// constant is a flat line with a band of one width.
TEST(ParameterTrendsOf, LeavesOutSmallGroupsAndDrawsAConstantFlat) {
  const TemperatureTable table = Synthetic({{10.0, 9}, {25.0, 3}, {40.0, 9}});
  TemperatureFitOptions options;
  options.model.varies = {true, true, true, false};
  const TemperatureFit fit = Fit(table, options);
  const std::array<ParameterTrend, 4> trends = ParameterTrendsOf(fit, 5);
  for (const ParameterTrend& trend : trends) {
    ASSERT_EQ(trend.groups.size(), 2u);
    EXPECT_EQ(trend.groups[0].temperature, fit.groups[0].temperature);
    EXPECT_EQ(trend.groups[1].temperature, fit.groups[2].temperature);
  }
  const ParameterTrend& dph = trends[3];
  for (const ValueWithInterval& at : dph.line) {
    EXPECT_EQ(at.value, dph.line.front().value);
    ASSERT_TRUE(at.halfWidth);
    EXPECT_NEAR(*at.halfWidth, *dph.line.front().halfWidth, 1e-15);
  }
  // A varying parameter's band is narrowest inside the table, not at its ends.
  const ParameterTrend& ph0 = trends[2];
  EXPECT_LT(*ph0.line[2].halfWidth, *ph0.line.front().halfWidth);
  EXPECT_LT(*ph0.line[2].halfWidth, *ph0.line.back().halfWidth);
}

// Without degrees of freedom there are no intervals, and the axes still have
// a length.
TEST(ParameterTrendsOf, WithoutStatisticsDrawsValuesWithoutIntervals) {
  const TemperatureTable table = Synthetic({{10.0, 4}, {30.0, 4}});
  const TemperatureFit fit = Fit(table);
  ASSERT_FALSE(fit.covariance);
  for (const ParameterTrend& trend : ParameterTrendsOf(fit, 3)) {
    EXPECT_TRUE(trend.groups.empty());
    for (const ValueWithInterval& at : trend.line) EXPECT_FALSE(at.halfWidth);
    EXPECT_LT(trend.valueLow, trend.valueHigh);
    EXPECT_LT(trend.temperatureFrom, trend.temperatureTo);
  }
}

TEST(TemperatureCharts, NeedAtLeastTwoSamples) {
  const TemperatureTable table = LoadTable("temperature/t01.csv");
  const TemperatureFit fit = Fit(table);
  EXPECT_THROW(TemperatureCurvesOf(fit, table, 1), std::invalid_argument);
  EXPECT_THROW(ParameterTrendsOf(fit, 1), std::invalid_argument);
}

}  // namespace
}  // namespace kalvory
