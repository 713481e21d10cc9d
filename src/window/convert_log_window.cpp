// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/convert_log_window.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <variant>

#include "base/dialogs.h"
#include "base/file_descriptor.h"
#include "base/same_file.h"
#include "calibration/ph_reader.h"
#include "logs/log_chart.h"
#include "logs/log_file.h"
#include "window/accessible_window.h"
#include "window/log_conversion_job.h"
#include "window/read_only_table.h"

namespace kalvory {
namespace {

// Passed to ChooseOpenFile by Browse; kCsvFilter below goes to ChooseSaveFile in SaveCsv.
constexpr std::string_view kLogFilter = "Logs|*.csv;*.txt;*.dat|All files|";
constexpr std::string_view kCsvFilter = "CSV|*.csv";
// The time format box's entry for ISO 8601, the empty pattern.
const QString kIso8601 = QStringLiteral("ISO 8601");
// The temperature box's first entry when no temperature column is taken; it carries no item data,
// which ColumnChosen reads as no choice.
const QString kNoTemperature = QStringLiteral("(none)");
// Headers of the preview table, one for each of the seven texts RefreshPreview takes from
// RowTexts, in the same order as its cells array.
const QStringList kRowHeaders = {QStringLiteral("Line"), QStringLiteral("Time (UTC)"),
                                 QStringLiteral("Raw"),  QStringLiteral("Temperature"),
                                 QStringLiteral("pH"),   QStringLiteral("\u00b1U95"),
                                 QStringLiteral("Flags")};
// How often the progress bar follows the worker: often enough to look smooth,
// seldom enough to cost the GUI thread nothing.
constexpr int kProgressMilliseconds = 50;
// The bar's range while the log's size is known: ShowProgress maps the share of bytes read onto
// 0..1000, so 40% read sets 400.
constexpr int kProgressSteps = 1000;
// The bound DrawChart hands PlotLogChart for the time ticks, so labels along the bottom axis stay
// apart.
constexpr int kMostTimeTicks = 7;

// The length comes from the view, so text that is not NUL-terminated, or holds NUL bytes, converts
// whole.
QString QtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A message of the core, which the command line puts after "kalvory: ", as
// a sentence of its own under the tables.
QString Sentence(std::string_view message) {
  // Only the first character is raised: "cannot parse" becomes "Cannot parse"; an empty message
  // stays empty.
  QString text = QtText(message);
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

// "+05:30", as the offset box shows an offset the log's header suggests.
QString OffsetText(std::chrono::minutes offset) {
  // Sign and size are split so both parts print positive: -330 minutes gives '-', 5 and 30,
  // "-05:30"; zero prints "+00:00".
  const long minutes = offset.count();
  return QString::asprintf("%c%02ld:%02ld", minutes < 0 ? '-' : '+', std::labs(minutes) / 60,
                           std::labs(minutes) % 60);
}

// How long the head of a pipe or a device may keep the window waiting: what
// has come by then is the head, and nothing at all refuses it. A regular file
// gives its head at once.
constexpr int kPipeWaitMilliseconds = 150;

// The first `limit` bytes of the file, and whether that is all of it. Nothing
// here waits longer than kPipeWaitMilliseconds: a named pipe that nothing
// writes to would otherwise hold the window for ever, in the open as in the
// read.
std::optional<std::pair<std::string, bool>> ReadHead(const std::string& path, size_t limit,
                                                     std::string& error) {
  // A failure to open comes back as the reason string, which goes to the caller through error.
  auto opened = OpenLogFile(path, LogOpening::NotWaiting);
  if (auto* reason = std::get_if<std::string>(&opened)) {
    error = std::move(*reason);
    return std::nullopt;
  }
  // A reference into opened, which lives until the function returns.
  const FileDescriptor& fd = std::get<OpenedLog>(opened).fd;
  const bool regular = std::get<OpenedLog>(opened).regular;
  // One deadline for the whole head: each poll waits only for what is left of it, so many small
  // chunks from a slow writer still end within kPipeWaitMilliseconds.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kPipeWaitMilliseconds);
  // One byte more tells whether the head is the whole log.
  std::string head(limit + 1, '\0');
  // got counts the bytes stored; ended is set only when a read returns zero.
  size_t got = 0;
  bool ended = false;
  while (got < head.size()) {
    if (!regular) {
      // A pipe without a writer reads as ended: wait until it has bytes or
      // its writer has gone.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd ready{.fd = fd.get(), .events = POLLIN, .revents = 0};
      const int readyCount = ::poll(&ready, 1, static_cast<int>(left.count()));
      // A signal broke the wait: loop again with the time that is left.
      if (readyCount < 0 && errno == EINTR) continue;
      if (readyCount < 0) {
        error = SystemMessage(errno);
        return std::nullopt;
      }
      // Timed out: keep what has come so far.
      if (readyCount == 0) break;
    }
    // Reads at most the room left, so the buffer never holds more than limit + 1 bytes.
    const ssize_t count = ::read(fd.get(), head.data() + got, head.size() - got);
    // Interrupted or not ready yet: try again; for a pipe or device that means another poll within
    // the same deadline.
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) {
      error = SystemMessage(errno);
      return std::nullopt;
    }
    // Zero is the end. With limit 4, a 4-byte file reads 4 bytes, then 0, and is whole; a 5-byte
    // file fills all 5 places, leaves the loop without ended and is cut to 4.
    if (count == 0) {
      ended = true;
      break;
    }
    got += static_cast<size_t>(count);
  }
  // Nothing came from a pipe or device before the deadline: refused, as an idle writer looks the
  // same. An empty regular file reads zero at once, sets ended and passes with an empty head.
  if (got == 0 && !ended) {
    error = "it is not a regular file, and nothing came from it within " +
            std::to_string(kPipeWaitMilliseconds) + " ms";
    return std::nullopt;
  }
  // Drops the extra byte, which served only to tell whether more follows.
  head.resize(std::min(got, limit));
  return std::pair{std::move(head), ended};
}

// The buddy makes the label's & mnemonic move the focus to that widget.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// The box sizes to 14 characters rather than to its longest column name, so a log with long names
// does not widen the settings grid.
QComboBox* ColumnBox(const char* name, const QString& accessibleName, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setAccessibleName(accessibleName);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(14);
  return box;
}

QPushButton* Button(const QString& text, const char* name, const QString& accessibleName,
                    QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  button->setAccessibleName(accessibleName);
  return button;
}

// Points go in with one replace call; x is the time as ChartMilliseconds gives it, the unit
// DrawChart's time axis range uses too.
QLineSeries* Line(const std::vector<TimePoint>& points, const QString& name, QObject* parent) {
  auto* series = new QLineSeries(parent);
  series->setName(name);
  QList<QPointF> qtPoints;
  qtPoints.reserve(static_cast<qsizetype>(points.size()));
  for (const TimePoint& point : points) {
    qtPoints.append(QPointF(ChartMilliseconds(point.time), point.value));
  }
  series->replace(qtPoints);
  return series;
}

// The status after a conversion, from the summary's counts.
QString StatusOf(const ConversionSummary& summary) {
  // The counts are the summary's own, "Converted:" and "Unreadable:".
  if (summary.unreadable == 0) {
    // Save CSV writes the unreadable rows as well: with 98 converted and 2 unreadable the status
    // says all 100.
    return QStringLiteral("Converted %1 rows; Save CSV writes them.")
        .arg(static_cast<qulonglong>(summary.converted));
  }
  return QStringLiteral("Converted %1 rows, %2 unreadable; Save CSV writes all %3.")
      .arg(static_cast<qulonglong>(summary.converted))
      .arg(static_cast<qulonglong>(summary.unreadable))
      .arg(static_cast<qulonglong>(summary.converted + summary.unreadable));
}

}  // namespace

// Builds the rows from top to bottom, then wires the signals and shows a first preview, whose note
// says what is missing while no calibration or log is set.
ConvertLogWindow::ConvertLogWindow(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs) {
  setObjectName(QStringLiteral("ConvertLogWindow"));
  PresentAsWindow(this);
  auto* layout = new QVBoxLayout(this);

  auto* fileRow = new QHBoxLayout;
  logFile_ = new QLineEdit(this);
  logFile_->setObjectName(QStringLiteral("txtLogFile"));
  logFile_->setAccessibleName(QStringLiteral("Log file"));
  logFile_->setReadOnly(true);
  logFile_->setPlaceholderText(QStringLiteral("Choose a logger's file with Browse"));
  browse_ = Button(QStringLiteral("&Browse\u2026"), "cmdBrowseLog", QStringLiteral("Browse"), this);
  fileRow->addWidget(Caption(QStringLiteral("Log &file:"), logFile_, this));
  fileRow->addWidget(logFile_, 1);
  fileRow->addWidget(browse_);
  layout->addLayout(fileRow);

  auto* settings = new QGridLayout;
  timeColumn_ = ColumnBox("cboTimeColumn", QStringLiteral("Time column"), this);
  rawColumn_ = ColumnBox("cboRawColumn", QStringLiteral("Raw value column"), this);
  temperatureColumn_ =
      ColumnBox("cboTemperatureColumn", QStringLiteral("Temperature column"), this);
  skipLines_ = new QSpinBox(this);
  skipLines_->setObjectName(QStringLiteral("spnSkipLines"));
  skipLines_->setAccessibleName(QStringLiteral("Lines to skip"));
  // The same 9999 that OpenLog clamps a suggested skip count to.
  skipLines_->setRange(0, 9999);
  skipLines_->findChild<QLineEdit*>()->setAccessibleName(QStringLiteral("Lines to skip"));
  timeFormat_ = new QComboBox(this);
  timeFormat_->setObjectName(QStringLiteral("cboTimeFormat"));
  timeFormat_->setAccessibleName(QStringLiteral("Time format"));
  timeFormat_->setEditable(true);
  // NoInsert: a typed pattern is taken as the current text but never joins the list.
  timeFormat_->setInsertPolicy(QComboBox::NoInsert);
  // The box's own field is what a screen reader meets when it is typed in.
  timeFormat_->lineEdit()->setAccessibleName(QStringLiteral("Time format"));
  // The empty pattern among the common formats shows as kIso8601; CurrentSettings maps that entry
  // back to an empty pattern.
  for (const std::string_view format : CommonTimeFormats()) {
    timeFormat_->addItem(format.empty() ? kIso8601 : QtText(format));
  }
  placement_ = new QLineEdit(this);
  placement_->setObjectName(QStringLiteral("txtUtcPlacement"));
  placement_->setAccessibleName(QStringLiteral("UTC offset or time zone"));
  placement_->setPlaceholderText(QStringLiteral("-05:00 or Europe/Berlin"));
  skipBadRows_ = new QCheckBox(QStringLiteral("Skip bad ro&ws"), this);
  skipBadRows_->setObjectName(QStringLiteral("chkSkipBadRows"));
  skipBadRows_->setAccessibleName(QStringLiteral("Skip bad rows"));
  settings->addWidget(Caption(QStringLiteral("&Time:"), timeColumn_, this), 0, 0);
  settings->addWidget(timeColumn_, 0, 1);
  settings->addWidget(Caption(QStringLiteral("&Raw value:"), rawColumn_, this), 0, 2);
  settings->addWidget(rawColumn_, 0, 3);
  settings->addWidget(Caption(QStringLiteral("T&emperature:"), temperatureColumn_, this), 0, 4);
  settings->addWidget(temperatureColumn_, 0, 5);
  settings->addWidget(Caption(QStringLiteral("Lines to s&kip:"), skipLines_, this), 1, 0);
  settings->addWidget(skipLines_, 1, 1);
  settings->addWidget(Caption(QStringLiteral("Time for&mat:"), timeFormat_, this), 1, 2);
  settings->addWidget(timeFormat_, 1, 3);
  settings->addWidget(Caption(QStringLiteral("&UTC offset or time zone:"), placement_, this), 1, 4);
  settings->addWidget(placement_, 1, 5);
  settings->addWidget(skipBadRows_, 1, 6);
  // Column 7 takes the spare width, so the boxes and captions keep their own sizes.
  settings->setColumnStretch(7, 1);
  layout->addLayout(settings);

  auto* tables = new QGridLayout;
  // No headers yet: RefreshPreview gives this table one numbered column per field of its widest
  // line.
  logLines_ = MakeReadOnlyTable(this, "tblLogLines", QStringLiteral("The log's first lines"), {});
  previewRows_ = MakeReadOnlyTable(this, "tblPreviewRows", QStringLiteral("First rows converted"),
                                   kRowHeaders);
  tables->addWidget(Caption(QStringLiteral("The log's first &lines:"), logLines_, this), 0, 0);
  tables->addWidget(logLines_, 1, 0);
  tables->addWidget(Caption(QStringLiteral("First rows con&verted:"), previewRows_, this), 0, 1);
  tables->addWidget(previewRows_, 1, 1);
  // The tables stretch by 2 against the chart row's 3 below.
  layout->addLayout(tables, 2);

  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("lblLogNote"));
  note_->setAccessibleDescription(QStringLiteral("Note"));
  note_->setWordWrap(true);
  // Selectable, so a refusal's words can be copied.
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(note_);

