// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/read_ph_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/numbers.h"
#include "calibration/raw_temperature_lines.h"
#include "calibration/raw_values.h"
#include "calibration/reading_text.h"
#include "window/accessible_window.h"
#include "window/read_only_table.h"

namespace kalvory {
namespace {

const QStringList kHeaders = {QStringLiteral("Raw"), QStringLiteral("pH"),
                              QStringLiteral("\u00b1U95"), QStringLiteral("Flags")};
const QStringList kTemperatureHeaders = {QStringLiteral("Raw"), QStringLiteral("T (\u00b0C)"),
                                         QStringLiteral("pH"), QStringLiteral("\u00b1U95"),
                                         QStringLiteral("Flags")};
const QString kRawLabel = QStringLiteral("&Raw values (separated by blanks, commas or lines):");
const QString kRawAtTemperatureLabel = QStringLiteral(
    "&Raw values, each read at the temperature above; a line of two numbers "
    "\"RAW T\" is read at its own T:");

QString QtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ReadPhWindow::ReadPhWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ReadPhWindow"));
  PresentAsWindow(this);
  auto* layout = new QVBoxLayout(this);

  // The temperature, for a calibration over temperatures only.
  auto* temperatureRow = new QHBoxLayout;
  temperature_ = new QLineEdit(this);
  temperature_->setObjectName(QStringLiteral("txtReadTemperature"));
  temperature_->setAccessibleName(QStringLiteral("Temperature (\u00b0C)"));
  temperatureLabel_ = new QLabel(QStringLiteral("&Temperature (\u00b0C):"), this);
  temperatureLabel_->setBuddy(temperature_);
  temperatureRow->addWidget(temperatureLabel_);
  temperatureRow->addWidget(temperature_);
  temperatureRow->addStretch();
  layout->addLayout(temperatureRow);
  temperatureLabel_->hide();
  temperature_->hide();

  auto* label = new QLabel(kRawLabel, this);
  rawLabel_ = label;
  layout->addWidget(label);
  rawBox_ = new QPlainTextEdit(this);
  rawBox_->setObjectName(QStringLiteral("txtRawValues"));
  rawBox_->setAccessibleName(QStringLiteral("Raw values"));
  // Tab leaves the box, so that every control is reached with the keyboard.
  rawBox_->setTabChangesFocus(true);
  rawBox_->setMaximumHeight(120);
  label->setBuddy(rawBox_);
  layout->addWidget(rawBox_);

