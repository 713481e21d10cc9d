// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/retire_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "history/history_changes.h"
#include "window/value_label.h"

namespace kalvory {

// Builds the question, the reason box with its mnemonic caption, a status label and the Retire and
// Cancel buttons; every edit of the reason runs Check, and only Check enables Retire.
RetireDialog::RetireDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RetireDialog"));
  setWindowTitle(QStringLiteral("Retire Calibration"));
  auto* layout = new QVBoxLayout(this);
  question_ = MakeValueLabel(this, "lblRetireQuestion", QStringLiteral("Entry to retire"));
  layout->addWidget(question_);

  auto* form = new QFormLayout;
  reason_ = new QLineEdit(this);
  reason_->setObjectName(QStringLiteral("txtRetireReason"));
  reason_->setAccessibleName(QStringLiteral("Reason"));
  auto* caption = new QLabel(QStringLiteral("&Reason:"), this);
  caption->setBuddy(reason_);
  form->addRow(caption, reason_);
  layout->addLayout(form);
  status_ = MakeValueLabel(this, "lblRetireStatus", QStringLiteral("Status"));
  layout->addWidget(status_);

  auto* buttons = new QDialogButtonBox(this);
  retire_ = buttons->addButton(QStringLiteral("&Retire"), QDialogButtonBox::AcceptRole);
  retire_->setObjectName(QStringLiteral("cmdRetireEntry"));
  retire_->setAccessibleName(QStringLiteral("Retire"));
  retire_->setDefault(true);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  cancel_->setObjectName(QStringLiteral("cmdCancelRetire"));
  cancel_->setAccessibleName(QStringLiteral("Cancel"));
  layout->addWidget(buttons);

  // The button box's accepted and rejected signals are never connected, so a click closes the
  // dialog only through these connections, and Retire accepts only while Check has left it
  // enabled.
  connect(retire_, &QPushButton::clicked, this, [this] {
    if (retire_->isEnabled()) accept();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Each keystroke re-judges the whole reason, so the button and status always match the text the
  // box holds now.
  connect(reason_, &QLineEdit::textChanged, this, &RetireDialog::Check);
  setMinimumWidth(460);
}

// Clearing an already empty box emits no textChanged, so Check is called here to set the button
// and status for the empty reason in either case.
void RetireDialog::Start(const QString& question) {
  question_->setText(question);
  reason_->clear();
  Check();
  reason_->setFocus(Qt::OtherFocusReason);
}

// The same UTF-8 text that Check hands to CheckRetireReason, so the reason accepted is the reason
// returned.
std::string RetireDialog::Reason() const {
  return reason_->text().toUtf8().toStdString();
}

// One of three states: an accepted reason enables Retire with a blank status; an empty reason
// disables it with a hint that is not marked as an error; any other refused reason disables it and
// shows the problem as an error.
void RetireDialog::Check() {
  const std::string reason = Reason();
  const std::optional<std::string> problem = CheckRetireReason(reason);
  retire_->setEnabled(!problem);
  if (!problem) {
    ShowValue(status_, QString(), false);
  } else if (reason.empty()) {
    // Nothing typed yet is no mistake.
    ShowValue(status_, QStringLiteral("Say why: the reason is kept with the entry."), false);
  } else {
    // The problem from CheckRetireReason is framed into one sentence, ending with a full stop.
    ShowValue(status_, QString::fromStdString("The entry cannot be retired: " + *problem + "."),
              true);
  }
}

}  // namespace kalvory
