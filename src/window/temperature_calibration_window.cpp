// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/temperature_calibration_window.h"

#include <QChartView>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "base/atomic_file.h"
#include "base/dialogs.h"
#include "base/numbers.h"
#include "base/same_file.h"
#include "base/version.h"
#include "fit/model_builder.h"
#include "temperature/temperature_charts.h"
#include "temperature/temperature_json.h"
#include "temperature/temperature_text.h"
#include "temperature/temperature_warnings.h"
#include "data/data_file.h"
#include "window/accessible_window.h"
#include "window/long_paste_box.h"
#include "window/numbered_text_edit.h"
#include "window/read_only_table.h"
#include "window/temperature_chart_views.h"
#include "window/value_label.h"

namespace kalvory {
namespace {

// Filters for the Dialogs file choosers: a caption, then the patterns after the bar.
constexpr std::string_view kTableFilter = "Temperature table|*.csv;*.txt;*.tsv";
constexpr std::string_view kCalibrationFilter = "Calibration|*.json";
// A table typed or pasted is known by the box it came through.
constexpr std::string_view kBoxName = "table box";
// Samples of each drawn curve and line.
constexpr int kCurveSamples = 120;
constexpr int kLineSamples = 60;
// The parameters table's rows: a value and a slope for each of the four.
constexpr int kParameterRows = 8;
// The groups table before a fit: room for the three temperatures a
// calibration over temperatures usually has.
constexpr int kLeastGroupRows = 3;
// A box longer than this is not blank: Fit is offered without looking.
constexpr int kBlankBoxCharacters = 4096;

// The size is passed explicitly, so the conversion reads exactly the string's bytes, embedded NUL
// bytes included.
QString QtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // The accessible name drops the mnemonic ampersand and the ellipsis: "&Save Calibration…" is
  // read out as "Save Calibration".
  button->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QChar(0x2026)));
  return button;
}

// A label for `buddy`, whose mnemonic moves the focus there.
QLabel* MakeBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// A cell with the number as the command line writes it (temperature_text.h),
// and its full precision as the tooltip (which Copy takes).
QTableWidgetItem* NumberCell(const std::string& text, double value) {
  auto* item = new QTableWidgetItem(QtText(text));
  item->setToolTip(QtText(ShortestText(value)));
  return item;
}

QTableWidgetItem* TextCell(const QString& text) {
  return new QTableWidgetItem(text);
}

// The file's name, or the box's, as the messages and titles name the table.
QString ShortName(const std::string& tableName) {
  // A path such as /data/t01.csv is named t01.csv; the box's name is not a path and is kept whole.
  if (tableName == kBoxName) return QtText(tableName);
  return QFileInfo(QtText(tableName)).fileName();
}

}  // namespace

