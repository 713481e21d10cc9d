// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/temperature_chart_views.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QScatterSeries>
#include <algorithm>
#include <cmath>
#include <vector>

#include "temperature/temperature_warnings.h"
#include "window/chart_axes.h"

namespace kalvory {
namespace {

// Labels short enough for the small charts.
const QString kShortLabels = QStringLiteral("%g");

QString Caption(double celsius) {
  return QString::fromStdString(FormatTemperature(celsius));
}

// Shows `chart` in `view` in place of the one before, with little margin
// around it: the window holds five charts.
void Replace(QChartView* view, QChart* chart) {
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->layout()->setContentsMargins(0, 0, 0, 0);
  chart->setBackgroundRoundness(0);
  ReplaceChart(view, chart);
}

// The points of a scatter series as drawn in `pixels`: at most one in each
// pixel of the plot, where markers several pixels wide would cover each
// other anyway, in the order given. A table of 65,000 points then draws as
// quickly as a few thousand.
QList<QPointF> OnePointAPixel(const std::vector<ChartPoint>& points, double xFrom, double xTo,
                              double yLow, double yHigh, QSize pixels) {
  const int width = std::max(1, pixels.width());
  const int height = std::max(1, pixels.height());
  const double xScale = xTo > xFrom ? width / (xTo - xFrom) : 0.0;
  const double yScale = yHigh > yLow ? height / (yHigh - yLow) : 0.0;
  // The pixel of a value, kept in the plot: a point on the edge is drawn
  // there too.
  const auto pixel = [](double offset, double scale, int count) {
    const double at = std::clamp(offset * scale, 0.0, static_cast<double>(count - 1));
    return static_cast<size_t>(std::isfinite(at) ? at : 0.0);
  };
  std::vector<bool> taken(static_cast<size_t>(width) * static_cast<size_t>(height));
  QList<QPointF> kept;
  for (const ChartPoint& p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    const size_t cell = pixel(p.y - yLow, yScale, height) * static_cast<size_t>(width) +
                        pixel(p.x - xFrom, xScale, width);
    if (taken[cell]) continue;
    taken[cell] = true;
    kept.append(QPointF(p.x, p.y));
  }
  return kept;
}

// The plot's size in pixels: the view's, or a usual one while the window has
// not been laid out yet.
QSize PlotPixels(const QChartView* view) {
  return view->size().expandedTo(QSize(400, 300));
}

QLineSeries* Line(QChart* chart, const QString& name, const QPen& pen) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

}  // namespace

QChartView* MakeTemperatureChartView(QWidget* parent, const char* objectName,
                                     const QString& accessibleName) {
  auto* view = new QChartView(parent);
  view->setObjectName(QLatin1String(objectName));
  view->setAccessibleName(accessibleName);
  view->setRenderHint(QPainter::Antialiasing);
  view->setFocusPolicy(Qt::NoFocus);
  return view;
}

QColor TemperatureColour(size_t index, size_t count) {
  const double part = count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0;
  return QColor::fromHsvF(static_cast<float>(0.66 * (1.0 - part)), 0.85f, 0.8f);
}

void DrawTemperatureCurves(QChartView* view, const TemperatureCurvesChart& chart) {
  auto* drawn = new QChart;
  drawn->setTitle(QStringLiteral("Points and fitted curves"));
  const size_t count = chart.curves.size();
  for (size_t i = 0; i < count; ++i) {
    const TemperatureCurve& curve = chart.curves[i];
    const QColor colour = TemperatureColour(i, count);
    QLineSeries* fitted = Line(drawn, Caption(curve.temperature), QPen(colour, 2));
    QList<QPointF> line;
    line.reserve(static_cast<qsizetype>(curve.fitted.size()));
    for (const ChartPoint& p : curve.fitted) line.append(QPointF(p.x, p.y));
    // Each series' points replaced at once: one change and one redraw.
    fitted->replace(line);
    auto* points = new QScatterSeries(drawn);
    points->setMarkerSize(7);
    points->setColor(colour);
    points->setBorderColor(colour.darker(130));
    points->replace(OnePointAPixel(curve.points, chart.phFrom, chart.phTo, chart.rawLow,
                                   chart.rawHigh, PlotPixels(view)));
    drawn->addSeries(points);
  }
  AddValueAxes(drawn, QStringLiteral("pH"), chart.phFrom, chart.phTo, QStringLiteral("Raw value"),
               chart.rawLow, chart.rawHigh, kShortLabels);
  drawn->legend()->setAlignment(Qt::AlignRight);
  Replace(view, drawn);
}

void DrawParameterTrend(QChartView* view, const ParameterTrend& trend, const QString& caption) {
  auto* drawn = new QChart;
  drawn->setTitle(caption);
  drawn->legend()->hide();
  const QColor joint(40, 90, 170);
  if (!trend.line.empty() && trend.line.front().halfWidth) {
    auto* upper = new QLineSeries(drawn);
    auto* lower = new QLineSeries(drawn);
    for (const ValueWithInterval& at : trend.line) {
      upper->append(at.temperature, at.value + *at.halfWidth);
      lower->append(at.temperature, at.value - *at.halfWidth);
    }
    auto* band = new QAreaSeries(upper, lower);
    band->setColor(QColor(joint.red(), joint.green(), joint.blue(), 50));
    band->setBorderColor(Qt::transparent);
    drawn->addSeries(band);
  }
  QLineSeries* line = Line(drawn, QString(), QPen(joint, 2));
  for (const ValueWithInterval& at : trend.line) line->append(at.temperature, at.value);
  const size_t count = trend.groups.size();
  for (size_t i = 0; i < count; ++i) {
    const ValueWithInterval& group = trend.groups[i];
    const QColor colour = TemperatureColour(i, count);
    if (group.halfWidth) {
      QLineSeries* bar = Line(drawn, QString(), QPen(colour.darker(120), 1.5));
      bar->append(group.temperature, group.value - *group.halfWidth);
      bar->append(group.temperature, group.value + *group.halfWidth);
    }
    auto* value = new QScatterSeries(drawn);
    value->setMarkerSize(7);
    value->setColor(colour);
    value->append(group.temperature, group.value);
    drawn->addSeries(value);
  }
  AddValueAxes(drawn, QStringLiteral("T (\u00b0C)"), trend.temperatureFrom, trend.temperatureTo,
               QString(), trend.valueLow, trend.valueHigh, kShortLabels);
  Replace(view, drawn);
}

void ClearChart(QChartView* view) {
  Replace(view, new QChart);
}

}  // namespace kalvory
