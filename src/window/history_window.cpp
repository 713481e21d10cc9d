// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/history_window.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "base/atomic_file.h"
#include "base/same_file.h"
#include "calibration/calibration_file.h"
#include "fit/model_builder.h"
#include "history/history_changes.h"
#include "history/history_charts.h"
#include "history/history_numbers.h"
#include "history/iso_time.h"
#include "history/masked_uri.h"
#include "history/measured_parameters.h"
#include "window/accessible_window.h"
#include "window/history_access.h"
#include "window/history_chart_view.h"
#include "window/history_texts.h"
#include "window/read_only_table.h"
#include "window/retire_dialog.h"
#include "window/value_label.h"

namespace kalvory {
namespace {

constexpr std::string_view kExportTitle = "Export Calibration";
constexpr std::string_view kCalibrationFilter = "Calibration|*.json";
constexpr std::string_view kHistoryFilter = "History|*.sqlite;*.db|All files|*";
// These follow the order of charts_ and kChartedParameters: the view made at index c is named
// kChartNames[c], so the array needs at least as many names as charts_ has views.
const char* const kChartNames[] = {"chtPh0", "chtIRmin", "chtIRmax"};

// Built from the pointer and the size, so the view needs no terminating null.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Seventeen significant digits are enough to give back every double exactly; this text goes into
// the tooltips.
QString Full(double value) {
  return QString::number(value, 'g', 17);
}

// For example "entry 12 of pH-3"; used in the retire question, the reading message and the Use for
// Reading name.
QString EntryName(EntryId id, const std::string& sensor) {
  return QStringLiteral("entry %1 of %2").arg(id).arg(Text(sensor));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  // The accessible name drops the mnemonic ampersand and the ellipsis, so "&Browse…" is read as
  // "Browse".
  button->setAccessibleName(QString(caption).remove(QLatin1Char('&')).remove(QChar(0x2026)));
  return button;
}

// A cell with its text, and its full-precision value in the tooltip, which
// Copy takes.
QTableWidgetItem* Cell(const QString& text, const QString& full = {}) {
  auto* item = new QTableWidgetItem(text);
  // Without a full text, the cell has no tooltip.
  if (!full.isEmpty()) item->setToolTip(full);
  return item;
}

// A number as the command line's `history` shows it, its every digit in the
// tooltip; "-" without it.
QTableWidgetItem* NumberCell(const std::optional<double>& value,
                             std::string (*text)(double) = ParameterText) {
  // Shown with `text`, which is ParameterText unless a drift or standard error formatter is
  // passed; an absent value is a bare "-" with no tooltip.
  return value ? Cell(Text(text(*value)), Full(*value)) : Cell(QStringLiteral("-"));
}

// Rows as high as their text, so that a sensor's calibrations show at a glance.
void CompactRows(QTableWidget* table) {
  // Rows are six pixels taller than the font's height: with a 16-pixel font, each row is 22 pixels
  // high.
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
}

QLabel* SectionLabel(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

}  // namespace

HistoryWindow::HistoryWindow(HistoryAccess& access, Dialogs& dialogs, Clock now, QWidget* parent)
    : QWidget(parent, Qt::Window), access_(access), dialogs_(dialogs), now_(std::move(now)) {
  setObjectName(QStringLiteral("HistoryWindow"));
  PresentAsWindow(this);

  auto* place = new QHBoxLayout;
  auto* locationCaption = new QLabel(QStringLiteral("&History:"), this);
  location_ = new QLineEdit(this);
  location_->setObjectName(QStringLiteral("txtHistoryLocation"));
  location_->setAccessibleName(QStringLiteral("History location"));
  location_->setPlaceholderText(QStringLiteral("an SQLite file, or postgresql://..."));
  // The buddy lets the H mnemonic move focus to the location box.
  locationCaption->setBuddy(location_);
  browse_ = MakeButton(this, "cmdBrowseHistory", QStringLiteral("&Browse\u2026"));
  open_ = MakeButton(this, "cmdOpenHistory", QStringLiteral("&Open"));
  place->addWidget(locationCaption);
  place->addWidget(location_, 1);
  place->addWidget(browse_);
  place->addWidget(open_);
  status_ = MakeValueLabel(this, "lblHistoryStatus", QStringLiteral("History status"));

  // The sensors, with the filter above them.
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto* filterCaption = new QLabel(QStringLiteral("&Filter:"), left);
  filter_ = new QLineEdit(left);
  filter_->setObjectName(QStringLiteral("txtSensorFilter"));
  filter_->setAccessibleName(QStringLiteral("Sensor filter"));
  filter_->setClearButtonEnabled(true);
  filterCaption->setBuddy(filter_);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(filterCaption);
  filterRow->addWidget(filter_);
  leftLayout->addLayout(filterRow);
  // One row per sensor; a row is matched back to its sensor by the text in column 0.
  sensors_ = MakeReadOnlyTable(left, "tblSensors", QStringLiteral("Sensors"),
                               {QStringLiteral("Sensor"), QStringLiteral("Active"),
                                QStringLiteral("Retired"), QStringLiteral("Latest (UTC)")});
  // Whole rows, one at a time: SensorClicked reads the sensor from the first selected item's row.
  sensors_->setSelectionBehavior(QAbstractItemView::SelectRows);
  sensors_->setSelectionMode(QAbstractItemView::SingleSelection);
  CompactRows(sensors_);
  leftLayout->addWidget(sensors_);

  // The chosen sensor.
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  heading_ = MakeValueLabel(content, "lblSensorHeading", QStringLiteral("Sensor"));
  QFont headingFont = heading_->font();
  headingFont.setBold(true);
  headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
  heading_->setFont(headingFont);
  layout->addWidget(heading_);
  // The columns are in the order in which ShowCalibrations fills its cells.
  calibrations_ = MakeReadOnlyTable(
      content, "tblCalibrations", QStringLiteral("Calibrations"),
      {QStringLiteral("No."), QStringLiteral("Made (UTC)"), QStringLiteral("Kind"),
       QStringLiteral("Operator"), QStringLiteral("pH0"), QStringLiteral("\u00b1 SE"),
       QStringLiteral("I(R,min)"), QStringLiteral("I(R,max)"), QStringLiteral("Status"),
       QStringLiteral("Base"), QStringLiteral("Note")});
  calibrations_->setSelectionBehavior(QAbstractItemView::SelectRows);
  calibrations_->setSelectionMode(QAbstractItemView::SingleSelection);
  calibrations_->horizontalHeader()->setStretchLastSection(true);
  CompactRows(calibrations_);
  // Ten calibrations without scrolling: a sensor's last few months.
  calibrations_->setMinimumHeight(calibrations_->horizontalHeader()->sizeHint().height() +
                                  10 * calibrations_->verticalHeader()->defaultSectionSize() +
                                  2 * calibrations_->frameWidth());
  layout->addWidget(calibrations_);

  // The drift table and the flags side by side, each under its caption.
  auto* driftGrid = new QGridLayout;
  driftSummary_ = MakeValueLabel(content, "lblDriftSummary", QStringLiteral("Drift"));
  // One short line: wrapped, it would ask the grid for a wrapped label's height.
  driftSummary_->setWordWrap(false);
  // ShowDrift fills its rows, one per parameter.
  drift_ = MakeReadOnlyTable(
      content, "tblDrift", QStringLiteral("Drift a day"),
      {QStringLiteral("Parameter"), QStringLiteral("Drift a day"), QStringLiteral("Standard error"),
       QStringLiteral("95 % low"), QStringLiteral("95 % high")});
  CompactRows(drift_);
  // The four parameters, without scrolling.
  drift_->setFixedHeight(drift_->horizontalHeader()->sizeHint().height() +
                         4 * drift_->verticalHeader()->defaultSectionSize() +
                         2 * drift_->frameWidth());
  QLabel* flagsCaption = SectionLabel(content, QStringLiteral("Flags"));
  flags_ = new QListWidget(content);
  flagsCaption->setBuddy(flags_);
  flags_->setObjectName(QStringLiteral("lstFlags"));
  flags_->setAccessibleName(QStringLiteral("Flags"));
  flags_->setWordWrap(true);
  // Every flag whole: the list is as high as its flags, however many.
  KeepItemsInSight(flags_);
  // Row 0 holds the two captions and row 1 the drift table and the flags list, each column getting
  // half of the spare width.
  driftGrid->addWidget(driftSummary_, 0, 0);
  driftGrid->addWidget(flagsCaption, 0, 1);
  driftGrid->addWidget(drift_, 1, 0);
  driftGrid->addWidget(flags_, 1, 1, Qt::AlignTop);
  // The captions keep their height; the tables and charts take the room.
  for (QLabel* caption : {heading_, driftSummary_, flagsCaption}) {
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  driftGrid->setColumnStretch(0, 1);
  driftGrid->setColumnStretch(1, 1);
  layout->addLayout(driftGrid);
  nextDue_ = MakeValueLabel(content, "lblNextDue", QStringLiteral("Next calibration due"));
  layout->addWidget(nextDue_);

  auto* chartRow = new QHBoxLayout;
  // One view per charted parameter, with index c matching kChartedParameters and kChartNames.
  for (size_t c = 0; c < charts_.size(); ++c) {
    auto* view = new QChartView(content);
    view->setObjectName(QLatin1String(kChartNames[c]));
    view->setAccessibleName(Text(kParameterCaptions[kChartedParameters[c]]) +
                            QStringLiteral(" against time"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(250, 300);
    chartRow->addWidget(view);
    charts_[c] = view;
  }
  layout->addLayout(chartRow);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrSensor"));
  scroll->setWidgetResizable(true);
  // setWidget makes the scroll area the owner of content, which was made without a parent.
  scroll->setWidget(content);
  scroll->setFocusPolicy(Qt::NoFocus);

  auto* splitter = new QSplitter(this);
  splitter->addWidget(left);
  splitter->addWidget(scroll);
  // The sensor list keeps its width when the window grows, and the sensor's pane takes the rest;
  // the two start at 330 and 910 pixels.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({330, 910});

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  export_ = MakeButton(this, "cmdExportEntry", QStringLiteral("&Export\u2026"));
  retire_ = MakeButton(this, "cmdRetire", QStringLiteral("&Retire\u2026"));
  use_ = MakeButton(this, "cmdUseForReading", QStringLiteral("&Use for Reading"));
  recalibrate_ = MakeButton(this, "cmdRecalibrateEntry", QStringLiteral("Re&calibrate\u2026"));
  recalibrate_->setAccessibleDescription(QStringLiteral("Recalibrate from the selected entry"));
  recalibrate_->setToolTip(QStringLiteral("Recalibrate from the selected entry"));
  close_ = MakeButton(this, "cmdCloseHistory", QStringLiteral("C&lose"));
  for (QPushButton* button : {export_, retire_, use_, recalibrate_, close_}) {
    buttons->addWidget(button);
  }

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(place);
  outer->addWidget(status_);
  outer->addWidget(splitter, 1);
  outer->addLayout(buttons);

  // Reading order, whatever the order the widgets were made in.
  QWidget* order[] = {location_, browse_, open_,        filter_,    sensors_,   calibrations_,
                      drift_,    flags_,  charts_[0],   charts_[1], charts_[2], export_,
                      retire_,   use_,    recalibrate_, close_};
  // Each widget is put after the one before it, which chains all sixteen into one tab order.
  for (size_t k = 1; k < std::size(order); ++k) setTabOrder(order[k - 1], order[k]);

  // Open and Enter both send the typed text, trimmed; HistoryActions::SetLocation recognises the
  // masked location left unchanged.
  const auto chosen = [this] { emit LocationChosen(location_->text().trimmed()); };
  connect(open_, &QPushButton::clicked, this, chosen);
  connect(location_, &QLineEdit::returnPressed, this, chosen);
  connect(browse_, &QPushButton::clicked, this, [this] {
    if (const std::optional<std::string> path =
            dialogs_.ChooseOpenFile("Choose History", kHistoryFilter)) {
      location_->setText(QString::fromStdString(*path));
      emit LocationChosen(location_->text());
    }
  });
  connect(filter_, &QLineEdit::textChanged, this, &HistoryWindow::Filter);
  // Selecting a sensor, by a click or by ChooseSensor, reads its calibrations.
  connect(sensors_, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::SensorClicked);
  // The first arrow key in the list makes a row current without selecting
  // it: the current row is the sensor chosen, from the keyboard as by a click.
  connect(sensors_, &QTableWidget::currentCellChanged, this, [this](int row) {
    // A hidden row is not selected, so filtering cannot pick a sensor the user does not see.
    if (row >= 0 && !sensors_->isRowHidden(row)) sensors_->selectRow(row);
  });
  // The buttons follow the selected calibration.
  connect(calibrations_, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::UpdateButtons);
  connect(export_, &QPushButton::clicked, this, &HistoryWindow::ExportClicked);
  connect(retire_, &QPushButton::clicked, this, &HistoryWindow::RetireClicked);
  connect(use_, &QPushButton::clicked, this, &HistoryWindow::UseClicked);
  connect(recalibrate_, &QPushButton::clicked, this, &HistoryWindow::RecalibrateClicked);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);

  ResizeWithinScreen(this, QSize(1240, 940));
  setWindowTitle(QStringLiteral("Sensor History"));
  // The window starts with no sensor chosen and its buttons disabled.
  ClearSensor();
}

void HistoryWindow::SetPlace(const std::optional<HistoryPlace>& place) {
  place_ = place;
  // The box shows the location with its password masked.
  location_->setText(place ? QString::fromStdString(MaskedUri(place->location)) : QString());
  Reload();
}

void HistoryWindow::Reload(const QString& notice) {
  // Raising the generation makes every read still under way for the old place drop its reply, so a
  // slow old database cannot overwrite the new one's list.
  ++placeGeneration_;
  // The notice is shown once, in front of the next summary, then cleared.
  notice_ = notice;
  ReadSensors();
}

void HistoryWindow::Say(const QString& text, bool problem) {
  ShowValue(status_, text, problem);
}

void HistoryWindow::ReadSensors() {
  // With no place, the lists are emptied at once and nothing is run.
  if (!place_) {
    sensors_->setRowCount(0);
    ClearSensor();
    Say(QStringLiteral("There is no place for the history: HOME is not set. Type a file's path "
                       "or a PostgreSQL URI above and choose Open."),
        true);
    return;
  }
  Say(QStringLiteral("Reading %1\u2026").arg(QString::fromStdString(MaskedUri(place_->location))),
      false);
  struct Sensors {
    std::string databaseName;
    std::vector<SensorSummary> sensors;
  };
  const int generation = placeGeneration_;
  access_.Run<Sensors>(
      *place_, HistoryUse::Read, this,
      [](HistoryStore& store) {
        // Runs on the history's thread; the name and the summaries come from the same open store.
        return Sensors{store.Name(), store.Sensors()};
      },
      [this, generation](HistoryReply<Sensors> reply) {
        if (generation != placeGeneration_) return;  // the window has moved on
        // A failed read empties both panes as well as reporting why.
        if (!reply.value) {
          sensors_->setRowCount(0);
          ClearSensor();
          Say(Sentence(reply.error), true);
          return;
        }
        ShowSensors(reply.value->databaseName, reply.value->sensors);
      });
}

void HistoryWindow::ShowSensors(const std::string& databaseName,
                                const std::vector<SensorSummary>& sensors) {
  // Example: a history with two sensors and the notice "Entry 7 was added." gives that notice, a
  // space, then the database name, its first letter capitalised, followed by ": 2 sensors."
  const QString summary = Sentence(databaseName + ": " + std::to_string(sensors.size()) +
                                   (sensors.size() == 1 ? " sensor" : " sensors"));
  Say(notice_.isEmpty() ? summary : notice_ + QLatin1Char(' ') + summary, false);
  notice_.clear();
  int chosenRow = -1;
  {
    // Signals are blocked while the rows are rebuilt, so selecting the earlier sensor does not
    // call SensorClicked; the calibrations are read once, below.
    const QSignalBlocker blocker(sensors_);
    sensors_->setRowCount(static_cast<int>(sensors.size()));
    for (size_t k = 0; k < sensors.size(); ++k) {
      const SensorSummary& sensor = sensors[k];
      const int row = static_cast<int>(k);
      sensors_->setItem(row, 0, Cell(Text(sensor.sensor)));
      sensors_->setItem(row, 1, Cell(QString::number(sensor.active)));
      sensors_->setItem(row, 2, Cell(QString::number(sensor.retired)));
      sensors_->setItem(row, 3,
                        sensor.latestActive ? Cell(UtcText(*sensor.latestActive),
                                                   Text(FormatIsoUtc(*sensor.latestActive)))
                                            : Cell(QStringLiteral("-")));
      // The sensor chosen before is found again by its name, since its row may have moved.
      if (sensor.sensor == sensor_) chosenRow = row;
    }
    sensors_->clearSelection();
    if (chosenRow >= 0) sensors_->selectRow(chosenRow);
    // The filter typed so far hides rows among the new ones too.
    Filter(filter_->text());
  }
  FitColumnsToContents(sensors_, true);
  // The sensor chosen before stays chosen, its calibrations read afresh.
  if (chosenRow >= 0) {
    ReadCalibrations();
  } else {
    // Either the earlier sensor is gone from the history or none was chosen.
    ClearSensor();
  }
}

void HistoryWindow::Filter(const QString& text) {
  // A case-insensitive substring match; an empty filter shows every row, since every text contains
  // the empty one.
  for (int row = 0; row < sensors_->rowCount(); ++row) {
    const QTableWidgetItem* item = sensors_->item(row, 0);
    sensors_->setRowHidden(row,
                           item != nullptr && !item->text().contains(text, Qt::CaseInsensitive));
  }
}

void HistoryWindow::ChooseSensor(const QString& sensor) {
  for (int row = 0; row < sensors_->rowCount(); ++row) {
    // Takes the first row whose name matches exactly; no match leaves the selection as it was.
    // Selecting fires SensorClicked, which reads the calibrations.
    if (sensors_->item(row, 0)->text() == sensor) {
      sensors_->selectRow(row);
      return;
    }
  }
}

void HistoryWindow::SensorClicked() {
  const QList<QTableWidgetItem*> selected = sensors_->selectedItems();
  // A cleared selection keeps the sensor shown.
  if (selected.isEmpty()) return;
  const std::string sensor = sensors_->item(selected.front()->row(), 0)->text().toStdString();
  // The same sensor is read again only when no calibrations of it are shown, such as after
  // ClearSensor.
  if (sensor == sensor_ && !entries_.empty()) return;
  sensor_ = sensor;
  ReadCalibrations();
}

void HistoryWindow::ReadCalibrations() {
  if (!place_) return;
  const int placeGeneration = placeGeneration_;
  // Each read gets a new sensor generation, so of two reads started in turn, only the later one is
  // shown.
  const int sensorGeneration = ++sensorGeneration_;
  ShowValue(heading_,
            QStringLiteral("Sensor %1: reading its calibrations\u2026").arg(Text(sensor_)), false);
  access_.Run<std::vector<Entry>>(
      *place_, HistoryUse::Read, this,
      [sensor = sensor_](HistoryStore& store) { return ListWithMeasurements(store, sensor); },
      [this, placeGeneration, sensorGeneration](HistoryReply<std::vector<Entry>> reply) {
        // The reply is dropped when the place was reloaded or another sensor read was started
        // since.
        if (placeGeneration != placeGeneration_ || sensorGeneration != sensorGeneration_) return;
        if (!reply.value) {
          ClearSensor();
          Say(Sentence(reply.error), true);
          return;
        }
        ShowCalibrations(*reply.value);
      });
}

void HistoryWindow::ClearSensor() {
  // Also makes any calibration read still under way drop its reply.
  ++sensorGeneration_;
  entries_.clear();
  heading_->setText(QStringLiteral("Choose a sensor."));
  calibrations_->setRowCount(0);
  driftSummary_->setText(QString());
  drift_->setRowCount(0);
  flags_->clear();
  nextDue_->setText(QString());
  // Each view gets an empty chart, and ShowChart deletes the one it showed before.
  for (QChartView* view : charts_) ShowChart(view, new QChart);
  UpdateButtons();
}

void HistoryWindow::ShowCalibrations(const std::vector<Entry>& entries) {
  // entries_ keeps the order of the rows, so a row index is an index into entries_ for
  // SelectedEntry and EntryOfRow.
  entries_ = entries;
  int retired = 0;
  for (const Entry& entry : entries) retired += entry.Active() ? 0 : 1;
  // With one entry, none of it retired: "Sensor X: 1 calibration, 0 retired".
  ShowValue(heading_,
            QStringLiteral("Sensor %1: %2 calibration%3, %4 retired")
                .arg(Text(sensor_))
                .arg(entries.size())
                .arg(entries.size() == 1 ? QString() : QStringLiteral("s"))
                .arg(retired),
            false);

  // The blocker lasts until the end of this method, so the selection made below sends no signal;
  // hence the explicit UpdateButtons at the end.
  const QSignalBlocker blocker(calibrations_);
  calibrations_->setRowCount(static_cast<int>(entries.size()));
  const QBrush retiredText = palette().brush(QPalette::Disabled, QPalette::Text);
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& entry = entries[k];
    const int row = static_cast<int>(k);
    // Without parameters, every parameter cell and the SE cell show "-".
    const auto param = [&entry](size_t p) -> std::optional<double> {
      if (!entry.params) return std::nullopt;
      return (*entry.params)[p];
    };
    // Eleven cells, one for each column in the header's order.
    QTableWidgetItem* cells[] = {
        Cell(QString::number(entry.id)),
        Cell(UtcText(entry.created), Text(FormatIsoUtc(entry.created))),
        Cell(Text(KindName(entry.kind))),
        Cell(Text(entry.operatorName.value_or(""))),
        NumberCell(param(kPh0)),
        NumberCell(entry.params ? entry.standardErrors[kPh0] : std::nullopt, HistoryStandardErrorText),
        NumberCell(param(0)),
        NumberCell(param(1)),
        Cell(entry.retired ? QStringLiteral("retired %1 UTC: %2")
                                 .arg(UtcText(entry.retired->at), Text(entry.retired->reason))
                           : QStringLiteral("active")),
        Cell(entry.base ? QStringLiteral("entry %1").arg(*entry.base) : QString()),
        Cell(Text(entry.note.value_or(""))),
    };
    for (int column = 0; column < static_cast<int>(std::size(cells)); ++column) {
      // A retired entry's row is drawn in the palette's disabled text colour.
      if (!entry.Active()) cells[column]->setForeground(retiredText);
      calibrations_->setItem(row, column, cells[column]);
    }
  }
  FitColumnsToContents(calibrations_, false);
  // The latest is the one most often exported or read with.
  if (!entries.empty()) {
    // Selecting the last row also enables the buttons, through UpdateButtons below.
    calibrations_->selectRow(calibrations_->rowCount() - 1);
    calibrations_->scrollToBottom();
  }

  // The drift's limits are the command line's defaults.
  DriftOptions options;
  // The drift is judged at the clock's present moment, on which the due date depends.
  options.now = now_();
  const DriftReport report = AnalyseDrift(entries, options);
  ShowDrift(report);
  DrawCharts(entries, report);
  UpdateButtons();
}

void HistoryWindow::ShowDrift(const DriftReport& report) {
  driftSummary_->setText(
      report.parameters
          ? QStringLiteral("Drift a day over %1 active calibrations with standard errors:")
                .arg(report.calibrations)
          : QStringLiteral("No drift: see the flags."));
  // One row per sigmoid parameter, or none when the report has no drift.
  drift_->setRowCount(report.parameters ? static_cast<int>(kSigmoidParams) : 0);
  if (report.parameters) {
    for (size_t p = 0; p < kSigmoidParams; ++p) {
      const ParameterDrift& drift = (*report.parameters)[p];
      const int row = static_cast<int>(p);
      drift_->setItem(row, 0, Cell(Text(kParameterCaptions[p])));
      drift_->setItem(row, 1, NumberCell(drift.perDay, DriftRateText));
      drift_->setItem(row, 2, NumberCell(drift.standardError, HistoryStandardErrorText));
      drift_->setItem(row, 3, NumberCell(drift.ciLow, DriftRateText));
      drift_->setItem(row, 4, NumberCell(drift.ciHigh, DriftRateText));
    }
  }
  FitColumnsToContents(drift_, true);

  flags_->clear();
  const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
  for (const DriftFlag& flag : report.flags) {
    flags_->addItem(new QListWidgetItem(
        warning, Text(FlagTitle(flag.code)) + QStringLiteral(": ") + Text(flag.message)));
  }
  // With no flags, the list holds a single "No flags." item rather than being empty.
  if (report.flags.empty()) {
    flags_->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                        QStringLiteral("No flags.")));
  }