  auto* run = new QHBoxLayout;
  convert_ = Button(QStringLiteral("&Convert"), "cmdConvert", QStringLiteral("Convert"), this);
  cancel_ = Button(QStringLiteral("C&ancel"), "cmdCancelConvert", QStringLiteral("Cancel"), this);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("prgConvert"));
  progress_->setAccessibleName(QStringLiteral("Conversion progress"));
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  run->addWidget(convert_);
  run->addWidget(cancel_);
  run->addWidget(progress_, 1);
  layout->addLayout(run);

  auto* result = new QHBoxLayout;
  // The view starts with an empty chart; DrawChart and Drop clear and fill this same chart rather
  // than set another.
  chart_ = new QChartView(new QChart, this);
  chart_->setObjectName(QStringLiteral("chtLog"));
  chart_->setAccessibleName(QStringLiteral("pH and temperature over time"));
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumHeight(300);
  // The chart takes no focus, so tabbing goes from control to control.
  chart_->setFocusPolicy(Qt::NoFocus);
  chart_->chart()->legend()->setAlignment(Qt::AlignBottom);
  // The window sees the view's resizes in eventFilter, to plot again at the new width.
  chart_->installEventFilter(this);
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("lblSummary"));
  summary_->setAccessibleDescription(QStringLiteral("Summary of the conversion"));
  summary_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  summary_->setMinimumWidth(330);
  result->addWidget(chart_, 1);
  result->addWidget(summary_);
  layout->addLayout(result, 3);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  save_ = Button(QStringLiteral("&Save CSV\u2026"), "cmdSaveCsv", QStringLiteral("Save CSV"), this);
  close_ = Button(QStringLiteral("Cl&ose"), "cmdCloseConvert", QStringLiteral("Close"), this);
  buttons->addWidget(save_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // Started by Start, stopped in Ended, Drop and closeEvent; its timeout drives ShowProgress.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressMilliseconds);

  connect(browse_, &QPushButton::clicked, this, &ConvertLogWindow::Browse);
  // Each box passes itself, so ColumnChosen updates only the role of the box that changed.
  for (QComboBox* box : {timeColumn_, rawColumn_, temperatureColumn_}) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] { ColumnChosen(box); });
  }
  connect(skipLines_, &QSpinBox::valueChanged, this, [this] {
    // Other lines make the header: the columns are found again.
    choices_ = {};
    // lastFound_ goes too, so FillColumnBoxes shows no column found under the old header.
    lastFound_.reset();
    SettingChanged();
  });
  // currentTextChanged, not the index: a pattern typed in the box counts as a change.
  connect(timeFormat_, &QComboBox::currentTextChanged, this, &ConvertLogWindow::SettingChanged);
  connect(placement_, &QLineEdit::textChanged, this, &ConvertLogWindow::SettingChanged);
  connect(skipBadRows_, &QCheckBox::toggled, this, &ConvertLogWindow::SettingChanged);
  connect(convert_, &QPushButton::clicked, this, &ConvertLogWindow::Convert);
  connect(cancel_, &QPushButton::clicked, this, &ConvertLogWindow::Cancel);
  connect(save_, &QPushButton::clicked, this, &ConvertLogWindow::SaveCsv);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  connect(progressTimer_, &QTimer::timeout, this, &ConvertLogWindow::ShowProgress);

  ResizeWithinScreen(this, QSize(1180, 860));
  setWindowTitle(QStringLiteral("Convert Log"));
  RefreshPreview();
}

