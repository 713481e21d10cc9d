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
struct RecalibrationToKeep;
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
  // line's) and shows that history in the window. The settings keep a URI
  // without its password (libpq then reads ~/.pgpass); the password is kept
  // in memory for this session only. The location as shown (its password
  // masked) stands for the location itself.
  void SetLocation(const QString& location);
  // The clock's moment in UTC.
  UtcTime Now() const;

  void ShowHistory();
  void AddLastFit();
  // Keeps a recalibration in a sensor's history, linked to its base by the
  // history's add (AddEntry): a base from the history is its entry, another
  // the entry that holds its file, if there is one; either must be of the
  // recalibration's sensor, which the dialog offers first for a history base.
  void AddRecalibration(const RecalibrationToKeep& recalibration);
  // Keeps a calibration over temperatures, its file made at `madeAt` (ISO
  // 8601 with the offset), in a sensor's history, as --fit-temperature
  // --sensor keeps it.
  void AddTemperatureCalibration(const std::string& fileText, const std::string& madeAt);

 signals:
  // The Sensor History window's Recalibrate: entry `id` of `sensor`, whose
  // calibration file is `fileText`.
  void RecalibrateFrom(const std::string& fileText, kalvory::EntryId id, const QString& sensor);

 private:
  // What the add dialog adds.
  struct PendingAdd {
    std::string fileText;
    UtcTime created;
    std::string what;  // "the last fit", "the recalibration"
    QString title;     // the dialog's
    bool recalibration = false;
    std::optional<EntryId> baseEntry;  // a base from the history; another is linked by its file
    std::string baseName;
    std::string problem;  // why it cannot be added, said when Add is clicked
  };

  void UpdateMenu();
  // Opens the add dialog for `pending`, its sensor box on `sensor`.
  void StartAdd(PendingAdd pending, const QString& sensor, bool stale);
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
  PendingAdd pending_;
  // The location given in this session, password and all; none to use the
  // settings'.
  std::optional<QString> sessionLocation_;
};

}  // namespace kalvory
