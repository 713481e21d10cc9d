// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/add_to_history_dialog.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "history/entry_fields.h"
#include "history/iso_time.h"
#include "window/value_label.h"

namespace kalvory {
namespace {

// Field texts go to the history checks and entry as UTF-8 std::string.
std::string Utf8(const QString& text) {
  return text.toUtf8().toStdString();
}

// A moment as the Made at field shows it: local time, to the second, with its
// offset, so that what is shown is what is read back.
QString MadeAtText(UtcTime time) {
  const QDateTime local =
      QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count()).toLocalTime();
  // Re-expressing the local time with its own offset makes the ISO text carry an explicit offset,
  // so reading it back gives the same moment whatever the zone does around it.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// The local time zone's moment of a local civil time, none in a gap of the
// clocks.
std::optional<UtcTime> LocalMoment(std::chrono::local_seconds local) {
  // The civil time is read as if it were UTC only to get its date and clock fields, which are then
  // rebuilt in the local zone.
  const std::chrono::sys_seconds asIfUtc(local.time_since_epoch());
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(asIfUtc.time_since_epoch().count(), Qt::UTC);
  const QDateTime moment(utc.date(), utc.time(), Qt::LocalTime);
  // In a gap of the clocks, say 02:30 where they jump from 02:00 to 03:00, Qt cannot keep 02:30:
  // the result is invalid or shifted, so the changed time marks a civil time that never happened
  // locally.
  if (!moment.isValid() || moment.time() != utc.time()) return std::nullopt;
  return UtcTime(std::chrono::seconds(moment.toSecsSinceEpoch()));
}

// The buddy lets the caption's & mnemonic move focus to its field.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

AddToHistoryDialog::AddToHistoryDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AddToHistoryDialog"));
  setWindowTitle(QStringLiteral("Add Last Fit to History"));
  auto* layout = new QVBoxLayout(this);

  location_ = MakeValueLabel(this, "lblAddLocation", QStringLiteral("History"));
  layout->addWidget(location_);

  auto* form = new QFormLayout;
  sensor_ = new QComboBox(this);
  sensor_->setObjectName(QStringLiteral("cmbAddSensor"));
  sensor_->setAccessibleName(QStringLiteral("Sensor"));
  sensor_->setEditable(true);
  // A sensor is chosen or typed; Enter must not add the typed name to the list.
  sensor_->setInsertPolicy(QComboBox::NoInsert);
  // Sizes the combo to show about 24 characters of a sensor name.
  sensor_->setMinimumContentsLength(24);
  operator_ = new QLineEdit(this);
  operator_->setObjectName(QStringLiteral("txtAddOperator"));
  operator_->setAccessibleName(QStringLiteral("Operator"));
  note_ = new QLineEdit(this);
  note_->setObjectName(QStringLiteral("txtAddNote"));
  note_->setAccessibleName(QStringLiteral("Note"));
  madeAt_ = new QLineEdit(this);
  madeAt_->setObjectName(QStringLiteral("txtAddMadeAt"));
  madeAt_->setAccessibleName(QStringLiteral("Made at"));
  form->addRow(Caption(QStringLiteral("&Sensor:"), sensor_, this), sensor_);
  form->addRow(Caption(QStringLiteral("&Operator:"), operator_, this), operator_);
  form->addRow(Caption(QStringLiteral("&Note:"), note_, this), note_);
  form->addRow(Caption(QStringLiteral("&Made at:"), madeAt_, this), madeAt_);
  layout->addLayout(form);

  stale_ = MakeValueLabel(this, "lblAddStale", QStringLiteral("Stale notice"));
  // The stale notice text is fixed here; Start only shows or hides it.
  ShowValue(stale_, QStringLiteral("This adds the last fit, not the current table."), true);
  layout->addWidget(stale_);
  status_ = MakeValueLabel(this, "lblAddStatus", QStringLiteral("Status"));
  layout->addWidget(status_);

  auto* buttons = new QDialogButtonBox(this);
  add_ = buttons->addButton(QStringLiteral("&Add"), QDialogButtonBox::AcceptRole);
  add_->setObjectName(QStringLiteral("cmdAddToHistory"));
  add_->setAccessibleName(QStringLiteral("Add"));
  // As default button, Add is pressed by Enter in any field.
  add_->setDefault(true);
  cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
  cancel_->setObjectName(QStringLiteral("cmdCancelAdd"));
  cancel_->setAccessibleName(QStringLiteral("Cancel"));
  layout->addWidget(buttons);

