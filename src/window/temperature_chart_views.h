// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QString>

#include "temperature/temperature_charts.h"

class QChartView;
class QWidget;

namespace kalvory {

// The Temperature Calibration window's charts (Qt Charts), drawn from what
// temperature_charts.h computes.

// A chart view that takes no focus (the tables beside it carry the numbers)
// and has `accessibleName`.
QChartView* MakeTemperatureChartView(QWidget* parent, const char* objectName,
                                     const QString& accessibleName);

// The colour of the temperature `index` of `count`: blue for the coldest
// through green to red for the warmest.
QColor TemperatureColour(size_t index, size_t count);

// The points and the joint fit's curve at each temperature, one colour a
// temperature, the legend in °C.
void DrawTemperatureCurves(QChartView* view, const TemperatureCurvesChart& chart);

// One parameter against temperature: the groups' own values with their 95 %
// bars, the joint line and its 95 % band.
void DrawParameterTrend(QChartView* view, const ParameterTrend& trend, const QString& caption);

// Empties the view.
void ClearChart(QChartView* view);

}  // namespace kalvory
