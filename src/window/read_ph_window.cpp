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
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "base/numbers.h"
#include "calibration/physical_temperature.h"
#include "calibration/raw_temperature_lines.h"
#include "calibration/raw_values.h"
#include "calibration/reading_text.h"
#include "window/accessible_window.h"
#include "window/long_paste_box.h"
#include "window/read_only_table.h"

namespace kalvory {
namespace {

// The four columns match the four cells RunReadBoxJob writes per row when the calibration needs no
// temperature.
const QStringList kHeaders = {QStringLiteral("Raw"), QStringLiteral("pH"),
                              QStringLiteral("\u00b1U95"), QStringLiteral("Flags")};
// The five columns of a calibration over temperatures: the temperature each row was read at comes
// second.
const QStringList kTemperatureHeaders = {QStringLiteral("Raw"), QStringLiteral("T (\u00b0C)"),
                                         QStringLiteral("pH"), QStringLiteral("\u00b1U95"),
                                         QStringLiteral("Flags")};
// The ampersand gives the mnemonic that moves focus to the label's buddy, the raw box.
const QString kRawLabel = QStringLiteral("&Raw values (separated by blanks, commas or lines):");
const QString kRawAtTemperatureLabel = QStringLiteral(
    "&Raw values, each read at the temperature above; a line of two numbers "
    "\"RAW T\" is read at its own T:");

QString QtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent.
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
  // Hidden until SetCalibration is given a calibration that needs a temperature.
  temperatureLabel_->hide();
  temperature_->hide();

  auto* label = new QLabel(kRawLabel, this);
  rawLabel_ = label;
  layout->addWidget(label);
  // The box holds at most kMaxBoxCharacters; a larger paste is refused and reported in the note by
  // the handler below.
  auto* rawBox = new LongPasteBox(kMaxBoxCharacters, this);
  rawBox_ = rawBox;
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

