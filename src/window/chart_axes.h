// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QChart;
class QChartView;

namespace kalvory {

// Gives a chart its two value axes, titled and ranged, with round numbers at
// the ticks, attached to every series it holds; and hides the legend's
// markers of the series that have no name. `labelFormat` is the axes' printf
// format ("%g" keeps labels short on a small chart); empty: Qt's own.
void AddValueAxes(QChart* chart, const QString& xTitle, double xFrom, double xTo,
                  const QString& yTitle, double yFrom, double yTo, const QString& labelFormat = {});

// Shows `chart` in `view` in place of the one before, which it deletes.
void ReplaceChart(QChartView* view, QChart* chart);

}  // namespace kalvory