// Every job is told to cancel before any thread is waited on, so they stop together rather than
// one after another; a QThread must not be destroyed while it runs, hence wait before delete.
// threads_ still holds jobs the window dropped.
ConvertLogWindow::~ConvertLogWindow() {
  for (auto& [thread, job] : threads_) job->cancel = true;
  for (auto& [thread, job] : threads_) {
    thread->wait();
    delete thread;
  }
}

// A new calibration makes results of the old one stale: Drop clears them, and the preview converts
// its rows with the new reader.
void ConvertLogWindow::SetCalibration(const Calibration& calibration, const std::string& fileName) {
  // The one reading function per row, as the command line's --convert has it.
  reader_ = RowReaderFor(PhReader(calibration), std::nullopt);
  setWindowTitle(fileName.empty() ? QStringLiteral("Convert Log - last fit")
                                  : QStringLiteral("Convert Log - ") + QtText(fileName));
  Drop();
  RefreshPreview();
}

void ConvertLogWindow::Browse() {
  // A cancelled dialog gives no path and leaves the open log as it was.
  const std::optional<std::string> path = dialogs_.ChooseOpenFile("Convert Log", kLogFilter);
  if (path) OpenLog(*path);
}

// The result of the log before is dropped first, even when the new log then cannot be read;
// logPath_ and head_ then stay those of the old log.
void ConvertLogWindow::OpenLog(const std::string& path) {
  Drop();
  std::string error;
  auto head = ReadHead(path, kLogHeadBytes, error);
  if (!head) {
    dialogs_.ShowMessage("The log " + path + " cannot be read: " + error);
    return;
  }
  logPath_ = path;
  head_ = std::move(head->first);
  whole_ = head->second;
  // The settings suggested from the head are the base CurrentSettings lays the controls over.
  suggested_ = SuggestLogSettings(head_);
  choices_ = {};
  lastFound_.reset();
  logFile_->setText(QtText(path));
  // The blockers keep the three setters below from each firing a refresh, and the skip box from
  // clearing choices again; one RefreshPreview follows instead.
  const QSignalBlocker blockSkip(skipLines_);
  const QSignalBlocker blockFormat(timeFormat_);
  const QSignalBlocker blockPlacement(placement_);
  // The spin box holds at most 9999: a suggestion of 12000 lines shows as 9999.
  skipLines_->setValue(static_cast<int>(std::min<std::uint64_t>(suggested_.skipLines, 9999)));
  timeFormat_->setCurrentText(suggested_.timeFormat.empty() ? kIso8601
                                                            : QtText(suggested_.timeFormat));
  // Only a suggested utcOffset is written back; without one the box is left empty.
  placement_->setText(suggested_.placement.utcOffset ? OffsetText(*suggested_.placement.utcOffset)
                                                     : QString());
  RefreshPreview();
}

