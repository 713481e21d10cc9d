// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_charts.h"

#include <algorithm>
#include <cmath>

namespace kalvory {
namespace {

// Turns the seconds between times into days for the drift's per-day slope.
constexpr double kSecondsPerDay = 86400.0;
// A twentieth of the spread or span is added on each side of both axes.
constexpr double kPadding = 1.0 / 20.0;

// Orders by time, then by id, so points made in the same second keep a fixed order.
bool Earlier(const HistoryChartPoint& a, const HistoryChartPoint& b) {
  return a.at != b.at ? a.at < b.at : a.id < b.id;
}

// NaN fails the > 0 test, so zero, negative, infinite and NaN errors all draw no bar.
std::optional<double> Bar(const std::optional<double>& se) {
  if (se && *se > 0.0 && std::isfinite(*se)) return se;
  return std::nullopt;
}

// The value axis of a chart: its points with their bars and its line, padded.
// A chart whose values are all one gets a hundredth of the value on either
// side (a hundredth of one unit at zero), so that its points sit mid-height.
void SetValueRange(ParameterChart& chart) {
  double low = INFINITY;
  double high = -INFINITY;
  const auto take = [&](double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  };
  for (const std::vector<HistoryChartPoint>* points :
       {&chart.active, &chart.recalibrations, &chart.retired}) {
    for (const HistoryChartPoint& point : *points) {
      // Bars widen the range only when they are drawn, so a chart too full for bars also gets a
      // tighter axis.
      const double bar = chart.errorBars ? point.standardError.value_or(0.0) : 0.0;
      take(point.value - bar);
      take(point.value + bar);
    }
  }
  if (chart.drift) {
    take(chart.drift->valueFrom);
    take(chart.drift->valueTo);
  }
  const double spread = high - low;
  // Example: values from 6.8 to 7.2 get 0.02 of padding, giving 6.78 to 7.22. Values that are all
  // 7.0 get 0.07, giving 6.93 to 7.07. Values that are all zero give -0.01 to 0.01.
  const double pad = spread > 0.0 && std::isfinite(spread)
                         ? kPadding * spread
                         : (low != 0.0 ? std::abs(low) / 100.0 : 0.01);
  chart.low = low - pad;
  chart.high = high + pad;
}

}  // namespace

std::optional<HistoryCharts> HistoryChartsOf(std::span<const Entry> entries,
                                             const DriftReport& drift) {
  HistoryCharts result;
  std::optional<UtcTime> first;
  std::optional<UtcTime> last;
  for (size_t c = 0; c < kChartedParameters.size(); ++c) {
    ParameterChart& chart = result.charts[c];
    chart.parameter = kChartedParameters[c];
    for (const Entry& entry : entries) {
      // Skips entries of another model, parameters a recalibration kept from its base, and values
      // that are not finite.
      if (!entry.params || !entry.measured[chart.parameter] ||
          !std::isfinite((*entry.params)[chart.parameter])) {
        continue;
      }
      // Retired entries of any kind go to `retired`; active recalibrations are kept apart from the
      // active table fits.
      const HistoryChartPoint point{.at = entry.created,
                                    .value = (*entry.params)[chart.parameter],
                                    .standardError = Bar(entry.standardErrors[chart.parameter]),
                                    .id = entry.id};
      (!entry.Active()                                ? chart.retired
       : entry.kind == CalibrationKind::Recalibration ? chart.recalibrations
                                                      : chart.active)
          .push_back(point);
      // The time axis covers every point drawn in any of the charts.
      first = first ? std::min(*first, entry.created) : entry.created;
      last = last ? std::max(*last, entry.created) : entry.created;
    }
    for (std::vector<HistoryChartPoint>* points :
         {&chart.active, &chart.recalibrations, &chart.retired}) {
      std::sort(points->begin(), points->end(), Earlier);
    }
    // The count includes all three series of this chart, so 101 points draw no bars at all.
    chart.errorBars =
        chart.active.size() + chart.recalibrations.size() + chart.retired.size() <= kMaxErrorBars;
    // Example: atFirst 7.0 and perDay -0.001, 30 days after fittedFrom, gives 6.97.
    if (drift.parameters && drift.fittedFrom) {
      const ParameterDrift& line = (*drift.parameters)[chart.parameter];
      const auto valueAt = [&](UtcTime at) {
        const double days = static_cast<double>((at - *drift.fittedFrom).count()) / kSecondsPerDay;
        return line.atFirst + line.perDay * days;
      };
      chart.drift = HistoryChartLine{.from = line.from,
                                     .to = line.to,
                                     .valueFrom = valueAt(line.from),
                                     .valueTo = valueAt(line.to)};
    }
  }
  // No finite measured value in any chart gives nothing to draw.
  if (!first) return std::nullopt;
  for (ParameterChart& chart : result.charts) SetValueRange(chart);
  const std::chrono::seconds span = *last - *first;
  // Example: a span of 100 days gives 5 days of padding on each side; a single moment gives one
  // day. ceil rounds the padding up to a whole second.
  const std::chrono::seconds pad =
      span.count() > 0 ? std::chrono::seconds(static_cast<std::int64_t>(
                             std::ceil(kPadding * static_cast<double>(span.count()))))
                       : std::chrono::seconds(static_cast<std::int64_t>(kSecondsPerDay));
  result.from = *first - pad;
  result.to = *last + pad;
  return result;
}

}  // namespace kalvory
