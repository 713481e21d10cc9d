// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibration/ph_calibration.h"
#include "logs/converted_row.h"
#include "logs/log_columns.h"
#include "logs/log_preview.h"
#include "logs/log_settings.h"

class QCheckBox;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QThread;
class QTimer;

namespace kalvory {

class Dialogs;
struct LogConversionJob;

// A window of its own for converting a data logger's file to pH: the log's
// first lines and its first rows as they would convert, which follow the
// columns, lines to skip, time format and UTC offset or time zone as they are
// changed; Convert on a worker thread with progress and Cancel; then a chart
// of pH with its U95 band and the temperature over time, the summary, and
// Save CSV. The conversion is the command line's (ConvertLog); the calibration
// comes from the calibration window (its last fit or an opened file).
class ConvertLogWindow : public QWidget {
  Q_OBJECT

 public:
  // The log's lines shown, and the converted rows shown of them.
  static constexpr size_t kPreviewLines = 20;
  static constexpr size_t kPreviewRows = 20;

  explicit ConvertLogWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  // Cancels a conversion that runs and waits for it to end.
  ~ConvertLogWindow() override;

  // Reads with `calibration`; `fileName` is the calibration file's name, shown
  // in the title, or empty for the last fit. A conversion shown or running is
  // dropped: it was read with another calibration.
  void SetCalibration(const Calibration& calibration, const std::string& fileName);
  // Opens the log at `path`, as Browse does with the file chosen.
  void OpenLog(const std::string& path);
  // Whether a conversion or a save runs.
  bool Running() const;

  QLineEdit* LogFile() const { return logFile_; }
  QPushButton* BrowseButton() const { return browse_; }
  QComboBox* TimeColumn() const { return timeColumn_; }
  QComboBox* RawColumn() const { return rawColumn_; }
  QComboBox* TemperatureColumn() const { return temperatureColumn_; }
  QSpinBox* SkipLines() const { return skipLines_; }
  QComboBox* TimeFormat() const { return timeFormat_; }
  QLineEdit* Placement() const { return placement_; }
  QCheckBox* SkipBadRows() const { return skipBadRows_; }
  QTableWidget* LogLines() const { return logLines_; }
  QTableWidget* PreviewRows() const { return previewRows_; }
  QLabel* Note() const { return note_; }
  QPushButton* ConvertButton() const { return convert_; }
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Progress() const { return progress_; }
  QChartView* Chart() const { return chart_; }
  QLabel* Summary() const { return summary_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* CloseButton() const { return close_; }

 signals:
  // A conversion or a save ended: converted, refused, failed or cancelled.
  void ConversionEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Browse();
  // The settings the controls give, or why they cannot be used.
  std::optional<LogSettings> CurrentSettings(std::string& error) const;
  // A setting changed: the shown conversion no longer matches the controls.
  void SettingChanged();
  // A drop-down chose its column: the choice names it from now on.
  void ColumnChosen(QComboBox* changed);
  void RefreshPreview();
  void FillColumnBoxes();
  void Convert();
  void Cancel();
  void SaveCsv();
  void Start(std::shared_ptr<LogConversionJob> job);
  void ShowProgress();
  void Ended(const std::shared_ptr<LogConversionJob>& job);
  // Drops the conversion shown and cancels one that runs.
  void Drop();
  void DrawChart();
  void UpdateButtons();

  Dialogs& dialogs_;
  std::optional<RowReader> reader_;
  std::optional<std::string> logPath_;
  std::string head_;  // the log's first kLogHeadBytes bytes
  bool whole_ = false;
  LogSettings suggested_;
  ColumnChoices choices_;
  // The columns last found for the log, which each box without a choice of
  // its own keeps showing while the columns are refused for another box.
  std::optional<LogColumns> lastFound_;
  LogPreview preview_;
  bool settingsUsable_ = false;
  // The conversion waited for, and the one shown.
  std::shared_ptr<LogConversionJob> running_;
  std::shared_ptr<LogConversionJob> shown_;
  // Every worker thread not yet ended, with its job.
  std::vector<std::pair<QThread*, std::shared_ptr<LogConversionJob>>> threads_;

  QLineEdit* logFile_ = nullptr;
  QPushButton* browse_ = nullptr;
  QComboBox* timeColumn_ = nullptr;
  QComboBox* rawColumn_ = nullptr;
  QComboBox* temperatureColumn_ = nullptr;
  QSpinBox* skipLines_ = nullptr;
  QComboBox* timeFormat_ = nullptr;
  QLineEdit* placement_ = nullptr;
  QCheckBox* skipBadRows_ = nullptr;
  QTableWidget* logLines_ = nullptr;
  QTableWidget* previewRows_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* convert_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QChartView* chart_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer* progressTimer_ = nullptr;
};

}  // namespace kalvory
