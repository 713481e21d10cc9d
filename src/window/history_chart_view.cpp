// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/history_chart_view.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <string_view>
#include <vector>

namespace kalvory {
namespace {

QDateTime LocalOf(UtcTime time) {
  return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count()).toLocalTime();
}

// A moment as the chart's date-time axis takes it: milliseconds since 1970.
qreal ChartTime(UtcTime time) {
  return static_cast<qreal>(time.time_since_epoch().count()) * 1000.0;
}

QLineSeries* Line(QChart* chart, const QString& name, const QPen& pen) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

QScatterSeries* Points(QChart* chart, const QString& name, const std::vector<HistoryChartPoint>& at,
                       const QColor& fill, const QColor& border) {
  auto* series = new QScatterSeries(chart);
  series->setName(name);
  series->setMarkerSize(9);
  series->setColor(fill);
  series->setBorderColor(border);
  for (const HistoryChartPoint& point : at) series->append(ChartTime(point.at), point.value);
  chart->addSeries(series);
  return series;
}

}  // namespace

QChart* MakeHistoryChart(const HistoryCharts* charts, std::size_t index) {
  auto* chart = new QChart;
  const std::string_view caption = kParameterCaptions[kChartedParameters[index]];
  chart->setTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
  if (charts == nullptr) return chart;

  const ParameterChart& drawn = charts->charts[index];
  if (drawn.errorBars) {
    const QPen bar(QColor(90, 90, 90), 1.2);
    for (const auto* points : {&drawn.active, &drawn.recalibrations, &drawn.retired}) {
      for (const HistoryChartPoint& point : *points) {
        if (!point.standardError) continue;
        QLineSeries* series = Line(chart, QString(), bar);
        series->append(ChartTime(point.at), point.value - *point.standardError);
        series->append(ChartTime(point.at), point.value + *point.standardError);
      }
    }
  }
  if (drawn.drift) {
    QLineSeries* line =
        Line(chart, QStringLiteral("Drift"), QPen(QColor(20, 60, 200), 2, Qt::DashLine));
    line->append(ChartTime(drawn.drift->from), drawn.drift->valueFrom);
    line->append(ChartTime(drawn.drift->to), drawn.drift->valueTo);
  }
  Points(chart, drawn.errorBars ? QStringLiteral("Active \u00b1 SE") : QStringLiteral("Active"),
         drawn.active, QColor(200, 40, 40), QColor(200, 40, 40));
  if (!drawn.recalibrations.empty()) {
    // A recalibration is fewer buffers than a table: a marker of its own.
    QScatterSeries* recalibrations =
        Points(chart, QStringLiteral("Recalibration"), drawn.recalibrations, QColor(240, 150, 20),
               QColor(150, 80, 0));
    recalibrations->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  }
  if (!drawn.retired.empty()) {
    Points(chart, QStringLiteral("Retired"), drawn.retired, Qt::white, QColor(120, 120, 120));
  }

  auto* time = new QDateTimeAxis;
  time->setTickCount(4);
  // Short enough to fit under a narrow chart; the table has the whole dates.
  time->setFormat(QStringLiteral("MMM d"));
  time->setRange(LocalOf(charts->from), LocalOf(charts->to));
  auto* value = new QValueAxis;
  value->setRange(drawn.low, drawn.high);
  value->applyNiceNumbers();
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(value, Qt::AlignLeft);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(time);
    series->attachAxis(value);
  }
  // The error bars are series without names: they stay out of the legend.
  chart->legend()->setAlignment(Qt::AlignBottom);
  // Each entry as its series is drawn: a dot for the calibrations, a dashed
  // stroke for the drift line, never a square for a line.
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  for (QLegendMarker* marker : chart->legend()->markers()) {
    if (marker->label().isEmpty()) marker->setVisible(false);
  }
  return chart;
}

void ShowChart(QChartView* view, QChart* chart) {
  QChart* old = view->chart();
  view->setChart(chart);
  delete old;
}

}  // namespace kalvory
