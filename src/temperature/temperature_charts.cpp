// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_charts.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "analysis/confidence_band.h"

namespace kalvory {
namespace {

// The sigmoid's own parameter count, which is also the number of trends. The joint vector can be
// longer (ParameterCount), so the loops over trends use this count and the covariance products use
// the model's.
constexpr int kSigmoidParameters = 4;

// Sample divides by samples - 1, so one sample would divide by zero and zero samples would draw
// nothing.
void RequireSamples(int samples) {
  if (samples < 2) throw std::invalid_argument("a chart needs at least 2 samples");
}

// The smallest and largest of what is plotted, widened as it is added.
struct Extent {
  // An empty extent starts with low above high, so the first finite value sets both ends; Padded
  // detects emptiness by low > high.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void Add(double value) {
    // Values that are not finite (NaN or infinite) are skipped, so a single one cannot stretch an
    // axis to infinity.
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  }
  // Padded by a twentieth of the spread on either side; a spread of nothing
  // gets a twentieth of the value's size (or 0.05), so that the axis has a
  // length.
  std::pair<double, double> Padded() const {
    // Nothing finite was added, so the axis falls back to 0 to 1.
    if (low > high) return {0.0, 1.0};
    double pad = (high - low) / 20.0;
    // Example: every value 2.0 gives pad max(0.1, 0.05) = 0.1 and an axis of 1.9 to 2.1; every
    // value 0 gives pad 0.05 and an axis of -0.05 to 0.05.
    if (pad == 0.0) pad = std::max(std::abs(low) / 20.0, 0.05);
    return {low - pad, high + pad};
  }
};

// Index 0 gives `from` exactly and index samples - 1 gives `to` up to rounding. For example, 4 to
// 9 with 6 samples gives 4, 5, 6, 7, 8, 9.
double Sample(double from, double to, int index, int samples) {
  return from + (to - from) * index / (samples - 1);
}

// The two-sided 95 % critical value of Student's t; dof must be positive for the boost
// distribution.
double StudentT975(int dof) {
  return boost::math::quantile(boost::math::students_t_distribution<double>(dof), 0.975);
}

}  // namespace

TemperatureCurvesChart TemperatureCurvesOf(const TemperatureFit& fit, const TemperatureTable& table,
                                           int samples) {
  RequireSamples(samples);
  TemperatureCurvesChart chart;
  // Example: a pH range of 4 to 9 gives a margin of 0.5 and an axis of 3.5 to 9.5.
  const double margin = (fit.phMax - fit.phMin) / 10.0;
  chart.phFrom = fit.phMin - margin;
  chart.phTo = fit.phMax + margin;
  Extent raw;
  for (const TemperatureGroupFit& group : fit.groups) {
    TemperatureCurve& curve = chart.curves.emplace_back();
    curve.temperature = group.temperature;
    // A group's members are indexes into table.points; at() throws if a group names a point
    // outside this table.
    for (const size_t member : group.members) {
      const TemperaturePoint& point = table.points.at(member);
      curve.points.push_back({point.ph, point.raw});
      raw.Add(point.raw);
    }
    // Each group's curve is the joint fit evaluated at that group's mean temperature and sampled
    // over the whole padded pH axis, not only the group's own pH range.
    for (const BandPoint& at :
         ConfidenceBand(CalibrationAt(fit, group.temperature), chart.phFrom, chart.phTo, samples)) {
      curve.fitted.push_back({at.ph, at.fitted});
      // The fitted values widen the raw axis along with the measured points, so the curves stay on
      // the chart.
      raw.Add(at.fitted);
    }
  }
  std::tie(chart.rawLow, chart.rawHigh) = raw.Padded();
  return chart;
}

std::array<ParameterTrend, 4> ParameterTrendsOf(const TemperatureFit& fit, int samples) {
  RequireSamples(samples);
  Extent temperatures;
  temperatures.Add(fit.temperatureMin);
  temperatures.Add(fit.temperatureMax);
  double from = fit.temperatureMin;
  double to = fit.temperatureMax;
  // With a single temperature the axis is one degree wide around it (25 gives 24.5 to 25.5), not
  // Padded's twentieth of the value.
  if (from == to) {
    from -= 0.5;
    to += 0.5;
  } else {
    std::tie(from, to) = temperatures.Padded();
  }

  // The length of the joint parameter vector, and so the size of `row` and the covariance it is
  // multiplied with.
  const int count = fit.model.ParameterCount();
  std::array<ParameterTrend, 4> trends;
  std::vector<double> row(static_cast<size_t>(count));
  for (int k = 0; k < kSigmoidParameters; ++k) {
    ParameterTrend& trend = trends[static_cast<size_t>(k)];
    trend.temperatureFrom = from;
    trend.temperatureTo = to;
    Extent values;
    for (const TemperatureGroupFit& group : fit.groups) {
      // A group without a converged fit of its own gets no bar, so trend.groups can have fewer
      // entries than fit.groups.
      if (!group.params) continue;
      ValueWithInterval& bar = trend.groups.emplace_back();
      bar.temperature = group.temperature;
      bar.value = (*group.params)[static_cast<size_t>(k)];
      values.Add(bar.value);
      // A bar has an interval only when the group's own fit gave standard errors; its t uses the
      // group's points minus four degrees of freedom.
      if (group.standardErrors) {
        bar.halfWidth = StudentT975(group.points - kSigmoidParameters) *
                        (*group.standardErrors)[static_cast<size_t>(k)];
        values.Add(bar.value - *bar.halfWidth);
        values.Add(bar.value + *bar.halfWidth);
      }
    }
    for (int i = 0; i < samples; ++i) {
      ValueWithInterval& at = trend.line.emplace_back();
      at.temperature = Sample(from, to, i, samples);
      // Component k of the joint parameters evaluated at this temperature.
      at.value = fit.model.ParamsAt(fit.params, at.temperature)[static_cast<size_t>(k)];
      values.Add(at.value);
      // The band needs both the joint covariance and t. Without degrees of freedom neither is set,
      // and every line point keeps no halfWidth.
      if (fit.covariance && fit.t975) {
        // Per the header, `row` becomes the vector a mapping the joint vector to parameter k at
        // this temperature.
        fit.model.MapRowAt(k, at.temperature, row);
        double variance = 0.0;
        // The quadratic form a C aᵀ summed over every pair of joint parameters.
        for (int a = 0; a < count; ++a) {
          for (int b = 0; b < count; ++b) {
            variance += row[static_cast<size_t>(a)] *
                        (*fit.covariance)[static_cast<size_t>(a)][static_cast<size_t>(b)] *
                        row[static_cast<size_t>(b)];
          }
        }
        // A variance that rounding leaves slightly below zero is clamped, so sqrt gives 0 rather
        // than NaN.
        at.halfWidth = *fit.t975 * std::sqrt(std::max(variance, 0.0));
        values.Add(at.value - *at.halfWidth);
        values.Add(at.value + *at.halfWidth);
      }
    }
    std::tie(trend.valueLow, trend.valueHigh) = values.Padded();
  }
  return trends;
}

}  // namespace kalvory
