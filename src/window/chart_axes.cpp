// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/chart_axes.h"

#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QValueAxis>

namespace kalvory {
namespace {

// applyNiceNumbers widens the given range to round tick values, so the axis can reach past `from`
// and `to`. An empty format leaves Qt's default labels.
QValueAxis* ValueAxis(const QString& title, double from, double to, const QString& labelFormat) {
  auto* axis = new QValueAxis;
  axis->setTitleText(title);
  axis->setRange(from, to);
  axis->applyNiceNumbers();
  if (!labelFormat.isEmpty()) axis->setLabelFormat(labelFormat);
  return axis;
}

}  // namespace

// Only the series already in the chart are attached to both axes, so add the series before this
// call. The same label format goes to both axes.
void AddValueAxes(QChart* chart, const QString& xTitle, double xFrom, double xTo,
                  const QString& yTitle, double yFrom, double yTo, const QString& labelFormat) {
  QValueAxis* x = ValueAxis(xTitle, xFrom, xTo, labelFormat);
  QValueAxis* y = ValueAxis(yTitle, yFrom, yTo, labelFormat);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(x);
    series->attachAxis(y);
  }
  // A series without a name gets no legend entry.
  for (QLegendMarker* marker : chart->legend()->markers()) {
    if (marker->label().isEmpty()) marker->setVisible(false);
  }
}

// The view takes the new chart before the old one is deleted, since setChart passes ownership but
// leaves the previous chart alive; deleting a null old chart does nothing.
void ReplaceChart(QChartView* view, QChart* chart) {
  QChart* old = view->chart();
  view->setChart(chart);
  delete old;
}

}  // namespace kalvory