  // Add does not close the dialog: it closes once the calibration is in.
  connect(add_, &QPushButton::clicked, this, [this] {
    // The button box's accepted signal is never connected, so Add only emits AddClicked; the owner
    // closes the dialog once the entry is stored.
    if (add_->isEnabled()) emit AddClicked();
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Every edit revalidates, keeping Add's enabled state and the status line current.
  connect(sensor_, &QComboBox::editTextChanged, this, &AddToHistoryDialog::Check);
  connect(operator_, &QLineEdit::textChanged, this, &AddToHistoryDialog::Check);
  connect(note_, &QLineEdit::textChanged, this, &AddToHistoryDialog::Check);
  connect(madeAt_, &QLineEdit::textChanged, this, &AddToHistoryDialog::Check);
  setMinimumWidth(460);
}

// Prepares the dialog for one add: note cleared, time shown in local form, adding off and fields
// rechecked. Focus goes to the sensor with its text selected, so typing replaces the suggested
// name.
void AddToHistoryDialog::Start(const QString& location, const QString& sensor,
                               const QString& operatorName, UtcTime madeAt, bool stale) {
  ShowValue(location_, QStringLiteral("History: ") + location, false);
  stale_->setVisible(stale);
  sensor_->setEditText(sensor);
  operator_->setText(operatorName);
  note_->clear();
  madeAt_->setText(MadeAtText(madeAt));
  SetAdding(false);
  Check();
  sensor_->setFocus(Qt::OtherFocusReason);
  sensor_->lineEdit()->selectAll();
}

void AddToHistoryDialog::SetKnownSensors(const std::vector<std::string>& sensors) {
  const QString typed = sensor_->currentText();
  // clear() also empties the edit text, so the typed name is saved and put back.
  sensor_->clear();
  for (const std::string& sensor : sensors) sensor_->addItem(QString::fromStdString(sensor));
  sensor_->setEditText(typed);
}

void AddToHistoryDialog::Say(const QString& text, bool problem) {
  ShowValue(status_, text, problem);
}

// While an add runs, the fields are locked and Check disables Add, so the same entry cannot be
// sent twice.
void AddToHistoryDialog::SetAdding(bool adding) {
  adding_ = adding;
  for (QWidget* field : std::initializer_list<QWidget*>{sensor_, operator_, note_, madeAt_}) {
    field->setEnabled(!adding);
  }
  Check();
}

HistoryEntryDetails AddToHistoryDialog::Details() const {
  return {.sensor = Utf8(sensor_->currentText()),
          .operatorName = Utf8(operator_->text()),
          .note = Utf8(note_->text()),
          .madeAt = ParseIsoTime(Utf8(madeAt_->text().trimmed()), LocalMoment).time};
}

// Checks run in order and the first problem wins. An empty sensor is no problem but still keeps
// Add disabled. While adding, the status line is left alone so the owner's own messages through
// Say stay visible.
void AddToHistoryDialog::Check() {
  const HistoryEntryDetails details = Details();
  std::optional<std::string> problem;
  if (!details.sensor.empty()) problem = CheckSensorName(details.sensor);
  if (!problem) problem = CheckOperatorName(details.operatorName);
  if (!problem) problem = CheckFreeText("the note", details.note);
  if (!problem && !details.madeAt) {
    // The text is parsed again only to obtain the parse error for the message.
    problem = "the moment it was made: " +
              ParseIsoTime(Utf8(madeAt_->text().trimmed()), LocalMoment).error;
  }
  add_->setEnabled(!adding_ && !details.sensor.empty() && !problem);
  if (adding_) return;
  if (problem) {
    Say(QString::fromStdString("The calibration cannot be added: " + *problem + "."), true);
  } else {
    // An empty status string clears any earlier problem shown.
    Say(details.sensor.empty() ? QStringLiteral("Name the sensor: type it, or choose one.")
                               : QString(),
        false);
  }
}

}  // namespace kalvory
