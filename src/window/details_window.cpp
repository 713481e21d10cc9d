// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/details_window.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollArea>
#include <QStyle>
#include <QSvgGenerator>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "analysis/chart_ranges.h"
#include "calibration/curve.h"
#include "window/accessible_window.h"
#include "window/chart_axes.h"
#include "window/read_only_table.h"

namespace kalvory {
namespace {

// The parameters table before a fit: the sigmoid's four.
constexpr int kLeastParameterRows = 4;

// Six significant digits in 'g' form, so 7.123456789 shows as "7.12346". Every visible cell and
// label uses this; Full goes only into tooltips.
QString Significant(double value) {
  return QString::number(value, 'g', 6);
}

// Seventeen significant digits are enough to read back the same double, so a tooltip holds the
// value exactly as stored.
QString Full(double value) {
  return QString::number(value, 'g', 17);
}

// An absent value shows as "-", so a missing standard error or R² still fills its cell; format is
// called only when a value is present.
QString Maybe(const std::optional<double>& value, QString (*format)(double)) {
  return value ? format(*value) : QStringLiteral("-");
}

// One new item per cell from column 0, each owned by the table. The row must already be below the
// row count, which Refresh sets before filling.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
  for (int column = 0; column < cells.size(); ++column) {
    table->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
}

// A label that shows a value: its text is what a screen reader reads, and
// its description says what the value is.
QLabel* MakeValueLabel(QWidget* parent, const char* name, const QString& role) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setAccessibleDescription(role);
  return label;
}

// The accessible name drops the '&' mnemonic markers, so "Save &Plot…" is read as "Save Plot…".
// The copy is needed because remove changes the string in place.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
  return button;
}

// The series is parented to the chart and added to it, so the chart owns it. An empty name is
// passed for the second asymptote and for the error bars.
QLineSeries* Line(QChart* chart, const QString& name, QPen pen) {
  auto* series = new QLineSeries(chart);
  series->setName(name);
  series->setPen(pen);
  chart->addSeries(series);
  return series;
}

}  // namespace

