// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "history/entry.h"
#include "history/location/history_place.h"
#include "report/report.h"

class QAction;
class QMenu;

namespace kalvory {

class AddToHistoryDialog;
class FrmKurvo;
class HistoryAccess;
class HistoryWindow;

// The history's part of the Calibration menu: "Sensor History..." shows the
// Sensor History window, "Add Last Fit to History..." keeps the last usable
// fit in a sensor's history. Both use the history at one place: the location
// kept in the application's settings, or, while none is kept, the command
// line's (KALVORY_HISTORY, else the default file). The database work runs off
// the window's thread (HistoryAccess).
class HistoryActions : public QObject {
  Q_OBJECT

 public:
  // The clock of the calibration window: the present moment in local time.
  using Clock = std::function<ReportDate()>;

  // Adds the two items to `menu`. The window must outlive this object, which
  // it owns.
  HistoryActions(FrmKurvo& window, QMenu* menu, Clock clock);
  ~HistoryActions() override;

  QAction* SensorHistoryAction() const { return sensorHistory_; }
  QAction* AddLastFitAction() const { return addLastFit_; }
  // Each nothing until first opened.
  HistoryWindow* Window() const { return historyWindow_; }
  AddToHistoryDialog* AddDialog() const { return addDialog_; }
  // The history's thread, for a test to wait until it is idle.
  HistoryAccess& Access() const { return *access_; }

  // The history in use; none when no location is kept and there is no home
  // for the default file.
  std::optional<HistoryPlace> Place() const;
  // Keeps `location` in the settings (empty: keep none, and use the command
  // line's) and shows that history in the window.
  void SetLocation(const QString& location);
  // The clock's moment in UTC.
  UtcTime Now() const;

  void ShowHistory();
  void AddLastFit();
  // Asks for the sensor, operator and note, and keeps the calibration file
  // `fileText` made at `madeAt` (ISO 8601 with the offset) in the history;
  // `what` names it in the messages ("the temperature calibration"), `title`
  // is the dialog's.
  void OfferCalibration(std::string fileText, std::string madeAt, std::string what, QString title);

 private:
  // A calibration offered for the history: its file, when it was made and
  // how the messages name it.
  struct Offered {
    std::string fileText;
    std::string madeAt;
    std::string what;
    QString title;
  };

  void UpdateMenu();
  // Opens the add dialog for `offered`, saying when it is stale.
  void Offer(Offered offered, bool stale);
  void AddClicked();
  // Says the outcome of an add in the dialog while it is open, else in a message.
  void SayAdd(const QString& text, bool problem);

  FrmKurvo& window_;
  Clock clock_;
  HistoryAccess* access_ = nullptr;
  QAction* sensorHistory_ = nullptr;
  QAction* addLastFit_ = nullptr;
  HistoryWindow* historyWindow_ = nullptr;
  AddToHistoryDialog* addDialog_ = nullptr;
  Offered offered_;
};

}  // namespace kalvory
