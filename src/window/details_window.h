// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "analysis/calibration_session.h"
#include "base/dialogs.h"

class QChartView;
class QLabel;
class QLineEdit;
class QListWidget;
class QTableWidget;

namespace kalvory {

// A window of its own with the analysis of a session's last fit: the
// parameters, the goodness of fit, the warnings, the usable range, a plot of
// the points, curve, band and range, a plot of the pH errors and a table of
// the points. It shows what the session holds when Refresh runs, and says so
// when that fit is stale or the latest fit was not kept.
class DetailsWindow : public QWidget {
  Q_OBJECT

 public:
  // The session and the dialogs must outlive the window.
  DetailsWindow(const CalibrationSession& session, Dialogs& dialogs, QWidget* parent = nullptr);

  // Shows the session's last fit (and whether it is stale).
  void Refresh();
  // The parameters and the points as tab-separated text at full precision.
  QString TablesText() const;
  // Writes both plots into one image: PNG, SVG for a ".svg" path or PDF for a
  // ".pdf" path. Returns false when the file cannot be written.
  bool SavePlot(const QString& path) const;

  QTableWidget* Parameters() const { return parameters_; }
  QTableWidget* Points() const { return points_; }
  QLabel* Goodness() const { return goodness_; }
  QListWidget* Warnings() const { return warnings_; }
  QLabel* UsableRange() const { return range_; }
  QLabel* StaleNotice() const { return stale_; }
  QLabel* FailedFitNotice() const { return failed_; }
  QChartView* CurveChart() const { return curveView_; }
  QChartView* ErrorChart() const { return errorView_; }
  // The temperature (°C) the fit's table was measured at, beside Save
  // Calibration: what the window saves and adds to a history records it when
  // one is typed (FrmKurvo::LastFitCalibrationTemperature). Emptied for each
  // new fit, so that no temperature passes from one table to the next.
  QLineEdit* CalibrationTemperatureBox() const { return calibrationTemperature_; }

 signals:
  // Save Calibration was clicked: the window that owns the session saves.
  void SaveCalibrationClicked();

 private:
  void FillCharts(const Analysis& analysis);
  void SavePlotClicked();

  const CalibrationSession& session_;
  Dialogs& dialogs_;
  QLabel* stale_ = nullptr;
  QLabel* failed_ = nullptr;
  QTableWidget* parameters_ = nullptr;
  QLabel* goodness_ = nullptr;
  QListWidget* warnings_ = nullptr;
  QLabel* range_ = nullptr;
  QChartView* curveView_ = nullptr;
  QChartView* errorView_ = nullptr;
  QTableWidget* points_ = nullptr;
  QLineEdit* calibrationTemperature_ = nullptr;
};

}  // namespace kalvory