// The tables, plots and notices sit in a scrolling pane, while the button row stays below it and
// in view. Refresh runs last, after every widget it writes to exists.
DetailsWindow::DetailsWindow(const CalibrationSession& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
  setObjectName(QStringLiteral("DetailsWindow"));
  PresentAsWindow(this);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);

  // One style sheet serves both the stale and the failed-fit notice.
  const QString notice = QStringLiteral("QLabel { color: #a00000; font-weight: bold; }");
  // The stale text is fixed here; Refresh only shows or hides the label.
  stale_ = MakeValueLabel(content, "lblStale", QStringLiteral("Stale notice"));
  stale_->setText(QStringLiteral("This shows the last fit, not the current table."));
  stale_->setStyleSheet(notice);
  layout->addWidget(stale_);
  // Its text comes from the session in Refresh and can be long, hence the word wrap.
  failed_ = MakeValueLabel(content, "lblFitFailed", QStringLiteral("Failed fit notice"));
  failed_->setStyleSheet(notice);
  failed_->setWordWrap(true);
  layout->addWidget(failed_);

  parameters_ =
      MakeReadOnlyTable(content, "tblParameters", QStringLiteral("Parameters"),
                        {QStringLiteral("Parameter"), QStringLiteral("Value"),
                         QStringLiteral("Standard error"), QStringLiteral("Relative error %"),
                         QStringLiteral("95 % low"), QStringLiteral("95 % high")});
  // Every parameter in sight, the columns sharing the pane's width.
  KeepRowsInSight(parameters_, kLeastParameterRows);
  layout->addWidget(parameters_);

  // Selectable, so the figures can be copied out of the label.
  goodness_ = MakeValueLabel(content, "lblGoodness", QStringLiteral("Goodness of fit"));
  goodness_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(goodness_);

  warnings_ = new QListWidget(content);
  warnings_->setObjectName(QStringLiteral("lstWarnings"));
  warnings_->setAccessibleName(QStringLiteral("Warnings"));
  warnings_->setWordWrap(true);
  // Every warning whole, however long: the pane scrolls, the list does not.
  KeepItemsInSight(warnings_);
  layout->addWidget(warnings_);

  range_ = MakeValueLabel(content, "lblUsableRange", QStringLiteral("Usable range"));
  layout->addWidget(range_);

  // The minimum heights keep both plots readable inside the scrolling pane. SavePlot renders each
  // view at its current size.
  curveView_ = new QChartView(content);
  curveView_->setObjectName(QStringLiteral("chtCurve"));
  curveView_->setAccessibleName(QStringLiteral("Calibration curve plot"));
  curveView_->setRenderHint(QPainter::Antialiasing);
  curveView_->setMinimumHeight(380);
  layout->addWidget(curveView_);
  errorView_ = new QChartView(content);
  errorView_->setObjectName(QStringLiteral("chtErrors"));
  errorView_->setAccessibleName(QStringLiteral("pH error plot"));
  errorView_->setRenderHint(QPainter::Antialiasing);
  errorView_->setMinimumHeight(240);
  layout->addWidget(errorView_);

  points_ =
      MakeReadOnlyTable(content, "tblPoints", QStringLiteral("Points"),
                        {QStringLiteral("pH"), QStringLiteral("Raw"), QStringLiteral("Fitted"),
                         QStringLiteral("Residual"), QStringLiteral("Read-back pH"),
                         QStringLiteral("pH error"), QStringLiteral("U95")});
  points_->setMinimumHeight(220);
  layout->addWidget(points_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrDetails"));
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  // No focus on the scroll area itself, so Tab goes straight to the tables and buttons inside it.
  scroll->setFocusPolicy(Qt::NoFocus);

  auto* buttons = new QHBoxLayout;
  // The stretch pushes the whole button row to the right.
  buttons->addStretch();
  QPushButton* copy = MakeButton(this, "cmdCopyDetails", QStringLiteral("&Copy"));
  QPushButton* savePlot = MakeButton(this, "cmdSavePlot", QStringLiteral("Save &Plot\u2026"));
  // Created here, so that Tab reaches it just before the Save it is for.
  calibrationTemperature_ = new QLineEdit(this);
  calibrationTemperature_->setObjectName(QStringLiteral("txtCalibrationTemperature"));
  calibrationTemperature_->setAccessibleName(QStringLiteral("Calibration temperature (\u00b0C)"));
  calibrationTemperature_->setPlaceholderText(QStringLiteral("not recorded"));
  calibrationTemperature_->setMaximumWidth(110);
  auto* temperatureCaption =
      new QLabel(QStringLiteral("Calibration &temperature (\u00b0C):"), this);
  temperatureCaption->setObjectName(QStringLiteral("lblCalibrationTemperature"));
  // The buddy makes Alt+T in the caption move focus to the temperature box.
  temperatureCaption->setBuddy(calibrationTemperature_);
  QPushButton* saveCalibration =
      MakeButton(this, "cmdSaveCalibration", QStringLiteral("&Save Calibration\u2026"));
  QPushButton* close = MakeButton(this, "cmdCloseDetails", QStringLiteral("C&lose"));
  buttons->addWidget(copy);
  buttons->addWidget(savePlot);
  buttons->addWidget(temperatureCaption);
  buttons->addWidget(calibrationTemperature_);
  buttons->addWidget(saveCalibration);
  buttons->addWidget(close);
  // Copy writes straight to the clipboard with no dialog and so adds nothing to any modal count.
  connect(copy, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(TablesText()); });
  connect(savePlot, &QPushButton::clicked, this, &DetailsWindow::SavePlotClicked);
  // The signal is re-emitted rather than handled, so saving stays with the window that owns the
  // session.
  connect(saveCalibration, &QPushButton::clicked, this, &DetailsWindow::SaveCalibrationClicked);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* outer = new QVBoxLayout(this);
  outer->addWidget(scroll);
  outer->addLayout(buttons);
  ResizeWithinScreen(this, QSize(820, 900));
  setWindowTitle(QStringLiteral("Calibration Details"));
  Refresh();
}

