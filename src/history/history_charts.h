// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "history/drift.h"
#include "history/entry.h"

namespace kalvory {

// What the charts of a sensor's history show: pH0, I(R,min) and I(R,max)
// against time, each calibration with its standard error, the retired ones
// apart, and the drift's weighted line. A front end only draws it.

// The parameters charted, in the order of the charts: pH0 first, as the
// drift and the due date concern it most; then the two plateaus.
inline constexpr std::array<std::size_t, 3> kChartedParameters = {kPh0, 0, 1};

// Error bars are drawn for at most this many calibrations in a chart. Beyond
// that the bars hide one another and the points, and drawing each one costs
// the window more than all the points together.
inline constexpr std::size_t kMaxErrorBars = 100;

struct HistoryChartPoint {
  UtcTime at;
  double value = 0.0;
  std::optional<double> standardError;  // none, or a positive finite number
  EntryId id = 0;
  bool operator==(const HistoryChartPoint&) const = default;
};

// A straight line between two moments.
struct HistoryChartLine {
  UtcTime from;
  UtcTime to;
  double valueFrom = 0.0;
  double valueTo = 0.0;
  bool operator==(const HistoryChartLine&) const = default;
};

struct ParameterChart {
  std::size_t parameter = kPh0;  // the index in SigmoidValues and kParameterCaptions
  // Each in the order of time, then of number. `active` holds the active
  // calibrations fitted to a table, `recalibrations` the active
  // recalibrations that measured this parameter, drawn with a marker of their
  // own; a recalibration shows nothing for a parameter it kept.
  std::vector<HistoryChartPoint> active;
  std::vector<HistoryChartPoint> recalibrations;
  std::vector<HistoryChartPoint> retired;
  // The drift's line over the entries that measured this parameter and were
  // fitted; none without a drift.
  std::optional<HistoryChartLine> drift;
  bool errorBars = true;  // whether to draw each point's ± standard error
  // The value axis: every point with its error bar and the line, padded by a
  // twentieth of their spread on either side.
  double low = 0.0;
  double high = 0.0;
};

struct HistoryCharts {
  // The time axis, shared by the charts: every calibration drawn, padded by a
  // twentieth of their span on either side, or a day when they share one
  // moment.
  UtcTime from;
  UtcTime to;
  std::array<ParameterChart, kChartedParameters.size()> charts;
};

// The charts of a sensor's entries (in any order) and of their drift, which
// must be AnalyseDrift's report of the same entries. Entries without the
// sigmoid's parameters (another model) and values that are not finite are not
// drawn; a standard error that is not a positive finite number draws no bar.
// None when there is nothing to draw.
std::optional<HistoryCharts> HistoryChartsOf(std::span<const Entry> entries,
                                             const DriftReport& drift);

}  // namespace kalvory
