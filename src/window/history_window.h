// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "calibration/ph_calibration.h"
#include "history/drift.h"
#include "history/entry.h"
#include "history/location/history_place.h"

class QChartView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kalvory {

class HistoryAccess;
class RetireDialog;
struct SensorSummary;

// A window of its own with a history of calibrations: where it is kept, its
// sensors (with a filter), and for the sensor chosen its calibrations, the
// drift of each parameter, the flags in words, the next calibration due and
// charts of pH0, I(R,min) and I(R,max) against time with the drift's line.
// An entry can be exported, retired with a reason, or used for reading pH.
//
// Every database call runs through the HistoryAccess, off the window's
// thread: the window stays responsive and says that it is reading, and a
// result that comes back after the window was pointed elsewhere (another
// history, another sensor) is dropped. The numbers are the core's:
// AnalyseDrift with its default options at the clock's moment, and
// HistoryChartsOf. A history that cannot be opened is said in the window,
// naming it and why; reading never makes or changes one.
class HistoryWindow : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<UtcTime()>;

  // The access, the dialogs and the clock must outlive the window.
  HistoryWindow(HistoryAccess& access, Dialogs& dialogs, Clock now, QWidget* parent = nullptr);

  // Shows the history at `place` (none: there is no place for one) and reads
  // its sensors; the sensor chosen stays chosen when the history has it.
  void SetPlace(const std::optional<HistoryPlace>& place);
  // Reads the history again: its sensors, and the chosen sensor's
  // calibrations. `notice` (what changed it) is said before the sensors' count.
  void Reload(const QString& notice = {});
  // Chooses a sensor as a click in the list does.
  void ChooseSensor(const QString& sensor);

  // The shown entry of a row of the calibrations' table.
  std::optional<EntryId> EntryOfRow(int row) const;

  QLineEdit* LocationBox() const { return location_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OpenButton() const { return open_; }
  QLabel* Status() const { return status_; }
  QLineEdit* FilterBox() const { return filter_; }
  QTableWidget* Sensors() const { return sensors_; }
  QLabel* SensorHeading() const { return heading_; }
  QTableWidget* Calibrations() const { return calibrations_; }
  QLabel* DriftSummary() const { return driftSummary_; }
  QTableWidget* Drift() const { return drift_; }
  QListWidget* Flags() const { return flags_; }
  QLabel* NextDue() const { return nextDue_; }
  // pH0, I(R,min), I(R,max): the order of kChartedParameters.
  QChartView* Chart(size_t index) const { return charts_.at(index); }
  QPushButton* ExportButton() const { return export_; }
  QPushButton* RetireButton() const { return retire_; }
  QPushButton* UseButton() const { return use_; }
  QPushButton* RecalibrateButton() const { return recalibrate_; }
  QPushButton* CloseButton() const { return close_; }
  // Nothing until Retire is first clicked.
  RetireDialog* Retire() const { return retireDialog_; }

 signals:
  // The user named another location (Open, Enter in the box, or Browse);
  // empty for the default. Whoever keeps the setting calls SetPlace.
  void LocationChosen(const QString& location);
  // Use for Reading: the entry's calibration, named after the entry.
  void UseForReading(const kalvory::Calibration& calibration, const QString& name);
  // An entry was retired.
  void Retired();
  // Recalibrate: entry `id` of `sensor`, whose calibration file is `fileText`.
  void RecalibrateFrom(const std::string& fileText, kalvory::EntryId id, const QString& sensor);

 private:
  void ReadSensors();
  void ShowSensors(const std::string& databaseName, const std::vector<SensorSummary>& sensors);
  void ReadCalibrations();
  void ShowCalibrations(const std::vector<Entry>& entries);
  void ShowDrift(const DriftReport& report);
  void DrawCharts(const std::vector<Entry>& entries, const DriftReport& report);
  void ClearSensor();
  void Filter(const QString& text);
  void SensorClicked();
  void UpdateButtons();
  const Entry* SelectedEntry() const;
  void Say(const QString& text, bool problem);

  void ExportClicked();
  void RetireClicked();
  void RetireAccepted();
  void UseClicked();
  void RecalibrateClicked();

  HistoryAccess& access_;
  Dialogs& dialogs_;
  Clock now_;
  std::optional<HistoryPlace> place_;
  // Raised with every change of place and of sensor: a result read for an
  // older one is dropped.
  int placeGeneration_ = 0;
  int sensorGeneration_ = 0;
  std::string sensor_;          // the chosen sensor; empty for none
  std::vector<Entry> entries_;  // its calibrations as shown
  QString notice_;              // said with the sensors' count once they are read

  QLineEdit* location_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* open_ = nullptr;
  QLabel* status_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QTableWidget* sensors_ = nullptr;
  QLabel* heading_ = nullptr;
  QTableWidget* calibrations_ = nullptr;
  QLabel* driftSummary_ = nullptr;
  QTableWidget* drift_ = nullptr;
  QListWidget* flags_ = nullptr;
  QLabel* nextDue_ = nullptr;
  std::array<QChartView*, 3> charts_{};
  QPushButton* export_ = nullptr;
  QPushButton* retire_ = nullptr;
  QPushButton* use_ = nullptr;
  QPushButton* recalibrate_ = nullptr;
  QPushButton* close_ = nullptr;
  RetireDialog* retireDialog_ = nullptr;
  std::optional<EntryId> retiring_;  // the entry the retire dialog asks about
};

}  // namespace kalvory
