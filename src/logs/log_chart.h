// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "logs/converted_row.h"
#include "logs/time_envelope.h"
#include "logs/time_ticks.h"

namespace kalvory {

// What the chart of a converted log is drawn from, gathered from the rows as
// they come, in fixed memory however long the log: the pH, the edges of its
// U95 band (pH ± U95) and the temperature over time (TimeEnvelope each), and
// how far the band of the trustworthy rows reaches.
class LogChartData : public RowSink {
 public:
  void Row(const ConvertedRow& row) override;

  const TimeEnvelope& Ph() const { return ph_; }
  const TimeEnvelope& BandUpper() const { return upper_; }
  const TimeEnvelope& BandLower() const { return lower_; }
  const TimeEnvelope& Temperature() const { return temperature_; }
  // The least and greatest edge of the band of the rows read without a flag
  // (within the usable range), or when there are none of the rows read within
  // the calibration's pH range (not extrapolated); none without either.
  std::optional<std::pair<double, double>> TrustedBand() const;

 private:
  TimeEnvelope ph_;
  TimeEnvelope upper_;
  TimeEnvelope lower_;
  TimeEnvelope temperature_;
  std::optional<double> usableLow_;
  std::optional<double> usableHigh_;
  std::optional<double> inRangeLow_;
  std::optional<double> inRangeHigh_;
};

// The width in pixel columns of one step of a chart's envelope.
inline constexpr int kEnvelopePixels = 4;

// A chart of pH against time with its U95 band and the temperature on a
// second axis, ready to draw: each line at most two points per column
// (MinMaxPerColumn), the band one point per column on each edge (its highest
// upper and lowest lower edge).
struct LogChart {
  // The time axis: the first and last row's moments (a minute either side
  // when they are one), and its ticks.
  StampTime from;
  StampTime to;
  std::vector<TimeTick> ticks;
  std::vector<TimePoint> ph;
  std::vector<TimePoint> bandUpper;
  std::vector<TimePoint> bandLower;
  std::vector<TimePoint> temperature;
  // Whether the pH or the temperature has more points than the plot has
  // columns. A line through them then zigzags into a solid band in which the
  // pH, its band and the temperature are hard to tell apart, so each is drawn
  // as its envelope instead: per step of kEnvelopePixels columns its least
  // value (…Least) and its greatest (…Greatest), one point a step each.
  // Empty without `envelope`.
  bool envelope = false;
  std::vector<TimePoint> phLeast;
  std::vector<TimePoint> phGreatest;
  std::vector<TimePoint> temperatureLeast;
  std::vector<TimePoint> temperatureGreatest;
  // The pH axis covers every pH and the trusted band (TrustedBand), and a
  // twentieth of that on either side (at least 0.05 pH). The band of an
  // extrapolated reading can be a hundred times wider; it runs off the edge
  // rather than flatten the rest. 0 to 14 without a pH.
  double phLow = 0.0;
  double phHigh = 14.0;
  // The temperature axis, padded the same way (at least 0.5 °C); none
  // without a temperature.
  std::optional<double> temperatureLow;
  std::optional<double> temperatureHigh;
};

// The chart for a plot `columns` pixels wide with at most `maxTicks` labels
// on the time axis. Nothing to draw (no row) gives empty lines on the default
// axes.
LogChart PlotLogChart(const LogChartData& data, int columns, int maxTicks);

// A moment as the charts of the window take it: milliseconds since 1970 in UTC.
double ChartMilliseconds(StampTime time);

}  // namespace kalvory
