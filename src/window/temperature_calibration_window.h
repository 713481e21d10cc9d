// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/ph_calibration.h"
#include "temperature/temperature_fit.h"
#include "temperature/temperature_table.h"

class QChartView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace kalvory {

class Dialogs;

// What one fit of the window works on and gives back, shared with its
// worker thread: the table's text and name going in, the table read and the
// fit (FitTemperatureCalibration with the command line's defaults) coming out.
struct TemperatureFitJob {
  std::string text;
  std::string tableName;         // the file's path as opened, or the box's name
  std::uint64_t generation = 0;  // of the table when the fit started
  TemperatureTableRead read;
  TemperatureFitOutcome outcome;
};

// A window of its own for calibrating over temperatures: a table opened from
// a file or pasted, fitted off the window's thread as --fit-temperature fits
// it; the parameters at the reference temperature and per °C with standard
// errors and 95 % intervals, the groups, the warnings, and two charts (the
// points and curves by temperature; each parameter against temperature).
// Save Calibration writes --fit-temperature's calibration file, Add to
// History and Use for Reading hand the calibration to the main window.
class TemperatureCalibrationWindow : public QWidget {
  Q_OBJECT

 public:
  // The present moment as a calibration file records it (ISO 8601 with the
  // offset).
  using Clock = std::function<std::string()>;

  TemperatureCalibrationWindow(Dialogs& dialogs, Clock now, QWidget* parent = nullptr);
  // Waits for a fit that runs: it cannot be stopped, and a table is small.
  ~TemperatureCalibrationWindow() override;

  // Opens the table at `path`, as Open does with the file chosen.
  void OpenTable(const std::string& path);
  // Fits the table in the box on a worker thread.
  void Fit();
  bool Running() const { return running_ != nullptr; }

  // The fit shown and its table; nothing before a fit or once the table changed.
  const TemperatureFit* Result() const;
  const TemperatureTable* ResultTable() const;
  // The name the table is known by: the file's path, or "table box".
  std::string TableName() const { return tableName_; }
  // The calibration file of the fit shown, made at `created`; empty without one.
  std::string FileText(const std::string& created) const;
  // When the fit shown was made, as its file records it.
  const std::string& MadeAt() const { return madeAt_; }
  // "temperature calibration of t01.csv", as Read pH's title shows it.
  QString CalibrationName() const;

  QLineEdit* TableFile() const { return tableFile_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* FitButton() const { return fit_; }
  QPlainTextEdit* TableBox() const { return tableBox_; }
  QLabel* Status() const { return status_; }
  QLabel* Summary() const { return summary_; }
  QTableWidget* Parameters() const { return parameters_; }
  QTableWidget* Groups() const { return groups_; }
  QListWidget* Warnings() const { return warnings_; }
  QChartView* CurvesChart() const { return curves_; }
  const std::array<QChartView*, 4>& ParameterCharts() const { return trends_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* UseButton() const { return use_; }
  QPushButton* CloseButton() const { return close_; }

 signals:
  // A fit ended: shown, refused, or dropped because the table changed.
  void FitEnded();
  // Use for Reading: the calibration and its name.
  void UseForReading(const kalvory::Calibration& calibration, const QString& name);
  // Add to History: the calibration file (made at MadeAt()).
  void AddToHistory(const std::string& fileText, const std::string& madeAt);

 protected:
  // Closing drops a fit that runs: its result is not drawn into a window
  // that is gone, which for a large table would hold the program for long.
  void closeEvent(QCloseEvent* event) override;

 private:
  void Choose();
  void TableChanged();
  void Ended(const std::shared_ptr<TemperatureFitJob>& job);
  void Show(const TemperatureFit& fit);
  void Clear();
  void Save();
  void UpdateButtons();

  Dialogs& dialogs_;
  Clock now_;
  std::string tableName_;
  std::string filePath_;    // the file opened last; empty before
  std::string fileText_;    // its text, as the table reader reads it
  std::string loadedText_;  // that text as the box gives it back
  int loadedCharacters_ = 0;  // and its length as the box counts it
  std::uint64_t generation_ = 0;
  std::shared_ptr<TemperatureFitJob> running_;
  std::shared_ptr<TemperatureFitJob> shown_;
  std::string madeAt_;
  std::vector<QThread*> threads_;

  QLineEdit* tableFile_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* fit_ = nullptr;
  QPlainTextEdit* tableBox_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* summary_ = nullptr;
  QTableWidget* parameters_ = nullptr;
  QTableWidget* groups_ = nullptr;
  QListWidget* warnings_ = nullptr;
  QChartView* curves_ = nullptr;
  std::array<QChartView*, 4> trends_{};
  QPushButton* save_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* use_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace kalvory