// Builds the file row, the box with the tables and warnings beside the charts, and the action
// buttons, then starts with no file and no fit shown.
TemperatureCalibrationWindow::TemperatureCalibrationWindow(Dialogs& dialogs, Clock now,
                                                           QWidget* parent)
    : QWidget(parent, Qt::Window), dialogs_(dialogs), now_(std::move(now)) {
  setObjectName(QStringLiteral("TemperatureCalibrationWindow"));
  PresentAsWindow(this);
  auto* layout = new QVBoxLayout(this);

  auto* fileRow = new QHBoxLayout;
  tableFile_ = new QLineEdit(this);
  tableFile_->setObjectName(QStringLiteral("txtTemperatureTableFile"));
  tableFile_->setAccessibleName(QStringLiteral("Table file"));
  tableFile_->setReadOnly(true);
  tableFile_->setPlaceholderText(QStringLiteral("none: the table is typed or pasted below"));
  fileRow->addWidget(MakeBuddyLabel(this, QStringLiteral("Tab&le file:"), tableFile_));
  fileRow->addWidget(tableFile_, 1);
  open_ = MakeButton(this, "cmdOpenTemperatureTable", QStringLiteral("&Open\u2026"));
  fit_ = MakeButton(this, "cmdFitTemperature", QStringLiteral("&Fit"));
  fileRow->addWidget(open_);
  fileRow->addWidget(fit_);
  layout->addLayout(fileRow);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  // No longer than a table file may be; the lines are numbered, as the
  // messages about the table count them.
  auto* tableBox = new NumberedTextEdit(kMaxDataFileBytes, left);
  // The local keeps the NumberedTextEdit type that the PasteRefused connection needs; the member
  // holds the same box as a QPlainTextEdit.
  tableBox_ = tableBox;
  tableBox_->setObjectName(QStringLiteral("txtTemperatureTable"));
  tableBox_->setAccessibleName(QStringLiteral("Table"));
  tableBox_->setTabChangesFocus(true);
  tableBox_->setLineWrapMode(QPlainTextEdit::NoWrap);
  tableBox_->setMinimumHeight(110);
  leftLayout->addWidget(MakeBuddyLabel(
      left, QStringLiteral("&Table (a header naming temperature, pH and raw; one point a line):"),
      tableBox_));
  // The box takes the room the tables leave: a table of points is long.
  leftLayout->addWidget(tableBox_, 1);
  status_ = MakeValueLabel(left, "lblTemperatureStatus", QStringLiteral("Fit status"));
  leftLayout->addWidget(status_);
  summary_ = MakeValueLabel(left, "lblTemperatureSummary", QStringLiteral("Goodness of fit"));
  leftLayout->addWidget(summary_);

  parameters_ =
      MakeReadOnlyTable(left, "tblTemperatureParameters", QStringLiteral("Parameters"),
                        {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("SE"),
                         QStringLiteral("95 % from"), QStringLiteral("95 % to")});
  // Every parameter in sight: a value and a slope for each of the four.
  KeepRowsInSight(parameters_, kParameterRows);
  // Fitted once here for the empty table; Show fits the columns again after filling them.
  FitColumnsToContents(parameters_, true);
  leftLayout->addWidget(MakeBuddyLabel(left, QStringLiteral("Para&meters:"), parameters_));
  leftLayout->addWidget(parameters_);
  groups_ = MakeReadOnlyTable(
      left, "tblTemperatureGroups", QStringLiteral("Temperatures"),
      {QStringLiteral("T (\u00b0C)"), QStringLiteral("n"), QStringLiteral("I(R,min)"),
       QStringLiteral("I(R,max)"), QStringLiteral("pH0"), QStringLiteral("dpH"),
       QStringLiteral("Usable range")});
  KeepRowsInSight(groups_, kLeastGroupRows);
  FitColumnsToContents(groups_, true);
  leftLayout->addWidget(
      MakeBuddyLabel(left, QStringLiteral("&Groups (each temperature's own fit):"), groups_));
  leftLayout->addWidget(groups_);
  warnings_ = new QListWidget(left);
  warnings_->setObjectName(QStringLiteral("lstTemperatureWarnings"));
  warnings_->setAccessibleName(QStringLiteral("Warnings"));
  warnings_->setWordWrap(true);
  KeepItemsInSight(warnings_);
  leftLayout->addWidget(MakeBuddyLabel(left, QStringLiteral("&Warnings:"), warnings_));
  leftLayout->addWidget(warnings_);

  // Four small charts rather than one with a selector: the four parameters
  // are seen at once, each on its own scale, with no control to operate.
  auto* right = new QWidget(splitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  curves_ = MakeTemperatureChartView(right, "chtTemperatureCurves",
                                     QStringLiteral("Points and fitted curves by temperature"));
  curves_->setMinimumHeight(300);
  rightLayout->addWidget(curves_, 5);
  auto* grid = new QGridLayout;
  const char* names[] = {"chtTrendIRmin", "chtTrendIRmax", "chtTrendPh0", "chtTrendDpH"};
  // Charts are placed row by row in a 2 by 2 grid: k = 0 and 1 fill the first row, k = 2 and 3 the
  // second.
  for (size_t k = 0; k < trends_.size(); ++k) {
    trends_[k] = MakeTemperatureChartView(
        right, names[k],
        QStringLiteral("%1 against temperature").arg(QLatin1String(kParameterCaptions[k])));
    trends_[k]->setMinimumHeight(180);
    grid->addWidget(trends_[k], static_cast<int>(k / 2), static_cast<int>(k % 2));
  }
  rightLayout->addLayout(grid, 6);
  splitter->addWidget(left);
  splitter->addWidget(right);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  // The tables take their numbers' width (FitToContents widens the pane as
  // they fill); the charts take the rest.
  splitter->setSizes({left->sizeHint().width(), 1240 - left->sizeHint().width()});
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  save_ =
      MakeButton(this, "cmdSaveTemperatureCalibration", QStringLiteral("&Save Calibration\u2026"));
  add_ = MakeButton(this, "cmdAddTemperatureToHistory", QStringLiteral("Add to &History\u2026"));
  use_ = MakeButton(this, "cmdUseTemperatureForReading", QStringLiteral("&Use for Reading"));
  close_ = MakeButton(this, "cmdCloseTemperature", QStringLiteral("&Close"));
  buttons->addWidget(save_);
  buttons->addWidget(add_);
  buttons->addWidget(use_);
  buttons->addStretch();
  buttons->addWidget(close_);
  layout->addLayout(buttons);

  // Reading order; the charts take no focus.
  const QWidget* order[] = {tableFile_, open_, fit_, tableBox_, parameters_, groups_,
                            warnings_,  save_, add_, use_,      close_};
  // Each widget is chained after the previous one, so Tab walks the list from the file field to
  // Close.
  for (size_t i = 1; i < std::size(order); ++i) {
    setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
  }

  connect(open_, &QPushButton::clicked, this, &TemperatureCalibrationWindow::Choose);
  connect(fit_, &QPushButton::clicked, this, &TemperatureCalibrationWindow::Fit);
  connect(tableBox_, &QPlainTextEdit::textChanged, this,
          &TemperatureCalibrationWindow::TableChanged);
  // The box reports a refused paste with its length and the most it takes, and the message names
  // both.
  connect(tableBox, &LongPasteBox::PasteRefused, this,
          [this](qsizetype characters, qsizetype most) {
            dialogs_.ShowMessage(PasteRefusedMessage(characters, most));
          });
  connect(save_, &QPushButton::clicked, this, &TemperatureCalibrationWindow::Save);
  connect(add_, &QPushButton::clicked, this, [this] {
    // The history gets the file text and madeAt_ from the same moment, the one recorded when the
    // fit was shown.
    if (shown_) emit AddToHistory(FileText(madeAt_), madeAt_);
  });
  connect(use_, &QPushButton::clicked, this, [this] {
    // shown_ is only ever set to a job whose fit exists, so Result is non-null whenever this runs.
    if (shown_) emit UseForReading(TemperatureCalibrationOf(*Result()), CalibrationName());
  });
  connect(close_, &QPushButton::clicked, this, &QWidget::close);

  // Before any file is opened the table is the box's, so messages and CalibrationName name it
  // "table box".
  tableName_ = kBoxName;
  Clear();
  ResizeWithinScreen(this, QSize(1240, 860));
  setWindowTitle(QStringLiteral("Temperature Calibration"));
}

// Each worker still running is joined before its QThread is deleted, because destroying a QThread
// whose thread runs is not allowed.
TemperatureCalibrationWindow::~TemperatureCalibrationWindow() {
  for (QThread* thread : threads_) {
    thread->wait();
    delete thread;
  }
}

const TemperatureFit* TemperatureCalibrationWindow::Result() const {
  // shown_ implies a fit in practice, but both are checked so an empty job never yields a pointer.
  return shown_ && shown_->outcome.fit ? &*shown_->outcome.fit : nullptr;
}

const TemperatureTable* TemperatureCalibrationWindow::ResultTable() const {
  return shown_ && shown_->read.table ? &*shown_->read.table : nullptr;
}

// The name written is the one the shown fit was made from, kept in the job, not whatever
// tableName_ holds now.
std::string TemperatureCalibrationWindow::FileText(const std::string& created) const {
  if (Result() == nullptr) return {};
  return TemperatureCalibrationFileTextOf(
      *Result(), *ResultTable(),
      {.tableName = shown_->tableName, .created = created, .programVersion = kVersion});
}

QString TemperatureCalibrationWindow::CalibrationName() const {
  // Before a fit the name comes from the current table, so the title can name a table not yet
  // fitted.
  return QStringLiteral("temperature calibration of ") +
         ShortName(shown_ ? shown_->tableName : tableName_);
}

// A cancelled chooser gives no path and leaves the window as it was.
void TemperatureCalibrationWindow::Choose() {
  const std::optional<std::string> path =
      dialogs_.ChooseOpenFile("Open Temperature Table", kTableFilter);
  if (path) OpenTable(*path);
}

// On a read error nothing but the status changes, so a failed Open keeps the box, its name and any
// fit shown.
void TemperatureCalibrationWindow::OpenTable(const std::string& path) {
  const TemperatureTableText file = ReadTemperatureTableText(path);
  if (!file.text) {
    // The box keeps what it held.
    ShowValue(status_, QtText(file.error), true);
    return;
  }
  // Cleared before setPlainText because that fires TableChanged: with no file path it names the
  // table "table box" and clears the fit shown; the path is set only afterwards, below.
  filePath_.clear();
  tableBox_->setPlainText(QtText(*file.text));
  // The box's own rendering of the text, to see whether it still holds it.
  loadedText_ = tableBox_->toPlainText().toStdString();
  // The box's own character count, which TableChanged compares first as a cheap check before
  // copying the text.
  loadedCharacters_ = tableBox_->document()->characterCount();
  fileText_ = *file.text;
  filePath_ = path;
  // Set after setPlainText, overriding the box name that TableChanged gave the loaded text.
  tableName_ = path;
  tableFile_->setText(QtText(path));
  ShowValue(status_, QStringLiteral("%1 is open: Fit calibrates it.").arg(ShortName(path)), false);
}

void TemperatureCalibrationWindow::TableChanged() {
  // Every edit gets a new number, so a fit started before it carries an older generation and Ended
  // drops it.
  ++generation_;
  // The table is the file's while the box holds the file's text. The text
  // is compared only when its length is the file's: a key typed into a box
  // of megabytes copies nothing.
  if (!filePath_.empty() && tableBox_->document()->characterCount() == loadedCharacters_ &&
      tableBox_->toPlainText().toStdString() == loadedText_) {
    tableName_ = filePath_;
  } else {
    tableName_ = kBoxName;
    if (!filePath_.empty()) tableFile_->clear();
  }
  // An edit clears a fit shown or in flight, so the results never describe a table the box no
  // longer holds.
  if (shown_ || running_) {
    Clear();
    ShowValue(status_, QStringLiteral("The table changed: Fit calibrates it again."), false);
  }
  // Forgetting the running job makes Ended ignore its result; the worker still runs to its end,
  // and Fit is offered again at once.
  running_.reset();
  UpdateButtons();
}

void TemperatureCalibrationWindow::Fit() {
  // Only one fit at a time; a click while one runs does nothing.
  if (running_) return;
  auto job = std::make_shared<TemperatureFitJob>();
  // The file's own text while the box holds it, as the command line reads
  // it (the box shows a non-breaking space as a space).
  job->text = tableName_ == filePath_ && !filePath_.empty()
                  ? fileText_
                  : tableBox_->toPlainText().toStdString();
  job->tableName = tableName_;
  // The generation at the start is kept with the job for Ended to compare.
  job->generation = generation_;
  running_ = job;
  ShowValue(status_, QStringLiteral("Fitting %1\u2026").arg(ShortName(tableName_)), false);
  // The worker reads and writes only the job, held by its own shared_ptr, never the window or its
  // widgets; the fit runs only when the table was read.
  QThread* thread = QThread::create([job] {
    job->read = ParseTemperatureTable(job->text);
    if (job->read.table) job->outcome = FitTemperatureCalibration(*job->read.table);
  });
  threads_.push_back(thread);
  // finished is emitted from the worker, but with this window as context the lambda runs on the
  // window's thread; if the window is gone first, the connection goes with it and the destructor
  // deletes the thread.
  connect(thread, &QThread::finished, this, [this, thread, job] {
    // finished can come just before the thread really ends, so it is joined before it is deleted.
    thread->wait();
    std::erase(threads_, thread);
    delete thread;
    Ended(job);
  });
  thread->start();
  UpdateButtons();
}

// The worker is not stopped: it runs on and its result is dropped by Ended, since it is no longer
// running_.
void TemperatureCalibrationWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    running_.reset();
    ShowValue(status_,
              QStringLiteral("The window was closed before the fit ended: Fit calibrates the "
                             "table again."),
              false);
    UpdateButtons();
  }
  QWidget::closeEvent(event);
}