// The failed-fit notice is set before the null check, so it appears even when no fit was kept.
// Without a last fit, the tables, labels and charts keep whatever they showed before.
void DetailsWindow::Refresh() {
  const FittedCalibration* fit = session_.LastFit();
  failed_->setVisible(session_.FailedFitNotice().has_value());
  // value_or gives a hidden notice empty text rather than the previous message.
  failed_->setText(QString::fromStdString(session_.FailedFitNotice().value_or(std::string())));
  if (fit == nullptr) return;
  stale_->setVisible(session_.Stale());
  const Analysis& a = fit->analysis;
  const Calibration& c = a.calibration;
  const Curve curve(c.terms);
  // The names are indexed by the same k as params, standard errors and ci95, so each must have at
  // least as many entries as params.
  const std::vector<std::string>& names = curve.ParameterNames();

  // Setting the row count to the parameter count drops rows left over from a fit with more
  // parameters.
  parameters_->setRowCount(static_cast<int>(c.params.size()));
  for (size_t k = 0; k < c.params.size(); ++k) {
    const double value = c.params[k];
    std::optional<double> se;
    std::optional<double> relative;
    std::optional<double> low;
    std::optional<double> high;
    if (a.standardErrors) {
      se = (*a.standardErrors)[k];
      // A percentage of the absolute value: se 0.02 on a value of -0.5 gives 100 × 0.02 / 0.5 = 4.
      // A zero value leaves it as "-" instead of dividing by zero.
      if (value != 0.0) relative = 100.0 * *se / std::abs(value);
    }
    if (a.ci95) {
      low = (*a.ci95)[k].low;
      high = (*a.ci95)[k].high;
    }
    SetRow(parameters_, static_cast<int>(k),
           {QString::fromStdString(names[k]), Significant(value), Maybe(se, Significant),
            Maybe(relative, Significant), Maybe(low, Significant), Maybe(high, Significant)});
    // Column c holds full[c - 1] for columns 1 to 5. The name column gets no tooltip, and an
    // absent value gets none either.
    const std::optional<double> full[] = {value, se, relative, low, high};
    for (int column = 1; column <= 5; ++column) {
      if (full[column - 1]) {
        parameters_->item(static_cast<int>(k), column)->setToolTip(Full(*full[column - 1]));
      }
    }
  }
  // Run again because the row count may just have changed.
  KeepRowsInSight(parameters_, kLeastParameterRows);
  FitColumnsToContents(parameters_, true);

  // The first arg call fills %1 to %5 with its five strings, and the second fills %6 with the
  // degrees of freedom.
  QString goodness =
      QStringLiteral("Sum of squares: %1    RMS error: %2    Residual SD: %3\n"
                     "R\u00b2: %4    Adjusted R\u00b2: %5    Degrees of freedom: %6")
          .arg(Significant(fit->result.sumOfSquares), Maybe(fit->result.rms, Significant),
               Maybe(c.residualSd, Significant), Maybe(a.rSquared, Significant),
               Maybe(a.adjustedRSquared, Significant))
          .arg(a.dof);
  // Only a table with replicates has the lack-of-fit test.
  if (const auto& test = a.lackOfFit) {
    // Each arg replaces the lowest remaining marker, so the call order must stay F, lack-of-fit
    // dof, pure-error dof, p.
    goodness += QStringLiteral("\nLack of fit: F = %1 (%2, %3 degrees of freedom), p = %4")
                    .arg(Significant(test->f))
                    .arg(test->lackOfFitDof)
                    .arg(test->pureErrorDof)
                    .arg(Significant(test->pValue));
  }
  goodness_->setText(goodness);

  // The list is rebuilt on each refresh and is never left empty: with no warnings it holds one "No
  // warnings." item with the apply icon.
  warnings_->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (const AnalysisWarning& warning : a.warnings) {
    warnings_->addItem(new QListWidgetItem(icon, QString::fromStdString(warning.message)));
  }
  if (a.warnings.empty()) {
    warnings_->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                           QStringLiteral("No warnings.")));
  }

  // The range ends get two decimals, so 4 shows as "4.00"; the U95 threshold and the best U95 get
  // six significant digits.
  range_->setText(c.usableRange
                      ? QStringLiteral("Usable range: pH %1 to %2 (U95 at most %3, best %4)")
                            .arg(QString::number(c.usableRange->from, 'f', 2),
                                 QString::number(c.usableRange->to, 'f', 2),
                                 Significant(c.usableRange->threshold),
                                 Significant(c.usableRange->bestU95))
                      : QStringLiteral("Usable range: none"));

  points_->setRowCount(static_cast<int>(a.points.size()));
  for (size_t i = 0; i < a.points.size(); ++i) {
    const PointAnalysis& p = a.points[i];
    // The seven values are in column order, so values[column] matches the header of each column.
    const std::optional<double> values[] = {p.ph,     p.raw,     p.fitted, p.residual,
                                            p.phRead, p.phError, p.u95};
    QStringList cells;
    for (const auto& value : values) cells << Maybe(value, Significant);
    SetRow(points_, static_cast<int>(i), cells);
    // Seven is both the size of values and the points table's column count; cells without a value
    // get no tooltip.
    for (int column = 0; column < 7; ++column) {
      if (values[column])
        points_->item(static_cast<int>(i), column)->setToolTip(Full(*values[column]));
    }
  }
  FitColumnsToContents(points_, true);
  FillCharts(a);
}