// Starts from the suggested settings, so fields without a control keep what SuggestLogSettings
// found, then lays the controls over them. It fails only when the placement text does not parse,
// with the parser's reason in error.
std::optional<LogSettings> ConvertLogWindow::CurrentSettings(std::string& error) const {
  LogSettings settings = suggested_;
  settings.skipLines = static_cast<std::uint64_t>(skipLines_->value());
  settings.timeColumn = choices_.time;
  settings.rawColumn = choices_.raw;
  settings.temperatureColumn = choices_.temperature;
  const QString format = timeFormat_->currentText().trimmed();
  // The ISO 8601 entry maps back to an empty pattern; any other text, typed or listed, goes in
  // trimmed.
  settings.timeFormat = format == kIso8601 ? std::string() : format.toStdString();
  auto placement = ParsePlacement(placement_->text().toStdString());
  if (auto* reason = std::get_if<std::string>(&placement)) {
    error = std::move(*reason);
    return std::nullopt;
  }
  settings.placement = std::get<StampPlacement>(placement);
  settings.onBadRow =
      skipBadRows_->isChecked() ? LogSettings::BadRows::Skip : LogSettings::BadRows::Stop;
  return settings;
}

// Any change of a setting drops a running or shown conversion, which would no longer match the
// controls.
void ConvertLogWindow::SettingChanged() {
  Drop();
  RefreshPreview();
}

// Records the choice for the changed box's role only, as a name from ColumnChoice rather than an
// index, so FillColumnBoxes can find the same column again in another header.
void ConvertLogWindow::ColumnChosen(QComboBox* changed) {
  const auto chosen = [this](QComboBox* box) -> std::optional<std::string> {
    const QVariant column = box->currentData();
    if (!column.isValid()) return std::nullopt;  // "(none)"
    // The item data is the column's index into preview_.columnNames, as FillColumnBoxes set it.
    return ColumnChoice(preview_.columnNames, static_cast<size_t>(column.toInt()));
  };
  if (changed == timeColumn_) choices_.time = chosen(timeColumn_);
  if (changed == rawColumn_) choices_.raw = chosen(rawColumn_);
  if (changed == temperatureColumn_) choices_.temperature = chosen(temperatureColumn_);
  SettingChanged();
}