void TemperatureCalibrationWindow::Ended(const std::shared_ptr<TemperatureFitJob>& job) {
  // A fit of a table the box no longer holds is dropped.
  if (job != running_ || job->generation != generation_) {
    emit FitEnded();
    return;
  }
  running_.reset();
  const QString name = QStringLiteral("\"%1\"").arg(ShortName(job->tableName));
  if (!job->read.table) {
    Clear();
    ShowValue(status_, QStringLiteral("%1: %2").arg(name, QtText(job->read.error)), true);
  } else if (!job->outcome.fit) {
    Clear();
    ShowValue(status_, QStringLiteral("%1: %2").arg(name, QtText(job->outcome.error)), true);
  } else {
    // shown_ is set before Show, which reads ResultTable through it.
    shown_ = job;
    // The moment of the fit shown, which Add to History sends; Save stamps its file with a fresh
    // now_() instead.
    madeAt_ = now_();
    Show(*job->outcome.fit);
    ShowValue(status_,
              QStringLiteral("%1 calibrated over %2 temperatures: %3")
                  .arg(name)
                  .arg(job->outcome.fit->groups.size())
                  .arg(QtText(job->outcome.fit->message)),
              false);
  }
  UpdateButtons();
  emit FitEnded();
}

void TemperatureCalibrationWindow::Show(const TemperatureFit& fit) {
  const TemperatureModel& model = fit.model;
  QStringList summary{QtText(ReferenceTemperatureText(model))};
  for (const std::string& text : FitStatisticsTexts(fit)) summary << QtText(text);
  // Two phrases a line, so that the label never wraps inside a phrase.
  QString lines;
  for (qsizetype k = 0; k < summary.size(); ++k) {
    if (k > 0) lines += k % 2 == 0 ? QStringLiteral("\n") : QStringLiteral("; ");
    lines += summary[k];
  }
  ShowValue(summary_, lines, false);

  // Rows are rebuilt from none, so a refit never leaves rows of the earlier fit.
  parameters_->setRowCount(0);
  const auto addRow = [&](const QString& caption, int index) {
    const int row = parameters_->rowCount();
    parameters_->insertRow(row);
    parameters_->setItem(row, 0, TextCell(caption));
    const auto at = static_cast<size_t>(index);
    parameters_->setItem(row, 1, NumberCell(ParameterValueText(fit.params[at]), fit.params[at]));
    // The SE and interval columns stay empty when the fit gives no standard errors or no
    // intervals.
    if (fit.standardErrors) {
      const double error = (*fit.standardErrors)[at];
      parameters_->setItem(row, 2, NumberCell(StandardErrorText(error), error));
    }
    if (fit.ci95) {
      const Interval& interval = (*fit.ci95)[at];
      parameters_->setItem(row, 3, NumberCell(ParameterValueText(interval.low), interval.low));
      parameters_->setItem(row, 4, NumberCell(ParameterValueText(interval.high), interval.high));
    }
  };
  const QString reference = QtText(FormatTemperature(model.referenceTemperature));
  // A parameter with a slope gets two rows, its value at the reference temperature and its change
  // per °C; one without gets a single "(constant)" row. Two sloped parameters give 6 rows, four
  // give kParameterRows, 8.
  for (int k = 0; k < 4; ++k) {
    const QString caption = QLatin1String(kParameterCaptions[static_cast<size_t>(k)]);
    const auto slope = model.SlopeIndex(k);
    addRow(slope ? QStringLiteral("%1 at %2").arg(caption, reference)
                 : QStringLiteral("%1 (constant)").arg(caption),
           model.ValueIndex(k));
    if (slope) addRow(QStringLiteral("%1 per \u00b0C").arg(caption), *slope);
  }

  // One row per temperature group: the temperature to two decimals with its full precision as
  // tooltip, the point count, the four parameters with ± errors, and the usable range.
  groups_->setRowCount(static_cast<int>(fit.groups.size()));
  for (size_t g = 0; g < fit.groups.size(); ++g) {
    const TemperatureGroupFit& group = fit.groups[g];
    const int row = static_cast<int>(g);
    groups_->setItem(row, 0, TextCell(QtText(FixedText(group.temperature, 2))));
    groups_->item(row, 0)->setToolTip(QtText(ShortestText(group.temperature)));
    groups_->setItem(row, 1, TextCell(QString::number(group.points)));
    for (size_t k = 0; k < 4; ++k) {
      QTableWidgetItem* cell;
      // A group whose own fit failed shows "none" in each parameter cell, with that fit's message
      // as the tooltip.
      if (group.params) {
        std::optional<double> error;
        if (group.standardErrors) error = (*group.standardErrors)[k];
        cell = TextCell(QtText(WithErrorText((*group.params)[k], error, "\u00b1")));
      } else {
        cell = TextCell(QStringLiteral("none"));
        cell->setToolTip(QtText(group.fitMessage));
      }
      groups_->setItem(row, static_cast<int>(k) + 2, cell);
    }
    groups_->setItem(row, 6,
                     TextCell(group.usableRange ? QtText(UsableRangeText(*group.usableRange))
                                                : QStringLiteral("none")));
  }

  // Sizes are set again after the rows are filled, since the row counts and the widths of the
  // numbers changed.
  KeepRowsInSight(parameters_, kParameterRows);
  FitColumnsToContents(parameters_, true);
  KeepRowsInSight(groups_, kLeastGroupRows);
  FitColumnsToContents(groups_, true);

  warnings_->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (const AnalysisWarning& warning : fit.warnings) {
    warnings_->addItem(new QListWidgetItem(icon, QtText(warning.message)));
  }
  // An empty warning list still gets one item, so the list says explicitly that there is nothing
  // to warn about.
  if (fit.warnings.empty()) {
    warnings_->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                           QStringLiteral("No warnings.")));
  }

  // The curves are drawn with the table's points, so they need ResultTable as well as the fit.
  DrawTemperatureCurves(curves_, TemperatureCurvesOf(fit, *ResultTable(), kCurveSamples));
  const std::array<ParameterTrend, 4> trends = ParameterTrendsOf(fit, kLineSamples);
  for (size_t k = 0; k < trends_.size(); ++k) {
    DrawParameterTrend(trends_[k], trends[k], QLatin1String(kParameterCaptions[k]));
  }
}