  table_ = MakeReadOnlyTable(this, "tblReadings", QStringLiteral("Readings"), kHeaders);
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);

  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("lblReadingsNote"));
  // The note's text is what a screen reader reads; this says what it is.
  note_->setAccessibleDescription(QStringLiteral("Note"));
  note_->setWordWrap(true);
  layout->addWidget(note_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  copy_ = new QPushButton(QStringLiteral("&Copy"), this);
  copy_->setObjectName(QStringLiteral("cmdCopyReadings"));
  copy_->setAccessibleName(QStringLiteral("Copy"));
  close_ = new QPushButton(QStringLiteral("C&lose"), this);
  close_->setObjectName(QStringLiteral("cmdCloseReadings"));
  close_->setAccessibleName(QStringLiteral("Close"));
  buttons->addWidget(copy_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  connect(rawBox_, &QPlainTextEdit::textChanged, this, &ReadPhWindow::Refresh);
  connect(temperature_, &QLineEdit::textChanged, this, &ReadPhWindow::Refresh);
  connect(copy_, &QPushButton::clicked, this, &ReadPhWindow::Copy);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  resize(560, 420);
  setWindowTitle(QStringLiteral("Read pH"));
}

void ReadPhWindow::SetCalibration(const Calibration& calibration, const std::string& fileName) {
  reader_.emplace(calibration);
  const bool atTemperature = reader_->NeedsTemperature();
  temperatureLabel_->setVisible(atTemperature);
  temperature_->setVisible(atTemperature);
  rawLabel_->setText(atTemperature ? kRawAtTemperatureLabel : kRawLabel);
  rawLabel_->setWordWrap(atTemperature);
  const QStringList& headers = atTemperature ? kTemperatureHeaders : kHeaders;
  table_->setColumnCount(static_cast<int>(headers.size()));
  table_->setHorizontalHeaderLabels(headers);
  setWindowTitle(fileName.empty() ? QStringLiteral("Read pH - last fit")
                                  : QStringLiteral("Read pH - ") + QtText(fileName));
  Refresh();
}

void ReadPhWindow::Refresh() {
  if (reader_ && reader_->NeedsTemperature()) {
    RefreshAtTemperatures();
    return;
  }
  const std::vector<RawItem> items = ReadRawValues(rawBox_->toPlainText().toStdString());
  const int shown = static_cast<int>(std::min<size_t>(items.size(), kMaxRows));
  table_->setRowCount(reader_ ? shown : 0);
  note_->setText(reader_ ? QString()
                         : QStringLiteral("There is no calibration yet: fit a table or open a "
                                          "calibration file."));
  if (!reader_) return;
  for (int row = 0; row < shown; ++row) {
    const RawItem& item = items[static_cast<size_t>(row)];
    const ReadingTexts texts = FormatReading(item.text, ReadItem(*reader_, item));
    const std::string* cells[] = {&texts.raw, &texts.ph, &texts.u95, &texts.flags};
    for (int column = 0; column < static_cast<int>(kHeaders.size()); ++column) {
      table_->setItem(row, column, new QTableWidgetItem(QtText(*cells[column])));
    }
  }
  if (static_cast<int>(items.size()) > shown) {
    note_->setText(QStringLiteral("The table shows the first %1 of %2 values.")
                       .arg(shown)
                       .arg(static_cast<qulonglong>(items.size())));
  }
}

void ReadPhWindow::RefreshAtTemperatures() {
  const std::vector<RawAtTemperature> values =
      ReadRawValuesWithTemperatures(rawBox_->toPlainText().toStdString());
  const int shown = static_cast<int>(std::min<size_t>(values.size(), kMaxRows));
  table_->setRowCount(shown);
  // The field's temperature as --temperature reads it; a value without one
  // of its own is refused while there is none.
  const QString given = temperature_->text().trimmed();
  const std::optional<double> temperature = ParseDecimal(given.toStdString());
  const bool allPairs = std::all_of(values.begin(), values.end(), [](const RawAtTemperature& v) {
    return v.temperature.has_value();
  });
  QString note;
  if (!given.isEmpty() && !temperature) {
    note = QStringLiteral("The temperature '%1' is not a number.").arg(given);
  } else if (given.isEmpty() && !allPairs) {
    note = QStringLiteral("Give the samples' temperature, or a temperature on each line.");
  }
  for (int row = 0; row < shown; ++row) {
    const RawAtTemperature& value = values[static_cast<size_t>(row)];
    const ReadingTexts texts =
        FormatReading(value.item.text, ReadAtTemperature(*reader_, value, temperature));
    const std::optional<double> at = value.temperature ? value.temperature : temperature;
    const std::string atText = at ? ShortestText(*at) : std::string();
    const std::string* cells[] = {&texts.raw, &atText, &texts.ph, &texts.u95, &texts.flags};
    for (int column = 0; column < static_cast<int>(kTemperatureHeaders.size()); ++column) {
      table_->setItem(row, column, new QTableWidgetItem(QtText(*cells[column])));
    }
  }
  if (static_cast<int>(values.size()) > shown) {
    note = QStringLiteral("The table shows the first %1 of %2 values.")
               .arg(shown)
               .arg(static_cast<qulonglong>(values.size()));
  }
  note_->setText(note);
}

QString ReadPhWindow::TableText() const {
  return TableTsv(table_);
}

void ReadPhWindow::Copy() const {
  QGuiApplication::clipboard()->setText(TableText());
}

}  // namespace kalvory