// The note tells the first thing in the way, in this order: no calibration, no log, placement text
// that does not parse, columns not found, a refused row, no header or row in the head; else it
// says the preview is good.
void ConvertLogWindow::RefreshPreview() {
  // Reset first, so each case that runs no preview leaves empty tables and Convert disabled.
  preview_ = {};
  settingsUsable_ = false;
  std::string error;
  const std::optional<LogSettings> settings = CurrentSettings(error);
  if (!reader_) {
    note_->setText(
        QStringLiteral("There is no calibration yet: fit a table or open a calibration file."));
  } else if (!logPath_) {
    note_->setText(QStringLiteral("Choose a logger's file with Browse."));
  } else if (!settings) {
    note_->setText(QtText(error));
  } else {
    // Only the head is converted, at most kPreviewLines lines and kPreviewRows rows.
    preview_ = PreviewLog(head_, whole_, *settings, *reader_, kPreviewLines, kPreviewRows);
    // A refusal of the head would end the whole conversion at the same line.
    settingsUsable_ = preview_.columns && preview_.columns->columns && !preview_.refusal;
    // Columns were looked for but not found: the note gives the finder's reason.
    if (preview_.columns && !preview_.columns->columns) {
      note_->setText(Sentence(InWindowWords(preview_.columns->error)));
    } else if (preview_.refusal) {
      QString text = Sentence(InWindowWords(*preview_.refusal));
      // The hint comes only when stopping on bad rows, and only if a second preview with Skip has
      // no refusal; with skipping on already, or a refusal that skipping does not lift, the note
      // stays bare.
      if (settings->onBadRow == LogSettings::BadRows::Stop) {
        // Whether passing over bad rows would let the conversion go on.
        LogSettings skipping = *settings;
        skipping.onBadRow = LogSettings::BadRows::Skip;
        if (!PreviewLog(head_, whole_, skipping, *reader_, kPreviewLines, kPreviewRows).refusal) {
          text += QStringLiteral(" Tick \"Skip bad rows\" to convert the other rows.");
        }
      }
      note_->setText(text);
    } else if (!preview_.columns) {
      // Nothing in the head makes a header or a row: Convert waits, and the
      // note says why.
      note_->setText(
          head_.find('\0') != std::string::npos
              ? QStringLiteral("The log holds NUL bytes, which no logger's text has: it is not "
                               "a log that can be converted.")
              : QStringLiteral("The log's first %1 KiB hold no header or row after the lines "
                               "skipped: there is nothing to convert yet.")
                    .arg(kLogHeadBytes / 1024));
    } else {
      note_->setText(
          QStringLiteral("The first rows as they convert; Convert reads the whole log."));
    }
  }
  // With placement text that does not parse no preview ran; a second one, with the suggested
  // settings and the typed skip count, fills just the lines and asks for no rows.
  if (logPath_ && reader_ && !settings) {
    // The lines still show as they are split.
    LogSettings plain = suggested_;
    plain.skipLines = static_cast<std::uint64_t>(skipLines_->value());
    preview_.lines = PreviewLog(head_, whole_, plain, *reader_, kPreviewLines, 0).lines;
  }

  // As wide as the line with most fields: lines of 3 and 5 fields give 5 columns, the shorter
  // line's last cells empty.
  size_t width = 0;
  for (const LogPreview::Line& line : preview_.lines) width = std::max(width, line.fields.size());
  // clear() drops items and headers alike; the counts and labels below set them again.
  logLines_->clear();
  logLines_->setColumnCount(static_cast<int>(width));
  logLines_->setRowCount(static_cast<int>(preview_.lines.size()));
  QStringList lineNumbers;
  for (int row = 0; row < logLines_->rowCount(); ++row) {
    const LogPreview::Line& line = preview_.lines[static_cast<size_t>(row)];
    // The row headers carry the numbers of the log's lines, not of the table's rows.
    lineNumbers.append(QString::number(line.number));
    for (int column = 0; column < static_cast<int>(line.fields.size()); ++column) {
      auto* item = new QTableWidgetItem(QtText(line.fields[static_cast<size_t>(column)]));
      // The lines passed over are greyed: they are not read at all.
      if (line.number <= static_cast<std::uint64_t>(skipLines_->value())) {
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
      }
      logLines_->setItem(row, column, item);
    }
  }
  logLines_->setVerticalHeaderLabels(lineNumbers);
  QStringList columnNumbers;
  // Column headers count from 1 for the user.
  for (size_t column = 1; column <= width; ++column) columnNumbers.append(QString::number(column));
  logLines_->setHorizontalHeaderLabels(columnNumbers);
  FitColumnsToContents(logLines_, false);

  // This table keeps its kRowHeaders; only the row count and items change.
  previewRows_->setRowCount(static_cast<int>(preview_.rows.size()));
  for (int row = 0; row < previewRows_->rowCount(); ++row) {
    const ConvertedRowTexts texts = RowTexts(preview_.rows[static_cast<size_t>(row)]);
    // The order of kRowHeaders.
    const std::string* cells[] = {&texts.line, &texts.time, &texts.raw,  &texts.temperature,
                                  &texts.ph,   &texts.u95,  &texts.flags};
    for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
      previewRows_->setItem(row, column, new QTableWidgetItem(QtText(*cells[column])));
    }
  }
  FitColumnsToContents(previewRows_, false);
  // The boxes follow the preview, as they list its column names.
  FillColumnBoxes();
  UpdateButtons();
}