// Clearing shown_ makes Result null; the status, the box and the buttons are left to the caller,
// which sets them itself.
void TemperatureCalibrationWindow::Clear() {
  shown_.reset();
  ShowValue(summary_, QString(), false);
  parameters_->setRowCount(0);
  groups_->setRowCount(0);
  warnings_->clear();
  ClearChart(curves_);
  for (QChartView* view : trends_) ClearChart(view);
}

// Does nothing without a fit shown, so Save never writes an empty file.
void TemperatureCalibrationWindow::Save() {
  if (Result() == nullptr) return;
  const std::optional<std::string> path =
      dialogs_.ChooseSaveFile("Save Calibration", kCalibrationFilter);
  if (!path) return;
  // The table's own file is never overwritten; the box has no file to protect.
  if (shown_->tableName != kBoxName && SameFile(*path, shown_->tableName)) {
    dialogs_.ShowMessage("The calibration is not written over the table " + *path +
                         " it is made from.");
    return;
  }
  // Replacing an existing file needs the user's OK; cancelling writes nothing.
  if (std::filesystem::exists(*path) && !dialogs_.AskOkCancel(*path + " exists. Replace it?")) {
    return;
  }
  // The file is stamped with the moment of saving; the message shows the error text that
  // WriteFileAtomically returns.
  if (const auto error = WriteFileAtomically(*path, FileText(now_()))) {
    dialogs_.ShowMessage("The calibration could not be saved to " + *path + ": " + *error);
  }
}

// Save, Add and Use follow whether a fit is shown; Fit follows the box and the job in flight.
void TemperatureCalibrationWindow::UpdateButtons() {
  const bool fitted = Result() != nullptr;
  // A long box has a table to fit (or to be refused by name) without a copy
  // of its text.
  const QTextDocument* box = tableBox_->document();
  // A box of ten spaces trims to nothing and keeps Fit disabled; one of 5000 characters enables it
  // without copying its text, and a blank table that long is then refused by the fit.
  fit_->setEnabled(!running_ && (box->characterCount() > kBlankBoxCharacters ||
                                 !box->toPlainText().trimmed().isEmpty()));
  save_->setEnabled(fitted);
  add_->setEnabled(fitted);
  use_->setEnabled(fitted);
}

}  // namespace kalvory
