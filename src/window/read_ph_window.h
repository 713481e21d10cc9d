// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calibration/ph_reader.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QThread;
class QTimer;

namespace kalvory {

// One reading of the box, shared with the thread that reads it: the box's
// text, the temperature field's and the calibration going in, the table's
// cells (at most ReadPhWindow::kMaxRows rows) and the note coming out.
struct ReadBoxJob {
  QString box;
  std::string temperature;  // trimmed
  std::optional<PhReader> reader;
  std::uint64_t generation = 0;  // of the box and the calibration when it started
  std::vector<std::vector<std::string>> rows;
  std::string note;
};

// Reads the job's box as the table shows it.
void RunReadBoxJob(ReadBoxJob& job);

// A window of its own for reading raw values as pH: a box of raw values (any
// blanks, commas or line ends between them) and a table of the readings that
// follows the box as the user types, with the same rules and numbers as the
// command line's reading. The calibration comes from the calibration window
// (its last fit or an opened calibration file). A calibration over
// temperatures adds a temperature field in °C, at which each value is read,
// and a line of two numbers "RAW T" is read at its own temperature
// (raw_temperature_lines.h); the table then has a temperature column.
class ReadPhWindow : public QWidget {
  Q_OBJECT

 public:
  // The most rows the table shows; a longer paste shows the first ones and
  // says so, so that the window stays responsive.
  static constexpr int kMaxRows = 10000;

  // A box of up to this many characters is read at once, as it is typed; a
  // longer one once typing has paused for kTypingPauseMilliseconds, on a
  // thread of its own, and its rows are shown kRowsPerSlice at a time, so
  // that no paste or key holds the window.
  static constexpr int kReadAtOnceCharacters = 20000;
  static constexpr int kTypingPauseMilliseconds = 300;
  static constexpr size_t kRowsPerSlice = 500;
  // A longer paste is refused: Qt alone takes seconds to put it in the box,
  // and a log that long is for Convert Log.
  static constexpr qsizetype kMaxBoxCharacters = 1024 * 1024;

  explicit ReadPhWindow(QWidget* parent = nullptr);
  // Waits for a reading that runs.
  ~ReadPhWindow() override;

  // Reads with `calibration`; `fileName` is the calibration file's name, shown
  // in the title, or empty for the last fit.
  void SetCalibration(const Calibration& calibration, const std::string& fileName);

  // The table as tab-separated text with a header line, as Copy puts it on
  // the clipboard.
  QString TableText() const;
  void Copy() const;

  QPlainTextEdit* RawBox() const { return rawBox_; }
  // Shown only for a calibration over temperatures.
  QLineEdit* TemperatureBox() const { return temperature_; }
  QTableWidget* Table() const { return table_; }
  QLabel* Note() const { return note_; }
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* CloseButton() const { return close_; }
  // Whether the table is still to follow the box: a reading waits for
  // typing to pause, runs, or is being shown.
  bool Busy() const;

 signals:
  // The table shows the box's readings.
  void ReadingsShown();

 private:
  // The box, the field or the calibration changed.
  void Refresh();
  void StartReading();
  void Show(const std::shared_ptr<ReadBoxJob>& readings);
  void FillRows();

  std::optional<PhReader> reader_;
  QTimer* pause_ = nullptr;
  std::uint64_t generation_ = 0;
  std::shared_ptr<ReadBoxJob> running_;
  // The readings being put into the table, and how many rows are in.
  std::shared_ptr<ReadBoxJob> filling_;
  size_t filled_ = 0;
  std::vector<QThread*> threads_;
  QLabel* rawLabel_ = nullptr;
  QLabel* temperatureLabel_ = nullptr;
  QLineEdit* temperature_ = nullptr;
  QPlainTextEdit* rawBox_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace kalvory
