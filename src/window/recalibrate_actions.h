// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "history/entry.h"
#include "report/report.h"

class QAction;
class QMenu;

namespace kalvory {

class FrmKurvo;
class HistoryActions;
class RecalibrateWindow;

// The Calibration menu's "Recalibrate..." and the Recalibrate window's bases:
// the last fit of the calibration window (followed while it is the base), a
// file opened in the window, or an entry that the Sensor History window hands
// over. The item is always enabled, as Open Calibration is: the window opens
// a base itself when there is no fit. Add to History goes to the history's
// actions, which keep the history.
class RecalibrateActions : public QObject {
  Q_OBJECT

 public:
  // The clock of the calibration window: the present moment in local time.
  using Clock = std::function<ReportDate()>;

  // Adds the item to `menu` before `before`. The window and the history's
  // actions must outlive this object, which the window owns.
  RecalibrateActions(FrmKurvo& window, QMenu* menu, QAction* before, HistoryActions& history,
                     Clock clock);

  QAction* Action() const { return action_; }
  // Nothing until first opened.
  RecalibrateWindow* Window() const { return recalibrate_; }

  // Shows the window; its base is the last fit when it has none yet.
  void Show();
  // Shows the window with entry `id` of `sensor` as its base.
  void ShowEntry(const std::string& fileText, EntryId id, const QString& sensor);

 private:
  void MakeWindow();
  void UseLastFit();
  void LastFitChanged();

  FrmKurvo& window_;
  HistoryActions& history_;
  Clock clock_;
  QAction* action_ = nullptr;
  RecalibrateWindow* recalibrate_ = nullptr;
};

}  // namespace kalvory
