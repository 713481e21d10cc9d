// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "base/dialogs.h"
#include "history/iso_time.h"
#include "recalibration/buffer_table.h"
#include "recalibration/recalibration.h"
#include "window/recalibration_inputs.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kalvory {

// A recalibration made in the window, as the history keeps it.
struct RecalibrationToKeep {
  std::string fileText;              // RecalibrationFileText of the recalibration shown
  UtcTime created;                   // the moment its file records
  std::string baseName;              // the base as the window names it
  std::optional<EntryId> baseEntry;  // a base from the history: its entry
  std::string baseSensor;            // and that entry's sensor
};

// A window of its own that brings a calibration back with a few buffers
// (Recalibrate, recalibration/recalibration.h): the base (the last fit, a
// calibration file opened here, or a history entry), the mode with what it
// keeps, the buffers typed or pasted, and the result as it would be saved,
// recomputed at every change: each parameter base -> new with its standard
// error, each buffer read by the base and by the new calibration, the
// warnings, or the core's reason for refusing. Save Calibration writes the
// recalibration's file (RecalibrationFileText); Add to History hands it to
// whoever keeps the history.
class RecalibrateWindow : public QWidget {
  Q_OBJECT

 public:
  // The present moment: the file's "created", and the same moment in UTC.
  struct Moment {
    std::string iso;  // ISO 8601 with the offset
    UtcTime utc;
  };
  using Clock = std::function<Moment()>;
  // The history's file, which Save must not replace; none when there is none.
  using HistoryFile = std::function<std::optional<std::string>()>;

  // The dialogs must outlive the window.
  RecalibrateWindow(Dialogs& dialogs, Clock clock, HistoryFile historyFile,
                    QWidget* parent = nullptr);

  // Recalibrates `base` from now on; the buffers typed stay.
  void SetBase(RecalibrationBase base);
  const std::optional<RecalibrationBase>& Base() const { return base_; }
  // Whether Use Last Fit has a fit to use.
  void SetLastFitAvailable(bool available);

  // The recalibration shown; none while it is refused or there is no base.
  const std::optional<Recalibration>& Result() const { return result_; }
  // The calibration file Save writes and Add keeps, made now; empty when
  // there is no recalibration.
  std::string FileText(const std::string& created) const;

  // Pastes text as Ctrl+V in the buffers' table does, from the current cell.
  void PasteBuffers(const std::string& text);

  QLabel* BaseLabel() const { return baseLabel_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* LastFitButton() const { return lastFit_; }
  QComboBox* ModeBox() const { return mode_; }
  QLabel* ModeExplanation() const { return explanation_; }
  QTableWidget* Buffers() const { return buffers_; }
  QLabel* Status() const { return status_; }
  QTableWidget* Parameters() const { return parameters_; }
  QTableWidget* Readings() const { return readings_; }
  QListWidget* Warnings() const { return warnings_; }
  // Copies the two tables, tab-separated, the values at full precision.
  QPushButton* CopyButton() const { return copy_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* CloseButton() const { return close_; }

 signals:
  // Use Last Fit: the window wants the last fit as its base.
  void LastFitWanted();
  // Add to History, with the recalibration as it was shown then.
  void AddToHistory(const kalvory::RecalibrationToKeep& recalibration);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Recompute();
  void ShowResult();
  void ClearResult();
  void BufferEdited();
  // Keeps one blank row at the end of the buffers' table.
  void GrowRows();
  bool WithTemperature() const;
  void OpenClicked();
  void SaveClicked();
  void AddClicked();
  void Say(const QString& text, bool problem);

  Dialogs& dialogs_;
  Clock clock_;
  HistoryFile historyFile_;
  std::optional<RecalibrationBase> base_;
  std::optional<Recalibration> result_;
  bool filling_ = false;  // while the window writes into the buffers' table

  QLabel* baseLabel_ = nullptr;
  QPushButton* open_ = nullptr;
  QPushButton* lastFit_ = nullptr;
  QComboBox* mode_ = nullptr;
  QLabel* explanation_ = nullptr;
  QTableWidget* buffers_ = nullptr;
  QLabel* status_ = nullptr;
  QTableWidget* parameters_ = nullptr;
  QTableWidget* readings_ = nullptr;
  QListWidget* warnings_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace kalvory
