// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_chart.h"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace kalvory {
namespace {

constexpr double kAxisMargin = 0.05;  // of the span, either side
constexpr double kLeastPhMargin = 0.05;
constexpr double kLeastTemperatureMargin = 0.5;

// The first value sets both ends; later ones only push them outward.
void Widen(std::optional<double>& low, std::optional<double>& high, double value) {
  low = low ? std::min(*low, value) : value;
  high = high ? std::max(*high, value) : value;
}

// The least and greatest value of points that hold every extreme.
void Reach(const std::vector<TimePoint>& points, std::optional<double>& low,
           std::optional<double>& high) {
  for (const TimePoint& point : points) Widen(low, high, point.value);
}

// The margin is 5% of the span each side but never less than least: pH 6.8 to 7.2 spans 0.4, 5% is
// 0.02, so the floor 0.05 gives 6.75 to 7.25.
std::pair<double, double> Padded(double low, double high, double least) {
  const double margin = std::max(kAxisMargin * (high - low), least);
  return {low - margin, high + margin};
}

}  // namespace

void LogChartData::Row(const ConvertedRow& row) {
  const PhReading& reading = row.reading.reading;
  // A row without pH adds nothing to the pH series or bands but still adds its temperature below.
  if (reading.ph) {
    ph_.Add(row.time, *reading.ph);
    // Without a U95 the band is the line itself.
    const double u95 = reading.u95.value_or(0.0);
    upper_.Add(row.time, *reading.ph + u95);
    lower_.Add(row.time, *reading.ph - u95);
    // Extrapolated readings never widen the trusted ranges; the usable range also leaves out
    // unusable readings and those at an extrapolated temperature, each reading widened by its U95
    // both ways.
    if (!reading.extrapolated) {
      Widen(inRangeLow_, inRangeHigh_, *reading.ph - u95);
      Widen(inRangeLow_, inRangeHigh_, *reading.ph + u95);
      if (reading.usable && !row.reading.temperatureExtrapolated) {
        Widen(usableLow_, usableHigh_, *reading.ph - u95);
        Widen(usableLow_, usableHigh_, *reading.ph + u95);
      }
    }
  }
  if (row.temperature) temperature_.Add(row.time, *row.temperature);
}

std::optional<std::pair<double, double>> LogChartData::TrustedBand() const {
  // The usable range is preferred; both ends of each range are set together, so testing the low
  // end suffices.
  if (usableLow_) return std::pair{*usableLow_, *usableHigh_};
  if (inRangeLow_) return std::pair{*inRangeLow_, *inRangeHigh_};
  return std::nullopt;
}

LogChart PlotLogChart(const LogChartData& data, int columns, int maxTicks) {
  LogChart chart;
  std::optional<StampTime> from;
  std::optional<StampTime> to;
  // The time span covers both series, so temperatures logged without any pH still set it.
  for (const TimeEnvelope* envelope : {&data.Ph(), &data.Temperature()}) {
    if (envelope->Empty()) continue;
    from = from ? std::min(*from, *envelope->Earliest()) : *envelope->Earliest();
    to = to ? std::max(*to, *envelope->Latest()) : *envelope->Latest();
  }
  if (!from) return chart;
  chart.from = *from;
  chart.to = *to;
  // A single instant is widened to two minutes so the ticks and columns have a span to divide.
  if (chart.from == chart.to) {
    chart.from -= std::chrono::minutes{1};
    chart.to += std::chrono::minutes{1};
  }
  chart.ticks = TimeTicks(chart.from, chart.to, maxTicks);

  // Each series is cut to per-column extremes; the band's upper edge keeps greatest values and its
  // lower edge least ones, so decimation never narrows the band.
  const auto decimate = [&](const TimeEnvelope& envelope, Extremes keep) {
    const std::vector<TimePoint> kept = envelope.Points();
    return MinMaxPerColumn(kept, chart.from, chart.to, columns, keep);
  };
  chart.ph = decimate(data.Ph(), Extremes::Both);
  chart.bandUpper = decimate(data.BandUpper(), Extremes::Greatest);
  chart.bandLower = decimate(data.BandLower(), Extremes::Least);
  chart.temperature = decimate(data.Temperature(), Extremes::Both);
  // A negative column count is taken as zero.
  const auto columnCount = static_cast<size_t>(std::max(columns, 0));
  // An envelope is drawn when either decimated series still has more points than columns.
  chart.envelope = chart.ph.size() > columnCount || chart.temperature.size() > columnCount;
  if (chart.envelope) {
    // A few pixels a step: a step of one pixel catches a daily cycle at a
    // different phase in each column, and the envelope's edges zigzag into
    // stripes; a wider one holds whole cycles and reads as a band.
    const int steps = std::max(1, columns / kEnvelopePixels);
    const auto edge = [&](const TimeEnvelope& envelope, Extremes keep) {
      const std::vector<TimePoint> kept = envelope.Points();
      return MinMaxPerColumn(kept, chart.from, chart.to, steps, keep);
    };
    chart.phLeast = edge(data.Ph(), Extremes::Least);
    chart.phGreatest = edge(data.Ph(), Extremes::Greatest);
    chart.temperatureLeast = edge(data.Temperature(), Extremes::Least);
    chart.temperatureGreatest = edge(data.Temperature(), Extremes::Greatest);
  }

  std::optional<double> phLow;
  std::optional<double> phHigh;
  // The pH axis spans the trusted band and every plotted pH point, so an extrapolated outlier
  // still shows.
  if (const auto band = data.TrustedBand()) std::tie(phLow, phHigh) = *band;
  Reach(chart.ph, phLow, phHigh);
  if (phLow) std::tie(chart.phLow, chart.phHigh) = Padded(*phLow, *phHigh, kLeastPhMargin);
  std::optional<double> low;
  std::optional<double> high;
  // Temperatures have no trusted band; their axis follows the plotted points with a floor of half
  // a degree.
  Reach(chart.temperature, low, high);
  if (low) {
    const auto [padLow, padHigh] = Padded(*low, *high, kLeastTemperatureMargin);
    chart.temperatureLow = padLow;
    chart.temperatureHigh = padHigh;
  }
  return chart;
}

// Chart coordinates are milliseconds since the clock's epoch as a double.
double ChartMilliseconds(StampTime time) {
  return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

}  // namespace kalvory
