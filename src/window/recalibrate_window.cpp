// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/recalibrate_window.h"

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "base/atomic_file.h"
#include "base/numbers.h"
#include "base/same_file.h"
#include "base/version.h"
#include "calibration/calibration_file.h"
#include "calibration/curve.h"
#include "recalibration/recalibration_file.h"
#include "window/accessible_window.h"
#include "window/read_only_table.h"
#include "window/value_label.h"

namespace kalvory {
namespace {

// The filter that both the open and the save dialogs use.
constexpr std::string_view kCalibrationFilter = "Calibration|*.json";

// The modes in the order the mode box lists them, each with what it keeps.
struct ModeChoice {
  RecalibrationMode mode;
  const char* caption;
  const char* explanation;
};
// A mode's index in the mode box is its index here, because the constructor adds the captions in
// this order. Recompute and ShowResult look the mode up by the box's current index, so the two
// must stay in step.
constexpr std::array<ModeChoice, 3> kModes = {{
    {RecalibrationMode::TwoPoint, "Two-point",
     "Both plateaus from the buffers, pH0 and dpH kept: the signal sank. Two buffers or more, "
     "on both sides of pH0."},
    {RecalibrationMode::Gain, "Gain",
     "Both plateaus scaled by one gain: the light source or the detector's gain changed. One "
     "buffer or more."},
    {RecalibrationMode::Offset, "Offset",
     "pH0 moved so that the buffers read their pH: the transition shifted. One buffer or more."},
}};

// The same column in the buffers' table and in the readings table. Recompute hides it in both when
// the base has no temperature.
constexpr int kTemperatureColumn = 2;
// The parameters table before a result: the sigmoid's four.
constexpr int kLeastParameterRows = 4;

// Uses the string's size rather than a terminating null, and decodes the bytes as UTF-8.
QString QtText(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A cell with its text, and the value at full precision in the tooltip,
// which the table's copy takes.
QTableWidgetItem* Cell(const std::string& text, const std::string& full = {}) {
  // With no `full` text the cell has no tooltip, so the table's copy takes the shown text.
  auto* item = new QTableWidgetItem(QtText(text));
  if (!full.empty()) item->setToolTip(QtText(full));
  return item;
}

QTableWidgetItem* PhCell(const PhReading& reading) {
  // A buffer that cannot be read shows "no pH", with the reason in the tooltip.
  if (!reading.ph) {
    QTableWidgetItem* item = Cell("no pH");
    item->setToolTip(QtText(std::string(reading.reason)));
    return item;
  }
  // Example: pH 7.01234 read outside the range it was fitted in shows "7.012 (extrapolated)"
  // (assuming FixedText gives three decimals), with the full value in the tooltip.
  return Cell(FixedText(*reading.ph, 3) + (reading.extrapolated ? " (extrapolated)" : ""),
              ShortestText(*reading.ph));
}

// The k-th diagonal entry of the covariance is a variance. The negated comparison also turns a NaN
// into none, as it does a negative value. Example: a variance of 0.0004 gives 0.02.
std::optional<double> StandardError(const Calibration& calibration, size_t k) {
  if (!calibration.covariance) return std::nullopt;
  const double variance = (*calibration.covariance)[k][k];
  if (!(variance >= 0.0)) return std::nullopt;
  return std::sqrt(variance);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // The accessible name drops the mnemonic and the ellipsis: "&Save Calibration…" becomes "Save
  // Calibration".
  button->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QChar(0x2026)));
  return button;
}

// The buddy lets the label's Alt mnemonic move focus to `buddy`.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The widgets are laid out top to bottom. The closing Recompute gives a new window its "no
// calibration" message and its disabled Copy, Save and Add.
RecalibrateWindow::RecalibrateWindow(Dialogs& dialogs, Clock clock, HistoryFile historyFile,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      clock_(std::move(clock)),
      historyFile_(std::move(historyFile)) {
  setObjectName(QStringLiteral("RecalibrateWindow"));
  PresentAsWindow(this);
  auto* layout = new QVBoxLayout(this);

  auto* baseRow = new QHBoxLayout;
  baseLabel_ = MakeValueLabel(this, "lblRecalibrationBase", QStringLiteral("Base calibration"));
  open_ = MakeButton(this, "cmdOpenBase", QStringLiteral("&Open\u2026"));
  open_->setToolTip(QStringLiteral("Recalibrate a calibration file"));
  lastFit_ = MakeButton(this, "cmdUseLastFit", QStringLiteral("Use Last &Fit"));
  baseRow->addWidget(baseLabel_, 1);
  baseRow->addWidget(open_);
  baseRow->addWidget(lastFit_);
  layout->addLayout(baseRow);

  auto* form = new QFormLayout;
  mode_ = new QComboBox(this);
  mode_->setObjectName(QStringLiteral("cmbRecalibrationMode"));
  mode_->setAccessibleName(QStringLiteral("Mode"));
  for (const ModeChoice& choice : kModes) mode_->addItem(QString::fromLatin1(choice.caption));
  explanation_ = MakeValueLabel(this, "lblModeExplanation", QStringLiteral("What the mode does"));
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(mode_);
  modeRow->addWidget(explanation_, 1);
  form->addRow(Caption(QStringLiteral("&Mode:"), mode_, this), modeRow);
  layout->addLayout(form);

  // The columns are pH, raw value and temperature. The last is shown only for a base that is a
  // calibration over temperatures.
  buffers_ = new QTableWidget(0, 3, this);
  buffers_->setObjectName(QStringLiteral("tblBuffers"));
  buffers_->setAccessibleName(QStringLiteral("Buffers"));
  buffers_->setHorizontalHeaderLabels(
      {QStringLiteral("pH"), QStringLiteral("Raw"), QStringLiteral("Temperature (\u00b0C)")});
  buffers_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  buffers_->setMaximumHeight(170);
  // Tab leaves the table, so that every control is reached with the keyboard;
  // while a cell is typed in, Tab goes on to the next cell, as in a
  // spreadsheet, and the arrow keys move between cells.
  buffers_->setTabKeyNavigation(false);
  // The filter catches the paste key here, so that several lines can fill several rows.
  buffers_->installEventFilter(this);
  layout->addWidget(Caption(QStringLiteral("&Buffers (type them, or paste lines of pH and raw "
                                           "value with Ctrl+V):"),
                            buffers_, this));
  layout->addWidget(buffers_);

  status_ = MakeValueLabel(this, "lblRecalibrationStatus", QStringLiteral("Recalibration"));
  layout->addWidget(status_);

  parameters_ =
      MakeReadOnlyTable(this, "tblRecalibratedParameters", QStringLiteral("Parameters"),
                        {QStringLiteral("Parameter"), QStringLiteral("Base"), QStringLiteral("New"),
                         QStringLiteral("Standard error"), QStringLiteral("Change")});
  // The sigmoid's four parameters in sight before and after a result.
  KeepRowsInSight(parameters_, kLeastParameterRows);
  layout->addWidget(
      Caption(QStringLiteral("&Parameters, the base's and the new:"), parameters_, this));
  layout->addWidget(parameters_);

  readings_ =
      MakeReadOnlyTable(this, "tblBufferReadings", QStringLiteral("Buffers read"),
                        {QStringLiteral("pH"), QStringLiteral("Raw"),
                         QStringLiteral("Temperature (\u00b0C)"), QStringLiteral("pH by the base"),
                         QStringLiteral("pH by the new"), QStringLiteral("\u00b1U95")});
  readings_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(Caption(QStringLiteral("The buffers &read by the base and by the new "
                                           "calibration:"),
                            readings_, this));
  layout->addWidget(readings_, 1);

  warnings_ = new QListWidget(this);
  warnings_->setObjectName(QStringLiteral("lstRecalibrationWarnings"));
  warnings_->setAccessibleName(QStringLiteral("Warnings"));
  warnings_->setWordWrap(true);
  KeepItemsInSight(warnings_);
  layout->addWidget(Caption(QStringLiteral("&Warnings:"), warnings_, this));
  layout->addWidget(warnings_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  copy_ = MakeButton(this, "cmdCopyRecalibration", QStringLiteral("&Copy"));
  copy_->setToolTip(QStringLiteral("Copy the parameters and the buffers read, tab-separated"));
  save_ = MakeButton(this, "cmdSaveRecalibration", QStringLiteral("&Save Calibration\u2026"));
  add_ = MakeButton(this, "cmdAddRecalibration", QStringLiteral("&Add to History\u2026"));
  close_ = MakeButton(this, "cmdCloseRecalibration", QStringLiteral("C&lose"));
  for (QPushButton* button : {copy_, save_, add_, close_}) buttons->addWidget(button);
  layout->addLayout(buttons);

  // Reading order, whatever the order the widgets were made in.
  QWidget* order[] = {open_,     lastFit_, mode_, buffers_, parameters_, readings_,
                      warnings_, copy_,    save_, add_,     close_};
  // Each call chains one widget to the next, so Tab follows the array.
  for (size_t k = 1; k < std::size(order); ++k) setTabOrder(order[k - 1], order[k]);

  connect(open_, &QPushButton::clicked, this, &RecalibrateWindow::OpenClicked);
  connect(lastFit_, &QPushButton::clicked, this, &RecalibrateWindow::LastFitWanted);
  // A change of mode, as any change, recomputes the whole result.
  connect(mode_, &QComboBox::currentIndexChanged, this, &RecalibrateWindow::Recompute);
  // cellChanged also fires for cells that the window writes itself; BufferEdited ignores those
  // while filling_ is set.
  connect(buffers_, &QTableWidget::cellChanged, this, &RecalibrateWindow::BufferEdited);
  connect(copy_, &QPushButton::clicked, this, [this] {
    // The parameters come first, then one line break, then the readings.
    QGuiApplication::clipboard()->setText(TableTsv(parameters_) + QLatin1Char('\n') +
                                          TableTsv(readings_));
  });
  connect(save_, &QPushButton::clicked, this, &RecalibrateWindow::SaveClicked);
  connect(add_, &QPushButton::clicked, this, &RecalibrateWindow::AddClicked);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);

  ShowValue(baseLabel_, QStringLiteral("Base: none"), false);
  // Gives the empty table its first rows, one of them blank to type in.
  GrowRows();
  SetLastFitAvailable(false);
  ResizeWithinScreen(this, QSize(760, 720));
  setWindowTitle(QStringLiteral("Recalibrate"));
  Recompute();
}

// The buffers' cells are not touched, so the same buffers are read against the new base. Recompute
// also shows or hides the temperature column for it.
void RecalibrateWindow::SetBase(RecalibrationBase base) {
  base_ = std::move(base);
  ShowValue(baseLabel_, QStringLiteral("Base: ") + QtText(base_->name), false);
  setWindowTitle(QStringLiteral("Recalibrate - ") + QtText(base_->name));
  Recompute();
}

void RecalibrateWindow::SetLastFitAvailable(bool available) {
  lastFit_->setEnabled(available);
}

bool RecalibrateWindow::WithTemperature() const {
  // False with no base; otherwise true only when the base calibration has a temperature model.
  return base_ && base_->calibration.temperature.has_value();
}

void RecalibrateWindow::Say(const QString& text, bool problem) {
  ShowValue(status_, text, problem);
}

void RecalibrateWindow::BufferEdited() {
  // Without this guard, a paste of n cells would recompute n times; PasteBuffers recomputes once
  // when it is done.
  if (filling_) return;
  GrowRows();
  Recompute();
}

void RecalibrateWindow::GrowRows() {
  const auto blank = [this](int row) {
    for (int column = 0; column < buffers_->columnCount(); ++column) {
      const QTableWidgetItem* item = buffers_->item(row, column);
      if (item != nullptr && !item->text().trimmed().isEmpty()) return false;
    }
    return true;
  };
  // Room for a few buffers at first, and always a blank row to type the next in.
  constexpr int kFirstRows = 4;
  // Only the last row is checked, so blank rows between buffers stay. Example: an empty table gets
  // 4 rows; a table of 4 rows whose last is filled gets a fifth.
  while (buffers_->rowCount() < kFirstRows || !blank(buffers_->rowCount() - 1)) {
    buffers_->insertRow(buffers_->rowCount());
  }
}

void RecalibrateWindow::PasteBuffers(const std::string& text) {
  // Nothing is changed when the text holds no rows.
  const std::vector<std::vector<std::string>> rows = PastedRows(text);
  if (rows.empty()) return;
  // With no current cell, currentRow and currentColumn are -1, so the paste starts at the top-left
  // cell.
  const int firstRow = std::max(buffers_->currentRow(), 0);
  const int firstColumn = std::max(buffers_->currentColumn(), 0);
  filling_ = true;
  for (size_t r = 0; r < rows.size(); ++r) {
    const int row = firstRow + static_cast<int>(r);
    // Rows are added as the paste needs them. GrowRows then adds one blank row after them.
    if (row >= buffers_->rowCount()) buffers_->insertRow(row);
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const int column = firstColumn + static_cast<int>(c);
      // Cells beyond the table's shown columns have nowhere to go.
      if (column >= buffers_->columnCount() || buffers_->isColumnHidden(column)) break;
      buffers_->setItem(row, column, new QTableWidgetItem(QtText(rows[r][c])));
    }
  }
  filling_ = false;
  GrowRows();
  Recompute();
}

bool RecalibrateWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buffers_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
    // The clipboard is read through the dialogs. Returning true keeps the table from handling the
    // key itself.
    PasteBuffers(dialogs_.ClipboardText());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void RecalibrateWindow::Recompute() {
  // An empty box has index -1, which is clamped to the first mode; at() throws for an index past
  // the three modes.
  const ModeChoice& choice = kModes.at(static_cast<size_t>(std::max(mode_->currentIndex(), 0)));
  ShowValue(explanation_, QString::fromLatin1(choice.explanation), false);
  buffers_->setColumnHidden(kTemperatureColumn, !WithTemperature());
  readings_->setColumnHidden(kTemperatureColumn, !WithTemperature());
  // The result is cleared first, so every early return below leaves none. Save and Add then do
  // nothing, and FileText gives empty text.
  result_.reset();
  if (!base_) {
    ClearResult();
    Say(QStringLiteral("There is no calibration to recalibrate: fit a table, or open a "
                       "calibration file."),
        true);
    return;
  }
  // A cell with no item stays an empty string. The temperature column is read even while hidden;
  // ReadBufferRows is told whether temperatures count.
  std::vector<BufferCells> rows(static_cast<size_t>(buffers_->rowCount()));
  for (int row = 0; row < buffers_->rowCount(); ++row) {
    for (int column = 0; column < 3; ++column) {
      if (const QTableWidgetItem* item = buffers_->item(row, column)) {
        rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = item->text().toStdString();
      }
    }
  }
  // ReadBufferRows gives either the buffers or a reason, which is shown as a problem.
  const BufferRowsRead read = ReadBufferRows(rows, WithTemperature());
  if (!read.buffers) {
    ClearResult();
    Say(QtText(read.error), true);
    return;
  }
  try {
    // Recalibrate reports a refusal through RecalibrationRefused, and a base it cannot use through
    // invalid_argument. The second message names the base.
    result_ = Recalibrate(base_->calibration, *read.buffers, {.mode = choice.mode});
  } catch (const RecalibrationRefused& refused) {
    ClearResult();
    Say(QtText(refused.what()), true);
    return;
  } catch (const std::invalid_argument& error) {
    ClearResult();
    Say(QtText(base_->name + " cannot be recalibrated: " + error.what()), true);
    return;
  }
  ShowResult();
}

void RecalibrateWindow::ClearResult() {
  parameters_->setRowCount(0);
  readings_->setRowCount(0);
  warnings_->clear();
  copy_->setEnabled(false);
  save_->setEnabled(false);
  add_->setEnabled(false);
}

void RecalibrateWindow::ShowResult() {
  const Recalibration& r = *result_;
  const Calibration& c = r.calibration;
  const std::vector<std::string> names = Curve(c.terms).ParameterNames();
  parameters_->setRowCount(static_cast<int>(c.params.size()));
  for (size_t k = 0; k < c.params.size(); ++k) {
    const int row = static_cast<int>(k);
    // r.changed holds the indices of the parameters that the mode moved; the rest show as kept.
    const bool changed = std::find(r.changed.begin(), r.changed.end(), k) != r.changed.end();
    const std::optional<double> se = StandardError(c, k);
    parameters_->setItem(row, 0, Cell(names[k]));
    parameters_->setItem(row, 1,
                         Cell(SignificantText(r.baseParams[k], 6), ShortestText(r.baseParams[k])));
    parameters_->setItem(row, 2, Cell(SignificantText(c.params[k], 6), ShortestText(c.params[k])));
    parameters_->setItem(row, 3,
                         se ? Cell(SignificantText(*se, 3), ShortestText(*se)) : Cell("none"));
    parameters_->setItem(row, 4, Cell(changed ? "changed" : "kept"));
  }
  readings_->setRowCount(static_cast<int>(r.buffers.size()));
  for (size_t k = 0; k < r.buffers.size(); ++k) {
    const int row = static_cast<int>(k);
    const BufferReading& b = r.buffers[k];
    readings_->setItem(row, 0, Cell(ShortestText(b.buffer.ph)));
    readings_->setItem(row, 1, Cell(ShortestText(b.buffer.raw)));
    readings_->setItem(row, 2,
                       Cell(b.buffer.temperature ? ShortestText(*b.buffer.temperature) : ""));
    readings_->setItem(row, 3, PhCell(b.before));
    readings_->setItem(row, 4, PhCell(b.after));
    readings_->setItem(
        row, 5,
        b.after.u95 ? Cell(FixedText(*b.after.u95, 3), ShortestText(*b.after.u95)) : Cell("none"));
  }
  // Applied again because the row count depends on the base's parameters.
  KeepRowsInSight(parameters_, kLeastParameterRows);
  FitColumnsToContents(parameters_, true);
  FitColumnsToContents(readings_, false);
  warnings_->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (const RecalibrationWarning& warning : r.warnings) {
    warnings_->addItem(new QListWidgetItem(icon, QtText(warning.message)));
  }
  // An item saying there are no warnings, so an empty list is not mistaken for one not filled.
  if (r.warnings.empty()) {
    warnings_->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                           QStringLiteral("No warnings.")));
  }
  // Example: one buffer reads "one buffer"; three read "3 buffers".
  const QString count = r.buffers.size() == 1 ? QStringLiteral("one buffer")
                                              : QStringLiteral("%1 buffers").arg(r.buffers.size());
  Say(QStringLiteral("%1 of %2 with %3, not yet saved.")
          .arg(QString::fromLatin1(kModes.at(static_cast<size_t>(mode_->currentIndex())).caption),
               QtText(base_->name), count),
      false);
  copy_->setEnabled(true);
  save_->setEnabled(true);
  add_->setEnabled(true);
}