// Each call builds two new charts and hands them to ReplaceChart. Both charts share the pH span
// from ChartRangesOf, so their x-axes line up.
void DetailsWindow::FillCharts(const Analysis& a) {
  const Calibration& c = a.calibration;
  const ChartRanges ranges = ChartRangesOf(a, 200);
  const double from = ranges.phFrom;
  const double to = ranges.phTo;

  auto* chart = new QChart;
  chart->setTitle(QStringLiteral("Calibration curve"));
  // The shade is a rectangle from the usable range's start to its end, spanning the chart's whole
  // raw range from rawLow to rawHigh.
  if (c.usableRange) {
    auto* top = new QLineSeries(chart);
    auto* bottom = new QLineSeries(chart);
    top->append(c.usableRange->from, ranges.rawHigh);
    top->append(c.usableRange->to, ranges.rawHigh);
    bottom->append(c.usableRange->from, ranges.rawLow);
    bottom->append(c.usableRange->to, ranges.rawLow);
    auto* shade = new QAreaSeries(top, bottom);
    shade->setName(QStringLiteral("Usable range"));
    shade->setColor(QColor(120, 200, 120, 60));
    shade->setBorderColor(Qt::transparent);
    chart->addSeries(shade);
  }
  auto* upper = new QLineSeries(chart);
  auto* lower = new QLineSeries(chart);
  for (const BandPoint& point : ranges.band) {
    // Band samples with a non-finite fitted value are skipped, here and for the curve. A sample
    // without a half-width adds zero width, so the band there collapses onto the curve.
    if (!std::isfinite(point.fitted)) continue;
    const double half = point.halfWidth.value_or(0.0);
    upper->append(point.ph, point.fitted + half);
    lower->append(point.ph, point.fitted - half);
  }
  // The area series is always added; it only gets its legend name when covariance and t975 both
  // exist.
  auto* area = new QAreaSeries(upper, lower);
  // Without covariance there is no band, and no legend entry for it.
  if (c.covariance && c.t975) area->setName(QStringLiteral("95 % confidence band"));
  area->setColor(QColor(80, 120, 230, 90));
  area->setBorderColor(Qt::transparent);
  chart->addSeries(area);

  QLineSeries* curve = Line(chart, QStringLiteral("Fitted curve"), QPen(QColor(20, 60, 200), 2));
  for (const BandPoint& point : ranges.band) {
    if (std::isfinite(point.fitted)) curve->append(point.ph, point.fitted);
  }
  // For a sigmoid, params[0] and params[1] are each drawn as a dashed horizontal line across the
  // full pH span.
  if (Curve(c.terms).IsSigmoid()) {
    for (int k = 0; k < 2; ++k) {
      // The second asymptote shares the first's legend entry.
      QPen pen(QColor(110, 110, 110), 1.5, Qt::DashLine);
      QLineSeries* asymptote = Line(chart, k == 0 ? QStringLiteral("Asymptotes") : QString(), pen);
      asymptote->append(from, c.params[static_cast<size_t>(k)]);
      asymptote->append(to, c.params[static_cast<size_t>(k)]);
    }
  }
  auto* points = new QScatterSeries(chart);
  points->setName(QStringLiteral("Points"));
  points->setMarkerSize(9);
  points->setColor(QColor(200, 40, 40));
  for (const PointAnalysis& p : a.points) points->append(p.ph, p.raw);
  chart->addSeries(points);
  AddValueAxes(chart, QStringLiteral("pH"), from, to, QStringLiteral("raw value"), ranges.rawLow,
               ranges.rawHigh);
  ReplaceChart(curveView_, chart);

  auto* errors = new QChart;
  errors->setTitle(QStringLiteral("pH error of each point (read-back minus true pH) with U95"));
  auto* dots = new QScatterSeries(errors);
  dots->setName(QStringLiteral("pH error"));
  dots->setMarkerSize(8);
  dots->setColor(QColor(200, 40, 40));
  // Only points with a pH error are plotted. A U95 adds a vertical bar from error − U95 to error +
  // U95: an error of 0.03 with a U95 of 0.05 spans -0.02 to 0.08.
  for (const PointAnalysis& p : a.points) {
    if (!p.phError) continue;
    dots->append(p.ph, *p.phError);
    if (p.u95) {
      QLineSeries* bar = Line(errors, QString(), QPen(QColor(60, 60, 60), 1.5));
      bar->append(p.ph, *p.phError - *p.u95);
      bar->append(p.ph, *p.phError + *p.u95);
    }
  }
  QLineSeries* zero = Line(errors, QStringLiteral("Zero"), QPen(QColor(0, 0, 0), 1));
  zero->append(from, 0.0);
  zero->append(to, 0.0);
  errors->addSeries(dots);
  // The y-axis runs from -errorReach to errorReach, so the zero line sits in the middle.
  AddValueAxes(errors, QStringLiteral("pH"), from, to, QStringLiteral("pH error"),
               -ranges.errorReach, ranges.errorReach);
  ReplaceChart(errorView_, errors);
}