// Fills the three boxes from the preview's column names and selects in each what shown picks;
// lastFound_ keeps the columns of the last preview that found them.
void ConvertLogWindow::FillColumnBoxes() {
  const std::optional<LogColumns> found =
      preview_.columns ? preview_.columns->columns : std::nullopt;
  // Only a preview that found columns updates lastFound_, so a refused choice leaves it at the
  // columns found before.
  if (found) lastFound_ = found;
  // Each box shows the column found for its role, else the user's own
  // choice: the choice stays in sight while the columns are refused for it.
  // A box without a choice keeps the column it showed, so that a refusal of
  // one box leaves the others as they were.
  const auto shown = [&](std::optional<size_t> column, const std::optional<std::string>& choice,
                         std::optional<size_t> before) -> std::optional<size_t> {
    // When columns were found the found index wins, over a choice too.
    if (found) return column;
    // No choice: keep the column shown before while the header still has it; with 4 names, an
    // index of 5 from an earlier header selects nothing.
    if (!choice) return before && *before < preview_.columnNames.size() ? before : std::nullopt;
    // A choice is found again by its name, so it stays selected when its column moves.
    for (size_t k = 0; k < preview_.columnNames.size(); ++k) {
      if (ColumnChoice(preview_.columnNames, k) == *choice) return k;
    }
    // A chosen name that the header no longer has selects nothing.
    return std::nullopt;
  };
  // Every change of a box happens under its blocker: a signal from here
  // would choose a column, refresh the preview and fill the boxes again.
  const auto fill = [&](QComboBox* box, std::optional<size_t> selected, bool offerNone) {
    const QSignalBlocker block(box);
    box->clear();
    // The temperature is optional: "(none)" when no column is taken for it,
    // and then shown chosen.
    if (offerNone) box->addItem(kNoTemperature);
    for (size_t column = 0; column < preview_.columnNames.size(); ++column) {
      const QString name = QtText(preview_.columnNames[column]).trimmed();
      // A blank name shows as "column N", counted from 1; the item data stays the index from 0.
      box->addItem(name.isEmpty() ? QStringLiteral("column %1").arg(column + 1) : name,
                   static_cast<int>(column));
    }
    // findData gives -1 for an index the box lacks, selecting nothing; without a selection the
    // temperature box shows "(none)" when offered and the others nothing.
    box->setCurrentIndex(selected ? box->findData(static_cast<int>(*selected))
                                  : (offerNone ? 0 : -1));
    // Disabled while there are no column names to choose from.
    box->setEnabled(!preview_.columnNames.empty());
  };
  const std::optional<LogColumns>& last = lastFound_;
  fill(timeColumn_,
       shown(found ? std::optional(found->time) : std::nullopt, choices_.time,
             last ? std::optional(last->time) : std::nullopt),
       false);
  fill(rawColumn_,
       shown(found ? std::optional(found->raw) : std::nullopt, choices_.raw,
             last ? std::optional(last->raw) : std::nullopt),
       false);
  // "(none)" is offered when the found columns have no temperature, or, with nothing found and no
  // choice made, when the last found columns had none.
  const bool noTemperature = (found && !found->temperature) ||
                             (!found && !choices_.temperature && last && !last->temperature);
  fill(temperatureColumn_,
       shown(found ? found->temperature : std::nullopt, choices_.temperature,
             last ? last->temperature : std::nullopt),
       noTemperature);
}

// Convert needs a calibration, a log and settings the preview accepted, Save a converted result;
// neither while a job runs, and Cancel only then.
void ConvertLogWindow::UpdateButtons() {
  const bool running = Running();
  convert_->setEnabled(!running && reader_ && logPath_ && settingsUsable_);
  cancel_->setEnabled(running);
  save_->setEnabled(!running && shown_ != nullptr);
  browse_->setEnabled(true);
}

bool ConvertLogWindow::Running() const {
  return running_ != nullptr;
}

// Settings are read again rather than trusted from the button, and nothing starts while a job
// runs.
void ConvertLogWindow::Convert() {
  std::string error;
  const std::optional<LogSettings> settings = CurrentSettings(error);
  if (!settings || !reader_ || !logPath_ || Running()) return;
  Drop();
  // The job carries the path, settings and reader the worker thread converts with.
  auto job = std::make_shared<LogConversionJob>();
  job->logPath = *logPath_;
  job->settings = *settings;
  job->reader = *reader_;
  Start(std::move(job));
}

// Saves by converting the log again with the shown result's settings and reader, not the
// controls', and writing the rows to the chosen file.
void ConvertLogWindow::SaveCsv() {
  if (!shown_ || Running()) return;
  const std::optional<std::string> path = dialogs_.ChooseSaveFile("Save CSV", kCsvFilter);
  if (!path) return;
  // Refused: the CSV would be written over the log it is read from.
  if (SameFile(*path, shown_->logPath)) {
    dialogs_.ShowMessage(*path + " is the log itself, which the CSV would replace.");
    return;
  }
  // The file dialog leaves an existing file to its caller.
  if (std::filesystem::exists(*path) && !dialogs_.AskOkCancel(*path + " exists. Replace it?")) {
    return;
  }
  auto job = std::make_shared<LogConversionJob>();
  job->logPath = shown_->logPath;
  job->settings = shown_->settings;
  job->reader = shown_->reader;
  job->outPath = *path;
  // The summary that was shown goes with the job; Ended treats a set logChanged as nothing saved.
  job->shown = shown_->conversion.summary;
  Start(std::move(job));
}