  // Both the latest calibration and the due date are needed; with either missing, the label says
  // none is due.
  nextDue_->setText(
      report.latest && report.nextDue
          ? QStringLiteral("Latest calibration: %1 UTC.    Next calibration due: %2 UTC.")
                .arg(UtcText(*report.latest), UtcText(*report.nextDue))
          : QStringLiteral("No active calibration: none is due."));
}

void HistoryWindow::DrawCharts(const std::vector<Entry>& entries, const DriftReport& report) {
  const std::optional<HistoryCharts> charts = HistoryChartsOf(entries, report);
  for (size_t c = 0; c < charts_.size(); ++c) {
    // Without charts, each view shows a chart with only its title.
    ShowChart(charts_[c], MakeHistoryChart(charts ? &*charts : nullptr, c));
  }
}

std::optional<EntryId> HistoryWindow::EntryOfRow(int row) const {
  // Out of range, including -1 for no row, gives none.
  if (row < 0 || row >= static_cast<int>(entries_.size())) return std::nullopt;
  return entries_[static_cast<size_t>(row)].id;
}

// The pointer points into entries_ and lasts only until the next ShowCalibrations or ClearSensor.
const Entry* HistoryWindow::SelectedEntry() const {
  const QList<QTableWidgetItem*> selected = calibrations_->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const int row = selected.front()->row();
  if (row < 0 || row >= static_cast<int>(entries_.size())) return nullptr;
  return &entries_[static_cast<size_t>(row)];
}

void HistoryWindow::UpdateButtons() {
  const Entry* entry = SelectedEntry();
  export_->setEnabled(entry != nullptr);
  use_->setEnabled(entry != nullptr);
  // Retire and Recalibrate are enabled only for an active entry; Export and Use are enabled for
  // any selected one.
  retire_->setEnabled(entry != nullptr && entry->Active());
  // A retired calibration is not the sensor's to correct any more.
  recalibrate_->setEnabled(entry != nullptr && entry->Active());
}

void HistoryWindow::ExportClicked() {
  const Entry* entry = SelectedEntry();
  if (entry == nullptr || !place_) return;
  const std::optional<std::string> path = dialogs_.ChooseSaveFile(kExportTitle, kCalibrationFilter);
  if (!path) return;
  // The id and the location are copied now, because the work runs later on the history's thread,
  // after entries_ may have been replaced.
  const EntryId id = entry->id;
  const std::string location = place_->location;
  Say(QStringLiteral("Exporting entry %1\u2026").arg(id), false);
  access_.Run<std::string>(
      *place_, HistoryUse::Read, this,
      [id, path = *path, location](HistoryStore& store) {
        const std::optional<std::string> text = store.Export(id);
        if (!text) {
          throw HistoryError(HistoryError::Kind::Refused,
                             "there is no entry " + std::to_string(id) + " in " + store.Name());
        }
        // A chosen file that is the history file itself is refused before anything is written.
        if (SameFile(path, location)) {
          throw HistoryError(HistoryError::Kind::Refused,
                             path + " is the history itself; it is not overwritten");
        }
        // WriteFileAtomically returns an error text on failure and none on success.
        if (const std::optional<std::string> error = WriteFileAtomically(path, *text)) {
          throw HistoryError(HistoryError::Kind::Refused, "cannot write " + path + ": " + *error);
        }
        return path;
      },
      [this, id](HistoryReply<std::string> reply) {
        if (!reply.value) {
          // For example "Entry 5 was not exported: there is no entry 5 in …", once Sentence has
          // capitalised it.
          Say(Sentence("entry " + std::to_string(id) + " was not exported: " + reply.error), true);
          return;
        }
        Say(QStringLiteral("Entry %1 was exported to %2.")
                .arg(id)
                .arg(QString::fromStdString(*reply.value)),
            false);
      });
}

void HistoryWindow::RetireClicked() {
  const Entry* entry = SelectedEntry();
  if (entry == nullptr || !entry->Active()) return;
  // Made once; its accepted signal is connected only then.
  if (retireDialog_ == nullptr) {
    retireDialog_ = new RetireDialog(this);
    connect(retireDialog_, &QDialog::accepted, this, &HistoryWindow::RetireAccepted);
  }
  // The id is kept because the selection may change while the dialog is open; RetireAccepted
  // retires this one.
  retiring_ = entry->id;
  retireDialog_->Start(QStringLiteral("Retire %1, made %2? It stays listed as retired, and "
                                      "leaves the drift and the due date.")
                           .arg(EntryName(entry->id, entry->sensor),
                                UtcText(entry->created) + QStringLiteral(" UTC")));
  retireDialog_->open();
}

void HistoryWindow::RetireAccepted() {
  if (!retiring_ || !place_) return;
  const EntryId id = *retiring_;
  // Cleared before the work starts, so a second accepted signal without a new RetireClicked does
  // nothing.
  retiring_.reset();
  const std::string reason = retireDialog_->Reason();
  // The retirement is stamped with the clock's moment at acceptance.
  const UtcTime at = now_();
  Say(QStringLiteral("Retiring entry %1\u2026").arg(id), false);
  access_.Run<std::string>(
      *place_, HistoryUse::Read, this,
      [id, reason, at](HistoryStore& store) -> std::string {
        switch (RetireCalibration(store, id, reason, at)) {
          case RetireOutcome::Retired:
            return "Entry " + std::to_string(id) + " is retired.";
          case RetireOutcome::UnknownEntry:
            throw HistoryError(HistoryError::Kind::Refused,
                               "there is no entry " + std::to_string(id) + " in " + store.Name());
          case RetireOutcome::AlreadyRetired:
            // An entry that is already retired leaves the switch, so that its earlier retirement
            // is read for the message.
            break;
        }
        // If the entry cannot be shown, default values make up the message.
        const Retirement earlier = store.Show(id).value_or(Entry{}).retired.value_or(Retirement{});
        throw HistoryError(HistoryError::Kind::Refused,
                           "entry " + std::to_string(id) + " was retired already, " +
                               FormatIsoUtc(earlier.at) + ": " + earlier.reason);
      },
      [this](HistoryReply<std::string> reply) {
        if (!reply.value) {
          Say(Sentence(reply.error), true);
          return;
        }
        // The lists are read again with the retirement as their notice, and Retired tells the
        // listeners.
        Reload(Text(*reply.value));
        emit Retired();
      });
}

void HistoryWindow::UseClicked() {
  const Entry* entry = SelectedEntry();
  if (entry == nullptr || !place_) return;
  const EntryId id = entry->id;
  const QString name = EntryName(entry->id, entry->sensor);
  Say(QStringLiteral("Reading the calibration of entry %1\u2026").arg(id), false);
  access_.Run<Calibration>(
      *place_, HistoryUse::Read, this,
      [id](HistoryStore& store) {
        const std::optional<std::string> text = store.Export(id);
        if (!text) {
          throw HistoryError(HistoryError::Kind::Refused,
                             "there is no entry " + std::to_string(id) + " in " + store.Name());
        }
        // A file that is in the history but cannot be parsed comes back as a HistoryError, so its
        // text reaches the reply's error like the others.
        try {
          return ParseCalibrationFile(*text);
        } catch (const CalibrationFileError& error) {
          throw HistoryError(HistoryError::Kind::Refused,
                             "the calibration file of entry " + std::to_string(id) +
                                 " cannot be read for pH: " + error.what());
        }
      },
      [this, name](HistoryReply<Calibration> reply) {
        if (!reply.value) {
          Say(Sentence(reply.error), true);
          return;
        }
        Say(QStringLiteral("Read pH reads with %1.").arg(name), false);
        // The receiver puts the calibration to use; HistoryActions then also starts a read with
        // it.
        emit UseForReading(*reply.value, name);
      });
}

void HistoryWindow::RecalibrateClicked() {
  const Entry* entry = SelectedEntry();
  if (entry == nullptr || !entry->Active() || !place_) return;
  const EntryId id = entry->id;
  const QString sensor = QString::fromStdString(entry->sensor);
  Say(QStringLiteral("Reading the calibration of entry %1\u2026").arg(id), false);
  access_.Run<std::string>(
      *place_, HistoryUse::Read, this,
      [id](HistoryStore& store) {
        std::optional<std::string> text = store.Export(id);
        if (!text) {
          throw HistoryError(HistoryError::Kind::Refused,
                             "there is no entry " + std::to_string(id) + " in " + store.Name());
        }
        // The text is moved out rather than copied.
        return std::move(*text);
      },
      [this, id, sensor](HistoryReply<std::string> reply) {
        if (!reply.value) {
          Say(Sentence(reply.error), true);
          return;
        }
        Say(QStringLiteral("Recalibrating %1.").arg(EntryName(id, sensor.toStdString())), false);
        // HistoryActions passes this on as its own RecalibrateFrom.
        emit RecalibrateFrom(*reply.value, id, sensor);
      });
}

}  // namespace kalvory
