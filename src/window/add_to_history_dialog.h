// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "history/entry.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvory {

// What the user gives for a calibration kept in a history.
struct HistoryEntryDetails {
  std::string sensor;
  std::string operatorName;  // empty: not recorded
  std::string note;          // empty: not recorded
  // When the calibration was made, as the Made at field reads it; none when
  // the field cannot be read.
  std::optional<UtcTime> madeAt;
};

// Asks for the sensor (typed, or one of the history's sensors), the operator,
// a note and the moment it was made (local time, or with an offset, as
// `kalvory history add --at` reads it; the fit's own moment to start with)
// for the last fit kept in the history. The Add button waits for
// a sensor and for texts that the history's rules take (entry_fields.h),
// and the dialog says what is wrong with them. It stays open while the
// calibration is added and says there what went wrong; whoever adds closes it.
class AddToHistoryDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AddToHistoryDialog(QWidget* parent = nullptr);

  // Opens the dialog for the history at `location`, with the fields as they
  // were left (the sensor and the operator of the last add) and Made at the
  // calibration's own moment `madeAt`.
  void Start(const QString& location, const QString& sensor, const QString& operatorName,
             UtcTime madeAt, bool stale);
  // The history's sensors, offered in the sensor box; what was typed stays.
  void SetKnownSensors(const std::vector<std::string>& sensors);
  // Says something in the dialog; a problem in red.
  void Say(const QString& text, bool problem);
  // While the calibration is added: the fields and Add wait.
  void SetAdding(bool adding);
  HistoryEntryDetails Details() const;

  QLabel* Location() const { return location_; }
  QComboBox* SensorBox() const { return sensor_; }
  QLineEdit* OperatorBox() const { return operator_; }
  QLineEdit* NoteBox() const { return note_; }
  QLineEdit* MadeAtBox() const { return madeAt_; }
  QLabel* StaleNotice() const { return stale_; }
  QLabel* Status() const { return status_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* CancelButton() const { return cancel_; }

 signals:
  // Add was clicked with details the rules take.
  void AddClicked();

 private:
  // Checks the fields against the history's rules: enables Add, or says why not.
  void Check();

  QLabel* location_ = nullptr;
  QComboBox* sensor_ = nullptr;
  QLineEdit* operator_ = nullptr;
  QLineEdit* note_ = nullptr;
  QLineEdit* madeAt_ = nullptr;
  QLabel* stale_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool adding_ = false;
};

}  // namespace kalvory
