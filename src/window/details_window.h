// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "window/frm_kurvo.h"

class QChartView;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kalvory {

// A window of its own with the analysis of the calibration window's last
// fit: the parameters, the goodness of fit, the warnings, the usable range,
// a plot of the points, curve, band and range, a plot of the pH errors and a
// table of the points. It follows the window: each new fit replaces what it
// shows, and it says so when the window's table or model changed since.
class DetailsWindow : public QWidget {
  Q_OBJECT

 public:
  explicit DetailsWindow(FrmKurvo& window);

  // Shows the window's last fit (and whether it is stale).
  void Refresh();
  // The parameters and the points as tab-separated text at full precision.
  QString TablesText() const;
  // Writes both plots into one image: PNG, or PDF for a ".pdf" path.
  // Returns false when the file cannot be written.
  bool SavePlot(const QString& path) const;

  QTableWidget* Parameters() const { return parameters_; }
  QTableWidget* Points() const { return points_; }
  QLabel* Goodness() const { return goodness_; }
  QListWidget* Warnings() const { return warnings_; }
  QLabel* UsableRange() const { return range_; }
  QLabel* StaleNotice() const { return stale_; }

 private:
  void FillCharts(const FrmKurvo::LastFit& fit);
  void SavePlotClicked();

  FrmKurvo& window_;
  QLabel* stale_ = nullptr;
  QTableWidget* parameters_ = nullptr;
  QLabel* goodness_ = nullptr;
  QListWidget* warnings_ = nullptr;
  QLabel* range_ = nullptr;
  QChartView* curveView_ = nullptr;
  QChartView* errorView_ = nullptr;
  QTableWidget* points_ = nullptr;
};

}  // namespace kalvory