// Runs a job on a thread of its own and makes it the running one. Only a regular file gets
// logSize; for a pipe, or when stat fails, it stays 0 and the bar shows busy.
void ConvertLogWindow::Start(std::shared_ptr<LogConversionJob> job) {
  struct stat status {};
  if (::stat(job->logPath.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    job->logSize = static_cast<std::uint64_t>(status.st_size);
  }
  running_ = job;
  progress_->setRange(0, job->logSize > 0 ? kProgressSteps : 0);  // else busy
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%p %"));
  note_->setText(job->outPath ? QStringLiteral("Saving the CSV\u2026")
                              : QStringLiteral("Converting\u2026"));
  // The thread's lambda holds its own shared_ptr, so the job lives on while the worker writes into
  // it after running_ is reset.
  QThread* thread = QThread::create([job] { RunLogConversionJob(*job); });
  // threads_ keeps each thread until it finishes, dropped ones too, so the destructor can cancel
  // and wait for every one.
  threads_.emplace_back(thread, job);
  // With this as the context object, the handler runs on the window's thread; wait() there returns
  // once the thread has fully stopped, before delete.
  connect(thread, &QThread::finished, this, [this, thread, job] {
    thread->wait();
    std::erase_if(threads_, [thread](const auto& entry) { return entry.first == thread; });
    delete thread;
    // A job the window stopped waiting for is dropped, whatever it found.
    if (job == running_) Ended(job);
  });
  thread->start();
  progressTimer_->start();
  UpdateButtons();
}

// Polls the worker's atomic counters; relaxed loads, as the numbers are only shown and nothing
// else is read by them.
void ConvertLogWindow::ShowProgress() {
  if (!running_) return;
  const std::uint64_t bytes = running_->bytesRead.load(std::memory_order_relaxed);
  if (running_->logSize > 0) {
    // 500 of 2000 bytes gives 0.25 and a value of 250; the cap at 1 keeps a log that grew past the
    // size stat gave from overshooting.
    const double part = std::min(1.0, static_cast<double>(bytes) / running_->logSize);
    progress_->setValue(static_cast<int>(part * kProgressSteps));
  }
  // The bar's text shows rows read, not a percentage.
  progress_->setFormat(
      QStringLiteral("%1 rows read")
          .arg(static_cast<qulonglong>(running_->rowsRead.load(std::memory_order_relaxed))));
}

// Handles the end of the job the window still waits for: clears running_, then sets the note by
// the end and by whether it saved, shows a converted result, or tells the user in a message.
void ConvertLogWindow::Ended(const std::shared_ptr<LogConversionJob>& job) {
  running_.reset();
  progressTimer_->stop();
  const LogConversion& conversion = job->conversion;
  const std::string logName = job->logPath;
  const bool saving = job->outPath.has_value();
  QString note;
  switch (conversion.end) {
    case LogConversion::End::Converted:
      if (!saving) {
        // Only a conversion becomes the shown result; a save keeps the result it was made from.
        shown_ = job;
        progress_->setRange(0, kProgressSteps);
        progress_->setValue(kProgressSteps);
        progress_->setFormat(QStringLiteral("%1 rows read")
                                 .arg(static_cast<qulonglong>(conversion.summary.rowsRead)));
        summary_->setText(QtText(InWindowWords(SummaryText(conversion.summary))));
        // After shown_ is set, which DrawChart needs to plot anything.
        DrawChart();
        note = StatusOf(conversion.summary);
      } else if (job->logChanged) {
        note = QStringLiteral(
            "The log changed since it was converted; nothing was saved. "
            "Convert it again.");
        dialogs_.ShowMessage(note.toStdString());
      } else {
        note = QStringLiteral("Saved the CSV to %1.").arg(QtText(*job->outPath));
      }
      break;
    case LogConversion::End::Cancelled:
      note = saving ? QStringLiteral("Saving was cancelled; nothing was written.")
                    : QStringLiteral("The conversion was cancelled.");
      break;
    case LogConversion::End::Refused:
      note = QStringLiteral("The log cannot be converted: %1")
                 .arg(QtText(InWindowWords(conversion.reason)));
      // Failures while saving also raise a message; those of a conversion go only to the note.
      if (saving) dialogs_.ShowMessage(note.toStdString());
      break;
    case LogConversion::End::ReadFailed:
      note = QStringLiteral("The log %1 cannot be read: %2")
                 .arg(QtText(logName), QtText(conversion.reason));
      if (saving) dialogs_.ShowMessage(note.toStdString());
      break;
    case LogConversion::End::WriteFailed:
      note = QStringLiteral("The CSV could not be saved to %1: %2")
                 .arg(QtText(*job->outPath), QtText(conversion.reason));
      dialogs_.ShowMessage(note.toStdString());
      break;
  }
  // A failed or cancelled conversion resets the bar; a save's end leaves it as its last progress
  // set it.
  if (conversion.end != LogConversion::End::Converted && !saving) {
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p %"));
  }
  note_->setText(note);
  UpdateButtons();
  emit ConversionEnded();
}

// Only asks the worker to stop: running_ stays, and Ended then reports Cancelled.
void ConvertLogWindow::Cancel() {
  if (running_) running_->cancel = true;
}

// Forgets the running job and the shown result. The running job is told to cancel and left to
// finish in threads_; with running_ reset, its finished handler skips Ended, so nothing it found
// appears.
void ConvertLogWindow::Drop() {
  if (running_) {
    running_->cancel = true;
    running_.reset();
    progressTimer_->stop();
  }
  shown_.reset();
  summary_->clear();
  chart_->chart()->removeAllSeries();
  // removeAllSeries leaves the axes: each is removed and deleted, else they would pile up on the
  // next DrawChart.
  for (QAbstractAxis* axis : chart_->chart()->axes()) {
    chart_->chart()->removeAxis(axis);
    delete axis;
  }
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%p %"));
  UpdateButtons();
}

// Plots the shown result into the view's chart: a time axis with PlotLogChart's ticks, pH on the
// left, temperature on the right when the plot has a range for it, then the series in drawing
// order.
void ConvertLogWindow::DrawChart() {
  QChart* chart = chart_->chart();
  chart->removeAllSeries();
  // Cleared as in Drop, also when nothing is shown, so a redraw after Drop leaves an empty chart.
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
  if (!shown_) return;
  // One column of the plot per pixel: the window's width before it is laid
  // out, the plot area's once it is.
  const QRectF area = chart->plotArea();
  // Plot width in pixels, at least 100: before layout plotArea is empty, and the view's width less
  // 120 stands for what the axes leave, so a 900-pixel view gives 780.
  const int columns =
      std::max(100, static_cast<int>(area.width() > 10 ? area.width() : chart_->width() - 120));
  const LogChart plot = PlotLogChart(shown_->chart, columns, kMostTimeTicks);

  auto* time = new QCategoryAxis(chart);
  // Labels sit at their tick values rather than between them.
  time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // The range uses the same milliseconds as the series' x values.
  time->setRange(ChartMilliseconds(plot.from), ChartMilliseconds(plot.to));
  for (const TimeTick& tick : plot.ticks) {
    time->append(QtText(tick.label), ChartMilliseconds(tick.at));
  }
  time->setTitleText(QStringLiteral("Time (UTC)"));
  auto* ph = new QValueAxis(chart);
  ph->setRange(plot.phLow, plot.phHigh);
  ph->setTitleText(QStringLiteral("pH"));
  // Round numbers at the ticks, as the Details window's axes have.
  ph->applyNiceNumbers();
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(ph, Qt::AlignLeft);

  // The temperature first, so that the pH and its band are drawn over it.
  if (plot.temperatureLow && plot.temperatureHigh) {
    auto* temperature = new QValueAxis(chart);
    temperature->setRange(*plot.temperatureLow, *plot.temperatureHigh);
    temperature->setTitleText(QStringLiteral("Temperature (\u00b0C)"));
    temperature->applyNiceNumbers();
    chart->addAxis(temperature, Qt::AlignRight);
    QAbstractSeries* series = nullptr;
    if (plot.envelope) {
      // Each pixel column from its least to its greatest temperature.
      auto* envelope = new QAreaSeries(Line(plot.temperatureGreatest, QString(), chart),
                                       Line(plot.temperatureLeast, QString(), chart));
      envelope->setName(QStringLiteral("Temperature (least to greatest)"));
      envelope->setColor(QColor(230, 140, 50, 90));
      envelope->setBorderColor(QColor(230, 140, 50, 200));
      series = envelope;
    } else {
      QLineSeries* line = Line(plot.temperature, QStringLiteral("Temperature"), chart);
      line->setColor(QColor(230, 140, 50, 200));
      series = line;
    }
    // A series attaches to axes only once it and they are in the chart.
    chart->addSeries(series);
    series->attachAxis(time);
    series->attachAxis(temperature);
  }
  // The U95 band only when the plot has one, from its upper line to its lower.
  if (!plot.bandUpper.empty()) {
    auto* band = new QAreaSeries(Line(plot.bandUpper, QString(), chart),
                                 Line(plot.bandLower, QString(), chart));
    band->setName(QStringLiteral("U95 band"));
    band->setColor(QColor(70, 130, 220, 70));
    band->setBorderColor(QColor(70, 130, 220, 110));
    chart->addSeries(band);
    band->attachAxis(time);
    band->attachAxis(ph);
  }
  QAbstractSeries* phSeries = nullptr;
  if (plot.envelope) {
    // More rows than pixels: each column from its least to its greatest pH,
    // solid over the paler band of its U95.
    auto* envelope = new QAreaSeries(Line(plot.phGreatest, QString(), chart),
                                     Line(plot.phLeast, QString(), chart));
    envelope->setName(QStringLiteral("pH (least to greatest)"));
    envelope->setColor(QColor(20, 60, 160));
    envelope->setBorderColor(QColor(20, 60, 160));
    phSeries = envelope;
  } else {
    QLineSeries* phLine = Line(plot.ph, QStringLiteral("pH"), chart);
    phLine->setColor(QColor(20, 60, 160));
    phSeries = phLine;
  }
  chart->addSeries(phSeries);
  phSeries->attachAxis(time);
  phSeries->attachAxis(ph);
}

// A new width only matters once a result is shown.
bool ConvertLogWindow::eventFilter(QObject* watched, QEvent* event) {
  // The chart has one column per pixel: a new width plots it again.
  if (watched == chart_ && event->type() == QEvent::Resize && shown_) {
    // Deferred with a zero timer, so DrawChart runs after the resize is handled and the plot area
    // can take the new size.
    QTimer::singleShot(0, this, &ConvertLogWindow::DrawChart);
  }
  return QWidget::eventFilter(watched, event);
}

// Unlike Drop, the shown result stays; the job is cancelled and forgotten, so its finished handler
// skips Ended and no message comes for a closed window.
void ConvertLogWindow::closeEvent(QCloseEvent* event) {
  // Closing stops a conversion that runs: nothing is written for a window
  // that is gone.
  if (running_) {
    Cancel();
    running_.reset();
    progressTimer_->stop();
    progress_->setRange(0, kProgressSteps);
    progress_->setValue(0);
    progress_->setFormat(QStringLiteral("%p %"));
    note_->setText(QStringLiteral("The conversion was cancelled."));
    UpdateButtons();
  }
  QWidget::closeEvent(event);
}

}  // namespace kalvory
