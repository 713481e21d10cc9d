// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/recalibrate_actions.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <utility>

#include "calibration/calibration_file.h"
#include "window/frm_kurvo.h"
#include "window/history_actions.h"
#include "window/recalibrate_window.h"

namespace kalvory {

// The window becomes this object's parent, so Qt deletes it with the window. The constructor wires
// three ways in: the menu item opens the Recalibrate window, a change of the calibration window's
// last fit may refresh the base, and the Sensor History hands over entries to recalibrate.
RecalibrateActions::RecalibrateActions(FrmKurvo& window, QMenu* menu, QAction* before,
                                       HistoryActions& history, Clock clock)
    : QObject(&window), window_(window), history_(history), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("RecalibrateActions"));
  // R is Read pH's; e is free in the menu.
  action_ = new QAction(QStringLiteral("R&ecalibrate\u2026"), menu);
  action_->setObjectName(QStringLiteral("mnuCalibrationRecalibrate"));
  menu->insertAction(before, action_);
  connect(action_, &QAction::triggered, this, &RecalibrateActions::Show);
  connect(&window_, &FrmKurvo::LastFitChanged, this, &RecalibrateActions::LastFitChanged);
  connect(&history_, &HistoryActions::RecalibrateFrom, this, &RecalibrateActions::ShowEntry);
}

// Builds the Recalibrate window on first need and returns at once after that, so Show and
// ShowEntry can both call it. Its last-fit button starts enabled only if a fit exists, and
// LastFitChanged keeps it in step from then on.
void RecalibrateActions::MakeWindow() {
  if (recalibrate_ != nullptr) return;
  // Turns the clock's local calendar moment into both forms that a recalibration records. Example:
  // 14:30:00 local at an offset of +7200 seconds gives an ISO text ending "T14:30:00+02:00" and a
  // UTC time of 12:30:00.
  const auto now = [this] {
    const ReportDate date = clock_();
    const QDateTime local(QDate(date.year, date.month, date.day),
                          QTime(date.hour, date.minute, date.second));
    return RecalibrateWindow::Moment{
        .iso = local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString(),
        .utc = UtcTime(std::chrono::seconds(local.toSecsSinceEpoch()))};
  };
  // None when the history has no place, so Save has no history file to guard.
  const auto historyFile = [this]() -> std::optional<std::string> {
    const std::optional<HistoryPlace> place = history_.Place();
    if (!place) return std::nullopt;
    return place->location;
  };
  recalibrate_ = new RecalibrateWindow(window_.dialogs(), now, historyFile, &window_);
  connect(recalibrate_, &RecalibrateWindow::LastFitWanted, this, &RecalibrateActions::UseLastFit);
  connect(recalibrate_, &RecalibrateWindow::AddToHistory, &history_,
          &HistoryActions::AddRecalibration);
  recalibrate_->SetLastFitAvailable(window_.Session().LastFit() != nullptr);
}

void RecalibrateActions::Show() {
  MakeWindow();
  // A base already shown is kept, so reopening does not swap an opened file or history entry for
  // the last fit. With no fit, UseLastFit does nothing and the window opens with no base.
  if (!recalibrate_->Base()) UseLastFit();
  recalibrate_->show();
  recalibrate_->raise();
  recalibrate_->activateWindow();
}

void RecalibrateActions::ShowEntry(const std::string& fileText, EntryId id, const QString& sensor) {
  MakeWindow();
  // Example: entry 7 of sensor "A" is named "entry 7 of A" in the title and in any message.
  const std::string name = "entry " + std::to_string(id) + " of " + sensor.toStdString();
  try {
    // If the entry's text is not a calibration, the message is shown and the window stays hidden,
    // with its earlier base kept.
    RecalibrationBase base = BaseOfText(name, fileText);
    base.entry = id;
    base.sensor = sensor.toStdString();
    recalibrate_->SetBase(std::move(base));
  } catch (const CalibrationFileError& error) {
    window_.dialogs().ShowMessage("The calibration of " + name +
                                  " cannot be recalibrated: " + error.what());
    return;
  }
  recalibrate_->show();
  recalibrate_->raise();
  recalibrate_->activateWindow();
}

void RecalibrateActions::UseLastFit() {
  const std::string text = window_.LastFitFileText();
  // Empty text means there is no last fit, and before MakeWindow there is no window to set; in
  // both cases the base stays as it is.
  if (text.empty() || recalibrate_ == nullptr) return;
  try {
    RecalibrationBase base = BaseOfText("the last fit", text);
    base.lastFit = true;
    recalibrate_->SetBase(std::move(base));
  } catch (const CalibrationFileError& error) {
    window_.dialogs().ShowMessage(std::string("The last fit cannot be recalibrated: ") +
                                  error.what());
  }
}

void RecalibrateActions::LastFitChanged() {
  if (recalibrate_ == nullptr) return;
  recalibrate_->SetLastFitAvailable(window_.Session().LastFit() != nullptr);
  // A base that is the last fit follows it; another base stays.
  const std::optional<RecalibrationBase>& base = recalibrate_->Base();
  // Comparing the file texts skips a recompute when the fit did not really change. If the fit is
  // gone, its text is empty, so UseLastFit returns and the old fit stays the base.
  if (base && base->lastFit && base->fileText != window_.LastFitFileText()) UseLastFit();
}

}  // namespace kalvory
