// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

#include "fit/model_builder.h"
#include "history/history_charts.h"

class QChart;
class QChartView;

namespace kalvory {

// Draws the chart of parameter `index` (of kChartedParameters) of a sensor's
// history as HistoryChartsOf laid it out: each calibration with its ± SE
// bar, recalibrations as orange squares (only on the charts of the parameters
// they measured), retired ones hollow and grey, the drift's line dashed, the dates on a
// date-time axis in local time. Only its title without `charts` (nothing to
// draw). The caller owns the chart.
QChart* MakeHistoryChart(const HistoryCharts* charts, std::size_t index);

// Shows `chart` in `view`, deleting the one shown before.
void ShowChart(QChartView* view, QChart* chart);

}  // namespace kalvory