// Empty when there is no result or no base. The base's own text and hash go into the file with the
// new calibration and the creation moment.
std::string RecalibrateWindow::FileText(const std::string& created) const {
  if (!result_ || !base_) return {};
  return RecalibrationFileText(*result_, {.baseText = base_->fileText,
                                          .baseHash = base_->hash,
                                          .created = created,
                                          .programVersion = kVersion});
}

void RecalibrateWindow::OpenClicked() {
  const std::optional<std::string> path =
      dialogs_.ChooseOpenFile("Open Calibration", kCalibrationFilter);
  if (!path) return;
  try {
    // The base is named after the file's name without its folders. On a read error the message is
    // shown and the earlier base stays.
    SetBase(BaseOfFile(*path, QFileInfo(QtText(*path)).fileName().toStdString()));
  } catch (const CalibrationFileError& error) {
    // The base shown stays.
    dialogs_.ShowMessage(error.what());
  }
}

void RecalibrateWindow::SaveClicked() {
  if (!result_ || !base_) return;
  const std::optional<std::string> path =
      dialogs_.ChooseSaveFile("Save Calibration", kCalibrationFilter);
  if (!path) return;
  // Save refuses the base's own file and the history's file, shows why, and writes nothing.
  if (base_->path && SameFile(*path, *base_->path)) {
    dialogs_.ShowMessage(*path +
                         " is the base calibration, which the recalibration would "
                         "replace; nothing was written.");
    return;
  }
  // The history check is skipped when no history-file function was given or the history has no
  // file.
  if (const std::optional<std::string> history = historyFile_ ? historyFile_() : std::nullopt;
      history && SameFile(*path, *history)) {
    dialogs_.ShowMessage(*path + " is the history; nothing was written.");
    return;
  }
  std::error_code error;
  // The error_code form does not throw; if the check fails it gives false, and the file is written
  // without asking.
  if (std::filesystem::exists(*path, error) &&
      !dialogs_.AskOkCancel(*path + " exists. Replace it?")) {
    return;
  }
  // The file records the moment it was saved, not the moment the result was computed.
  const std::string text = FileText(clock_().iso);
  // WriteFileAtomically gives a reason on failure and none on success. The status line changes
  // only on success.
  if (const std::optional<std::string> failure = WriteFileAtomically(*path, text)) {
    dialogs_.ShowMessage("The recalibration could not be saved to " + *path + ": " + *failure);
    return;
  }
  Say(QStringLiteral("The recalibration was saved to %1.").arg(QtText(*path)), false);
}

void RecalibrateWindow::AddClicked() {
  if (!result_ || !base_) return;
  // A single clock reading gives both the ISO text in the file and the UTC time of the entry, so
  // the two agree.
  const Moment now = clock_();
  emit AddToHistory({.fileText = FileText(now.iso),
                     .created = now.utc,
                     .baseName = base_->name,
                     .baseEntry = base_->entry,
                     .baseSensor = base_->sensor});
}

}  // namespace kalvory
