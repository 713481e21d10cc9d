// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kalvory {

// Asks why an entry is retired. Retire waits for a reason that the history's
// rules take (not blank, no control characters), and the dialog says what is
// wrong with it.
class RetireDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RetireDialog(QWidget* parent = nullptr);

  // Opens the dialog for the entry that `question` names, with an empty reason.
  void Start(const QString& question);
  std::string Reason() const;

  QLabel* Question() const { return question_; }
  QLineEdit* ReasonBox() const { return reason_; }
  QLabel* Status() const { return status_; }
  QPushButton* RetireButton() const { return retire_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void Check();

  QLabel* question_ = nullptr;
  QLineEdit* reason_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* retire_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace kalvory
