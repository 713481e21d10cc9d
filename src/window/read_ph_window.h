// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "calibration/ph_reader.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kalvory {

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

  explicit ReadPhWindow(QWidget* parent = nullptr);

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

 private:
  void Refresh();

  void RefreshAtTemperatures();

  std::optional<PhReader> reader_;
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