  // Single-shot and restarted by each Refresh of a long box, so its reading begins only once the
  // text has stayed unchanged for kTypingPauseMilliseconds.
  pause_ = new QTimer(this);
  pause_->setSingleShot(true);
  pause_->setInterval(kTypingPauseMilliseconds);
  connect(pause_, &QTimer::timeout, this, &ReadPhWindow::StartReading);
  // Every edit of the values or of the temperature reads the box again.
  connect(rawBox_, &QPlainTextEdit::textChanged, this, &ReadPhWindow::Refresh);
  connect(rawBox, &LongPasteBox::PasteRefused, this,
          [this](qsizetype characters, qsizetype most) {
            note_->setText(QString::fromStdString(PasteRefusedMessage(characters, most)));
          });
  connect(temperature_, &QLineEdit::textChanged, this, &ReadPhWindow::Refresh);
  connect(copy_, &QPushButton::clicked, this, &ReadPhWindow::Copy);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  resize(720, 420);
  setWindowTitle(QStringLiteral("Read pH"));
}

ReadPhWindow::~ReadPhWindow() {
  // A reading cannot be stopped, and is over in a second or two.
  for (QThread* thread : threads_) {
    // Each thread is waited for before it is deleted, so closing blocks until every pending
    // reading ends.
    thread->wait();
    delete thread;
  }
}

void ReadPhWindow::SetCalibration(const Calibration& calibration, const std::string& fileName) {
  // A new calibration replaces the reader; the temperature field, label, columns and title follow
  // whether it needs a temperature.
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
  // Readings made with the previous calibration are dropped and the box is read again with the new
  // one.
  Refresh();
}

void ReadPhWindow::Refresh() {
  // A new generation makes any thread still running and any row slice still queued stale, so their
  // results are dropped when they arrive.
  ++generation_;
  running_.reset();
  pause_->stop();
  filling_.reset();
  // Without a calibration nothing can be read, so the table is emptied and the note says why.
  if (!reader_) {
    table_->setRowCount(0);
    note_->setText(
        QStringLiteral("There is no calibration yet: fit a table or open a calibration file."));
    return;
  }
  // A few lines are read at once; a long box once typing pauses, on a
  // thread of its own, so that neither a paste nor a key waits for it.
  if (rawBox_->document()->characterCount() <= kReadAtOnceCharacters) {
    // A short box is read on the GUI thread and shown at once; the job is shared so that Show can
    // keep it while the rows go in.
    const auto readings = std::make_shared<ReadBoxJob>();
    readings->box = rawBox_->toPlainText();
    readings->temperature = temperature_->text().trimmed().toStdString();
    readings->reader = *reader_;
    RunReadBoxJob(*readings);
    Show(readings);
    return;
  }
  // The note stands until the paused box's thread delivers its readings.
  note_->setText(QStringLiteral("Reading\u2026"));
  pause_->start();
}

void ReadPhWindow::StartReading() {
  if (!reader_) return;
  auto job = std::make_shared<ReadBoxJob>();
  // The text is shared, not copied: the thread converts it.
  job->box = rawBox_->toPlainText();
  job->temperature = temperature_->text().trimmed().toStdString();
  job->reader = *reader_;
  // The generation at start lets the finished handler tell whether the box changed while this job
  // ran.
  job->generation = generation_;
  running_ = job;
  // The thread holds the job by shared pointer, so the job lives until both the thread and the
  // window are done with it.
  QThread* thread = QThread::create([job] { RunReadBoxJob(*job); });
  threads_.push_back(thread);
  // The window is the receiver, so this runs on the window's thread; it waits for the thread to
  // end fully before deleting it.
  connect(thread, &QThread::finished, this, [this, thread, job] {
    thread->wait();
    std::erase(threads_, thread);
    delete thread;
    // A box or a calibration changed since: its own reading follows.
    if (job != running_ || job->generation != generation_) return;
    running_.reset();
    Show(job);
  });
  thread->start();
}

void ReadPhWindow::Show(const std::shared_ptr<ReadBoxJob>& readings) {
  // Emptying first drops every item of the previous readings before the new row count is set.
  table_->setRowCount(0);
  table_->setRowCount(static_cast<int>(readings->rows.size()));
  note_->setText(QtText(readings->note));
  filling_ = readings;
  // Filling starts over at the first row of the new readings.
  filled_ = 0;
  FillRows();
}

void ReadPhWindow::FillRows() {
  if (!filling_) return;
  // The rows go in in slices, each a moment of the GUI thread.
  const size_t end = std::min(filling_->rows.size(), filled_ + kRowsPerSlice);
  for (; filled_ < end; ++filled_) {
    const std::vector<std::string>& cells = filling_->rows[filled_];
    for (size_t column = 0; column < cells.size(); ++column) {
      // Each cell becomes a new item that the table owns.
      table_->setItem(static_cast<int>(filled_), static_cast<int>(column),
                      new QTableWidgetItem(QtText(cells[column])));
    }
  }
  if (filled_ < filling_->rows.size()) {
    // The next slice waits for the event loop; a Refresh or a newer Show in between replaces
    // filling_, so the stale slice does nothing. With slices of 100 rows, 250 rows go in as 100,
    // 100 and 50.
    QTimer::singleShot(0, this, [this, job = filling_] {
      if (job == filling_) FillRows();
    });
    return;
  }
  filling_.reset();
  // The reason of an unreadable value is read whole, never cut.
  FitColumnsToContents(table_, true);
  // Emitted once the last slice is in, and never for readings that were replaced.
  emit ReadingsShown();
}

bool ReadPhWindow::Busy() const {
  // Busy while the typing pause runs, a thread reads, or rows are still going in.
  return pause_->isActive() || running_ != nullptr || filling_ != nullptr;
}

// Runs on the GUI thread for a short box and on a reading thread for a long one, and writes only
// to the job.
void RunReadBoxJob(ReadBoxJob& job) {
  const std::string text = job.box.toStdString();
  const PhReader& reader = *job.reader;
  // Only the first kMaxRows values become rows; total counts them all for the note at the end.
  const int most = ReadPhWindow::kMaxRows;
  std::string& note = job.note;
  size_t total = 0;
  if (!reader.NeedsTemperature()) {
    const std::vector<RawItem> items = ReadRawValues(text);
    total = items.size();
    for (size_t k = 0; k < items.size() && k < static_cast<size_t>(most); ++k) {
      const ReadingTexts texts = FormatReading(items[k].text, ReadItem(reader, items[k]));
      job.rows.push_back({texts.raw, texts.ph, texts.u95, texts.flags});
    }
  } else {
    const std::vector<RawAtTemperature> values = ReadRawValuesWithTemperatures(text);
    total = values.size();
    // The field's temperature as --temperature reads it; a value without one
    // of its own is refused while there is none.
    const std::string& given = job.temperature;
    const std::optional<double> temperature = ParseDecimal(given);
    const bool allPairs = std::all_of(values.begin(), values.end(), [](const RawAtTemperature& v) {
      return v.temperature.has_value();
    });
    // The checks go in order: a temperature that is not a number, then one that
    // PhysicalTemperatureProblem objects to, then none given while some line lacks a temperature
    // of its own.
    if (!given.empty() && !temperature) {
      note = "The temperature '" + given + "' is not a number.";
    } else if (const auto problem =
                   temperature ? PhysicalTemperatureProblem("The temperature", *temperature)
                               : std::nullopt) {
      note = *problem + ".";
    } else if (given.empty() && !allPairs) {
      note = "Give the samples' temperature, or a temperature on each line.";
    }
    // The values are read whether or not a note was set; each row is formatted from what
    // ReadAtTemperature gives for it.
    for (size_t k = 0; k < values.size() && k < static_cast<size_t>(most); ++k) {
      const RawAtTemperature& value = values[k];
      const ReadingTexts texts =
          FormatReading(value.item.text, ReadAtTemperature(reader, value, temperature));
      // A line's own temperature wins over the field's; with neither, the temperature cell is
      // empty.
      const std::optional<double> at = value.temperature ? value.temperature : temperature;
      job.rows.push_back(
          {texts.raw, at ? ShortestText(*at) : std::string(), texts.ph, texts.u95, texts.flags});
    }
  }
  // Set last, so when values were cut this is the note shown; 1200 values with 1000 rows give "The
  // table shows the first 1000 of 1200 values."
  if (total > job.rows.size()) {
    note = "The table shows the first " + std::to_string(job.rows.size()) + " of " +
           std::to_string(total) + " values.";
  }
}

QString ReadPhWindow::TableText() const {
  // The items made in FillRows have text and no tooltip, so the copy holds the cells as shown.
  return TableTsv(table_);
}

void ReadPhWindow::Copy() const {
  // Copy takes the table as it stands at the moment, including while rows are still going in.
  QGuiApplication::clipboard()->setText(TableText());
}

}  // namespace kalvory
