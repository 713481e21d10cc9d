// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/history_actions.h"

#include <QAction>
#include <QDateTime>
#include <QMenu>
#include <QSettings>
#include <cctype>
#include <utility>

#include "calibration/calibration_file.h"
#include "history/history_changes.h"
#include "history/iso_time.h"
#include "history/masked_uri.h"
#include "window/add_to_history_dialog.h"
#include "window/frm_kurvo.h"
#include "window/history_access.h"
#include "window/history_texts.h"
#include "window/history_window.h"
#include "window/recalibrate_window.h"

namespace kalvory {
namespace {

// The settings are kept in ~/.config/kalvory/kalvory.conf.
const QString kSettingsName = QStringLiteral("kalvory");
// The location, the sensor and the operator are each kept under the history group; the sensor and
// the operator are written only after an add succeeds, and they fill the add dialog's boxes the
// next time.
const QString kLocationKey = QStringLiteral("history/location");
const QString kSensorKey = QStringLiteral("history/sensor");
const QString kOperatorKey = QStringLiteral("history/operator");

// What the history reads of the environment, as the command line reads it.
HistoryEnvironment Environment() {
  // An unset variable gives none, while a variable set to an empty value gives an empty string, so
  // the resolver can tell the two apart.
  const auto variable = [](const char* name) -> std::optional<std::string> {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qgetenv(name).toStdString();
  };
  // The three go in the order HistoryEnvironment takes them; ResolveHistoryPlace chooses among
  // them when no location is kept.
  return {variable("KALVORY_HISTORY"), variable("XDG_DATA_HOME"), variable("HOME")};
}

// "the last fit" -> "The last fit".
std::string Capitalised(std::string text) {
  // The byte goes through unsigned char because std::toupper accepts only values an unsigned char
  // can hold; only the first byte changes.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// An empty box records nothing: the entry then has no operator or note at all, not an empty one.
std::optional<std::string> Recorded(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// What an add gives back: the history's refusal of the base, or the add.
struct Added {
  // Set when LinkRecalibrationBase refuses the base; `added` is then left default and is not read.
  std::optional<std::string> refusal;
  AddedCalibration added;
};

}  // namespace

// The window is the Qt parent, so this object goes with it. UpdateMenu runs once at the end, so
// the add item is right before the first LastFitChanged.
HistoryActions::HistoryActions(FrmKurvo& window, QMenu* menu, Clock clock)
    : QObject(&window),
      window_(window),
      clock_(std::move(clock)),
      access_(new HistoryAccess(this)) {
  setObjectName(QStringLiteral("HistoryActions"));
  sensorHistory_ = menu->addAction(QStringLiteral("Sensor &History\u2026"));
  sensorHistory_->setObjectName(QStringLiteral("mnuCalibrationHistory"));
  addLastFit_ = menu->addAction(QStringLiteral("&Add Last Fit to History\u2026"));
  addLastFit_->setObjectName(QStringLiteral("mnuCalibrationAddToHistory"));
  connect(sensorHistory_, &QAction::triggered, this, &HistoryActions::ShowHistory);
  connect(addLastFit_, &QAction::triggered, this, &HistoryActions::AddLastFit);
  connect(&window_, &FrmKurvo::LastFitChanged, this, &HistoryActions::UpdateMenu);
  UpdateMenu();
}

// The history window and the add dialog have the calibration window as their Qt parent, not this
// object, so they are deleted here rather than left to outlive it.
HistoryActions::~HistoryActions() {
  // They use the history's thread, which ends with this object.
  delete historyWindow_;
  delete addDialog_;
}

void HistoryActions::UpdateMenu() {
  // Follows the session's menu state; AddLastFit checks for a last fit again on its own.
  addLastFit_->setEnabled(window_.Session().Menu().addToHistory);
}

// A location given in this session, password included, wins over the settings. The settings are
// read afresh on each call, and an empty value there counts as none, which leaves the choice to
// the environment.
std::optional<HistoryPlace> HistoryActions::Place() const {
  const QString kept = sessionLocation_
                           ? *sessionLocation_
                           : QSettings(kSettingsName, kSettingsName).value(kLocationKey).toString();
  return ResolveHistoryPlace(kept.isEmpty() ? std::nullopt : std::optional(kept.toStdString()),
                             Environment());
}

void HistoryActions::SetLocation(const QString& location) {
  QSettings settings(kSettingsName, kSettingsName);
  // Surrounding blanks are dropped; blanks alone count as empty and clear the kept location.
  const std::string given = location.trimmed().toStdString();
  const std::optional<HistoryPlace> current = Place();
  if (given.empty()) {
    settings.remove(kLocationKey);
    sessionLocation_.reset();
  } else if (!(current && given == MaskedUri(current->location))) {
    // The settings get the URI without its password, while sessionLocation_ keeps it whole, so
    // Place returns the full location until the program ends.
    settings.setValue(kLocationKey, Text(UriWithoutPassword(given)));
    sessionLocation_ = Text(given);
  }
  // Place is asked again, so after clearing, the window shows the place the environment gives, not
  // an empty one.
  if (historyWindow_ != nullptr) historyWindow_->SetPlace(Place());
}

UtcTime HistoryActions::Now() const {
  // The clock gives local calendar fields; QDateTime reads them in the machine's time zone and
  // toSecsSinceEpoch turns them into UTC seconds, so at an offset of +02:00 a local 12:00:00
  // becomes 10:00:00 UTC.
  const ReportDate now = clock_();
  const QDateTime local(QDate(now.year, now.month, now.day),
                        QTime(now.hour, now.minute, now.second));
  return UtcTime(std::chrono::seconds(local.toSecsSinceEpoch()));
}

void HistoryActions::ShowHistory() {
  // The window is made once and kept, so its signals are connected only once.
  if (historyWindow_ == nullptr) {
    historyWindow_ = new HistoryWindow(
        *access_, window_.dialogs(), [this] { return Now(); }, &window_);
    connect(historyWindow_, &HistoryWindow::LocationChosen, this, &HistoryActions::SetLocation);
    connect(historyWindow_, &HistoryWindow::RecalibrateFrom, this,
            &HistoryActions::RecalibrateFrom);
    connect(historyWindow_, &HistoryWindow::UseForReading, this,
            [this](const Calibration& calibration, const QString& name) {
              // The calibration is handed over before the read command runs, so the read uses it.
              window_.UseCalibrationForReading(calibration, name.toStdString());
              window_.mnuCalibrationRead_Click();
            });
  }
  // The history may have changed since the window was last shown.
  historyWindow_->SetPlace(Place());
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
}

void HistoryActions::AddLastFit() {
  // Nothing happens without a last fit, or when the user declines to keep it.
  if (window_.Session().LastFit() == nullptr) return;
  if (!window_.ConfirmKeepingLastFit("Add it to the history")) return;
  // The temperature typed beside Details' Save Calibration, so that the file
  // added is the file saved.
  const FrmKurvo::CalibrationTemperatureEntry temperature = window_.LastFitCalibrationTemperature();
  if (temperature.problem) {
    window_.dialogs().ShowMessage("The last fit cannot be added: " + *temperature.problem + ".");
    return;
  }
  // The resolver passed here returns no moment for any local time, so a time is read only when the
  // parser can place it without the resolver.
  const TimeParse made = ParseIsoTime(window_.Session().LastFitMadeAt(),
                                      [](std::chrono::local_seconds) { return std::nullopt; });
  PendingAdd pending{.fileText = window_.LastFitFileText(temperature.celsius),
                     .what = "the last fit",
                     .title = QStringLiteral("Add Last Fit to History")};
  if (made.time) {
    pending.created = *made.time;
  } else {
    // The dialog still opens with `created` left default; AddClicked refuses the add then.
    pending.problem = "the moment of the last fit cannot be read: " + made.error;
  }
  // The sensor box starts on the sensor of the last successful add.
  const QString sensor = QSettings(kSettingsName, kSettingsName).value(kSensorKey).toString();
  StartAdd(std::move(pending), sensor, window_.Session().Stale());
}

void HistoryActions::AddRecalibration(const RecalibrationToKeep& recalibration) {
  PendingAdd pending{.fileText = recalibration.fileText,
                     .created = recalibration.created,
                     .what = "the recalibration",
                     .title = QStringLiteral("Add Recalibration to History"),
                     .recalibration = true,
                     .baseEntry = recalibration.baseEntry,
                     .baseName = recalibration.baseName};
  // A base from the history brings its own sensor; otherwise the box starts on the last sensor
  // added to.
  const QString sensor = recalibration.baseEntry
                             ? Text(recalibration.baseSensor)
                             : QSettings(kSettingsName, kSettingsName).value(kSensorKey).toString();
  StartAdd(std::move(pending), sensor, false);
}

void HistoryActions::AddTemperatureCalibration(const std::string& fileText,
                                               const std::string& madeAt) {
  const TimeParse made =
      ParseIsoTime(madeAt, [](std::chrono::local_seconds) { return std::nullopt; });
  PendingAdd pending{.fileText = fileText,
                     .what = "the temperature calibration",
                     .title = QStringLiteral("Add Temperature Calibration to History")};
  if (made.time) {
    pending.created = *made.time;
  } else {
    pending.problem = "the moment of the temperature calibration cannot be read: " + made.error;
  }
  const QString sensor = QSettings(kSettingsName, kSettingsName).value(kSensorKey).toString();
  StartAdd(std::move(pending), sensor, false);
}

void HistoryActions::StartAdd(PendingAdd pending, const QString& sensor, bool stale) {
  // Made once and reused; the AddClicked connection is made only then, so one click adds once.
  if (addDialog_ == nullptr) {
    addDialog_ = new AddToHistoryDialog(&window_);
    connect(addDialog_, &AddToHistoryDialog::AddClicked, this, &HistoryActions::AddClicked);
  }
  // Replaces whatever an earlier start left, so Add adds the one started last.
  pending_ = std::move(pending);
  addDialog_->setWindowTitle(pending_.title);
  const std::optional<HistoryPlace> place = Place();
  const QSettings settings(kSettingsName, kSettingsName);
  addDialog_->Start(place ? Text(MaskedUri(place->location)) : QStringLiteral("none"), sensor,
                    settings.value(kOperatorKey).toString(), pending_.created, stale);
  // Opened before the message below, so SayAdd finds the dialog visible and writes into it rather
  // than into a separate message box.
  addDialog_->open();
  if (!place) {
    SayAdd(QStringLiteral("There is no place for the history: HOME is not set. Choose one in the "
                          "Sensor History window."),
           true);
    return;
  }
  // The history's sensors, to choose from. A history that is not there yet
  // has none; the add makes it.
  access_->Run<std::vector<std::string>>(
      *place, HistoryUse::Read, addDialog_,
      [](HistoryStore& store) {
        std::vector<std::string> names;
        for (const SensorSummary& known : store.Sensors()) names.push_back(known.sensor);
        return names;
      },
      [this](HistoryReply<std::vector<std::string>> reply) {
        // A failed read is not reported: the dialog simply has no known sensors to offer.
        if (reply.value) addDialog_->SetKnownSensors(*reply.value);
      });
}

void HistoryActions::SayAdd(const QString& text, bool problem) {
  // A message while the dialog is hidden, for instance after it was closed during an add, goes to
  // a message box instead.
  if (addDialog_ != nullptr && addDialog_->isVisible()) {
    addDialog_->Say(text, problem);
  } else {
    window_.dialogs().ShowMessage(text.toStdString());
  }
}

void HistoryActions::AddClicked() {
  const std::optional<HistoryPlace> place = Place();
  // A copy, and the reply below works only from the values its lambdas captured, so another start
  // while this add runs changes neither.
  const PendingAdd pending = pending_;
  const std::string& fileText = pending.fileText;
  // Without a place, the dialog already said so when it started, so a click just returns.
  if (!place || fileText.empty()) return;
  // A problem found at the start, such as an unreadable moment, is reported now and nothing is
  // added.
  if (!pending.problem.empty()) {
    SayAdd(Sentence(pending.problem), true);
    return;
  }
  const HistoryEntryDetails details = addDialog_->Details();
  // The calibration and the texts are checked before the history is opened,
  // so that a refused one makes no history.
  const CalibrationToAdd calibration{.fileText = fileText,
                                     .sensor = details.sensor,
                                     .created = details.madeAt.value_or(pending.created),
                                     .operatorName = Recorded(details.operatorName),
                                     .note = Recorded(details.note),
                                     .recalibration = pending.recalibration,
                                     .base = pending.baseEntry,
                                     .baseName = pending.baseName};
  NewEntry entry;
  try {
    // Only these two errors become messages in the dialog; any other exception is not caught here.
    entry = DescribeCalibration(calibration);
  } catch (const HistoryError& error) {
    SayAdd(Sentence(error.what()), true);
    return;
  } catch (const CalibrationFileError& error) {
    SayAdd(Sentence(pending.what + "'s calibration file cannot be read: " + error.what()), true);
    return;
  }
  // Every path of the reply turns this back off first.
  addDialog_->SetAdding(true);
  SayAdd(QStringLiteral("Adding %1 to %2\u2026")
             .arg(Text(pending.what), Text(MaskedUri(place->location))),
         false);
  access_->Run<Added>(
      *place, HistoryUse::Change, this,
      [entry = std::move(entry), baseName = pending.baseName](HistoryStore& store) {
        // A base the history refuses is said as the history says it, before
        // the add (which applies the same rule).
        if (entry.kind == CalibrationKind::Recalibration) {
          // A refusal returns before AddEntry, so nothing is written.
          const RecalibrationBaseLink link = LinkRecalibrationBase(
              store, entry.sensor,
              {.entry = entry.base, .hash = entry.baseHash.value_or(""), .name = baseName});
          if (link.refusal) return Added{.refusal = link.refusal};
        }
        return Added{.added = AddEntry(store, entry, baseName)};
      },
      [this, details, what = pending.what](HistoryReply<Added> reply) {
        addDialog_->SetAdding(false);
        // No value means the work itself failed; reply.error holds the reason.
        if (!reply.value) {
          SayAdd(Sentence(what + " was not added: " + reply.error), true);
          return;
        }
        if (reply.value->refusal) {
          SayAdd(Sentence(*reply.value->refusal), true);
          return;
        }
        const AddedCalibration& added = reply.value->added;
        const QString id = QString::number(added.id);
        switch (added.result) {
          case AddOutcome::Result::Added: {
            // The sensor and the operator are remembered only here, after a real add.
            QSettings settings(kSettingsName, kSettingsName);
            settings.setValue(kSensorKey, Text(details.sensor));
            settings.setValue(kOperatorKey, Text(details.operatorName));
            // The dialog is accepted first, so the outcome comes as a message box. The Sensor
            // History window, if it was ever opened, then reloads with the new entry's notice.
            addDialog_->accept();
            window_.dialogs().ShowMessage(Capitalised(what) + " is in " + added.databaseName +
                                          " as entry " + id.toStdString() + " of the sensor '" +
                                          details.sensor + "'.");
            if (historyWindow_ != nullptr) {
              historyWindow_->Reload(QStringLiteral("Entry %1 was added.").arg(id));
            }
            return;
          }
          // Here `id` is the entry that already holds this calibration; its sensor and date are
          // added when the history returns that entry. The dialog stays open.
          case AddOutcome::Result::Duplicate: {
            QString earlier;
            if (added.entry) {
              earlier = QStringLiteral(" (sensor '%1', made %2%3)")
                            .arg(Text(added.entry->sensor), LocalText(added.entry->created),
                                 added.entry->Active() ? QString() : QStringLiteral(", retired"));
            }
            SayAdd(QStringLiteral("%1 is in %2 already, as entry %3%4; nothing was added.")
                       .arg(Text(Capitalised(what)), Text(added.databaseName), id, earlier),
                   true);
            return;
          }
          // Here `id` is the base that was asked for.
          case AddOutcome::Result::UnknownBase:
            SayAdd(QStringLiteral("The base, entry %1, is not in %2; nothing was added.")
                       .arg(id, Text(added.databaseName)),
                   true);
            return;
        }
      });
}

}  // namespace kalvory