QString DetailsWindow::TablesText() const {
  // The parameters come first, then a newline, then the points.
  return TableTsv(parameters_) + QLatin1Char('\n') + TableTsv(points_);
}

// The curve view is stacked above the error view. The canvas takes the wider of the two widths and
// the sum of their heights: 800×380 and 780×240 give 800×620. The format is chosen by the path's
// extension in any case, and any other path gets PNG.
bool DetailsWindow::SavePlot(const QString& path) const {
  const QSize curveSize = curveView_->size();
  const QSize errorSize = errorView_->size();
  const QSize size(std::max(curveSize.width(), errorSize.width()),
                   curveSize.height() + errorSize.height());
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QStringLiteral("Calibration plot"));
    QPainter painter;
    // A painter that cannot begin on the file gives false, and otherwise the result of end is
    // returned.
    if (!painter.begin(&svg)) return false;
    curveView_->render(&painter, QRectF(QPointF(0, 0), curveSize));
    errorView_->render(&painter, QRectF(QPointF(0, curveSize.height()), errorSize));
    return painter.end();
  }
  if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
    QPdfWriter pdf(path);
    pdf.setResolution(96);
    pdf.setPageSize(QPageSize(size, QPageSize::Point));
    pdf.setPageMargins(QMarginsF());
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    curveView_->render(&painter, QRectF(QPointF(0, 0), curveSize));
    errorView_->render(&painter, QRectF(QPointF(0, curveSize.height()), errorSize));
    return painter.end();
  }
  // A new QImage's pixels are uninitialised, so the white fill gives the plots a defined
  // background.
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  curveView_->render(&painter, QRectF(QPointF(0, 0), curveSize));
  errorView_->render(&painter, QRectF(QPointF(0, curveSize.height()), errorSize));
  painter.end();
  // The image is written as PNG whatever the extension, and its success is the result.
  return image.save(path, "PNG");
}

// A cancelled file dialog returns quietly, and only a failed write shows a message naming the
// path.
void DetailsWindow::SavePlotClicked() {
  const std::optional<std::string> path =
      dialogs_.ChooseSaveFile("Save Plot", "PNG image|*.png|SVG image|*.svg|PDF document|*.pdf");
  if (!path) return;
  if (!SavePlot(QString::fromStdString(*path))) {
    dialogs_.ShowMessage("The plot could not be saved to " + *path + ".");
  }
}

}  // namespace kalvory
