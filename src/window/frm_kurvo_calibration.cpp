// SPDX-License-Identifier: GPL-3.0-or-later
// The Calibration menu: the fit kept for the analysis windows, and saving and
// opening calibration files.
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "analysis/fitted_calibration.h"
#include "base/numbers.h"
#include "base/version.h"
#include "calibration/calibration_file.h"
#include "calibration/physical_temperature.h"
#include "window/convert_log_window.h"
#include "window/details_window.h"
#include "window/frm_kurvo.h"
#include "window/history_actions.h"
#include "window/read_ph_window.h"
#include "window/recalibrate_actions.h"
#include "window/temperature_calibration_window.h"

namespace kalvory {
namespace {

// The calibration dialogs' filter, "Calibration (*.json)" on the desktop.
constexpr std::string_view kCalibrationFilter = "Calibration|*.json";
// Titles of the save and open dialogs, handed to the window's dialogs together with
// kCalibrationFilter.
constexpr std::string_view kSaveCalibrationTitle = "Save Calibration";
constexpr std::string_view kOpenCalibrationTitle = "Open Calibration";
// The window knows a table by the box it came through, not by a file.
constexpr std::string_view kTableName = "data box";

// The report clock's moment in ISO 8601 with the local offset at that moment,
// as the calibration file records it.
std::string IsoMoment(const ReportDate& when) {
  // Built from the report clock's separate fields as a local date and time, so the offset taken
  // next is the one in force at that moment.
  const QDateTime local(QDate(when.year, when.month, when.day),
                        QTime(when.hour, when.minute, when.second));
  // Converting to a fixed offset equal to the local one keeps the clock time unchanged and makes
  // the ISO text carry that offset.
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

}  // namespace

// The actions must exist before UpdateCalibrationMenu runs at the end, since it enables and
// disables them, and history_ must exist before recalibrate_, which is given a reference to it.
void FrmKurvo::BuildCalibrationMenu() {
  // Alt+C is free: no menu, button or label of the window uses it.
  QMenu* menu = menuBar()->addMenu(QStringLiteral("&Calibration"));
  menu->setObjectName(QStringLiteral("mnuCalibration"));
  // Both the menu and the action that opens it carry the same object name, so either can be found
  // by name.
  menu->menuAction()->setObjectName(QStringLiteral("mnuCalibration"));
  mnuCalibrationLeastSquares_ = menu->addAction(QStringLiteral("Fit by &Least Squares"));
  mnuCalibrationLeastSquares_->setObjectName(QStringLiteral("mnuCalibrationLeastSquares"));
  mnuCalibrationLeastSquares_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  connect(mnuCalibrationLeastSquares_, &QAction::triggered, this,
          &FrmKurvo::mnuCalibrationLeastSquares_Click);
  mnuCalibrationStartingValues_ = menu->addAction(QStringLiteral("Starting Values from Ta&ble"));
  mnuCalibrationStartingValues_->setObjectName(QStringLiteral("mnuCalibrationStartingValues"));
  mnuCalibrationStartingValues_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(mnuCalibrationStartingValues_, &QAction::triggered, this,
          &FrmKurvo::mnuCalibrationStartingValues_Click);
  menu->addSeparator()->setObjectName(QStringLiteral("mnuCalibrationFitBlank"));
  mnuCalibrationDetails_ = menu->addAction(QStringLiteral("&Details\u2026"));
  mnuCalibrationDetails_->setObjectName(QStringLiteral("mnuCalibrationDetails"));
  connect(mnuCalibrationDetails_, &QAction::triggered, this,
          &FrmKurvo::mnuCalibrationDetails_Click);
  mnuCalibrationRead_ = menu->addAction(QStringLiteral("&Read pH\u2026"));
  mnuCalibrationRead_->setObjectName(QStringLiteral("mnuCalibrationRead"));
  connect(mnuCalibrationRead_, &QAction::triggered, this, &FrmKurvo::mnuCalibrationRead_Click);
  mnuCalibrationTemperature_ = menu->addAction(QStringLiteral("&Temperature Calibration\u2026"));
  mnuCalibrationTemperature_->setObjectName(QStringLiteral("mnuCalibrationTemperature"));
  connect(mnuCalibrationTemperature_, &QAction::triggered, this,
          &FrmKurvo::mnuCalibrationTemperature_Click);
  mnuCalibrationConvert_ = menu->addAction(QStringLiteral("Con&vert Log\u2026"));
  mnuCalibrationConvert_->setObjectName(QStringLiteral("mnuCalibrationConvert"));
  connect(mnuCalibrationConvert_, &QAction::triggered, this,
          &FrmKurvo::mnuCalibrationConvert_Click);
  // Kept in a local because RecalibrateActions is given this separator as well as the menu.
  QAction* blank = menu->addSeparator();
  blank->setObjectName(QStringLiteral("mnuCalibrationBlank"));
  mnuCalibrationSave_ = menu->addAction(QStringLiteral("&Save Calibration\u2026"));
  mnuCalibrationSave_->setObjectName(QStringLiteral("mnuCalibrationSave"));
  connect(mnuCalibrationSave_, &QAction::triggered, this, &FrmKurvo::mnuCalibrationSave_Click);
  mnuCalibrationOpen_ = menu->addAction(QStringLiteral("&Open Calibration\u2026"));
  mnuCalibrationOpen_->setObjectName(QStringLiteral("mnuCalibrationOpen"));
  connect(mnuCalibrationOpen_, &QAction::triggered, this, &FrmKurvo::mnuCalibrationOpen_Click);
  menu->addSeparator()->setObjectName(QStringLiteral("mnuCalibrationHistoryBlank"));
  // Both helpers get a lambda rather than a moment, so each call reads clock_ afresh.
  history_ = new HistoryActions(*this, menu, [this] { return clock_(); });
  recalibrate_ = new RecalibrateActions(*this, menu, blank, *history_, [this] { return clock_(); });
  // Sets the enabled states from the session as the window starts.
  UpdateCalibrationMenu();

  // Pushes a new reading calibration into the Read pH and Convert Log windows only if they were
  // already opened; a window opened later takes it at creation (see the Read and Convert
  // handlers).
  connect(this, &FrmKurvo::ReadingCalibrationChanged, this, [this] {
    const ReadingCalibration* reading = session_.Reading();
    if (readPh_ != nullptr && reading != nullptr) {
      readPh_->SetCalibration(reading->calibration, reading->fileName);
    }
    if (convertLog_ != nullptr && reading != nullptr) {
      convertLog_->SetCalibration(reading->calibration, reading->fileName);
    }
  });
  // Any edit of the table, the model or the number of terms rechecks whether the kept fit still
  // matches what the window shows.
  connect(txtInfo_, &QPlainTextEdit::textChanged, this, &FrmKurvo::RefreshLastFitStale);
  connect(cmbNL_, &QComboBox::currentIndexChanged, this, &FrmKurvo::RefreshLastFitStale);
  connect(cmsNLTerms_, &QComboBox::currentIndexChanged, this, &FrmKurvo::RefreshLastFitStale);
  connect(this, &FrmKurvo::LastFitChanged, this, &FrmKurvo::RefreshNotUsableNotice);
}

// Only Details, Read pH, Convert Log and Save follow the session; the other items keep the state
// they were built with.
void FrmKurvo::UpdateCalibrationMenu() {
  const CalibrationMenuState menu = session_.Menu();
  mnuCalibrationDetails_->setEnabled(menu.details);
  mnuCalibrationRead_->setEnabled(menu.read);
  mnuCalibrationConvert_->setEnabled(menu.convert);
  mnuCalibrationSave_->setEnabled(menu.save);
}

// Every fit command ends here; the session decides whether the fit is kept.
void FrmKurvo::KeepFit(const FitCommandOutcome& outcome, std::string_view toleranceText,
                       std::string_view maxItersText) {
  // The analysis works on a copy, so that nothing it does reaches the window.
  const FitState copy = state_;
  // The fit is handed over with the inputs it was made from and the clock's moment, as an ISO
  // stamp, for comparison and stamping later.
  const bool kept = session_.Fitted(
      AnalyseFit(copy, outcome, {.toleranceText = toleranceText, .maxItersText = maxItersText}),
      CurrentFitInputs(), IsoMoment(clock_()));
  // A temperature typed for the fit before is not this fit's.
  if (kept && details_ != nullptr) details_->CalibrationTemperatureBox()->clear();
  // Runs and signals whether or not the fit was kept, so an open Details window refreshes after a
  // fit that was refused too.
  UpdateCalibrationMenu();
  emit LastFitChanged();
  // A flagged fit is read with only once the user has agreed (Read pH).
  if (kept && session_.ReadingIsLastFit()) emit ReadingCalibrationChanged();
}

// The three inputs a fit depends on here: the table text and the two combo box indices.
FitInputs FrmKurvo::CurrentFitInputs() const {
  return {.tableText = InfoText(),
          .modelChoice = cmbNL_->currentIndex(),
          .termsChoice = cmsNLTerms_->currentIndex()};
}

void FrmKurvo::RefreshLastFitStale() {
  // LastFitChanged is emitted only when Compare returns true, so the listeners refresh only then.
  if (session_.Compare(CurrentFitInputs())) emit LastFitChanged();
}

// Does nothing without a kept fit; the Details window is made and connected once, and later clicks
// only show and raise it.
void FrmKurvo::mnuCalibrationDetails_Click() {
  if (!session_.LastFit()) return;
  if (details_ == nullptr) {
    details_ = new DetailsWindow(session_, dialogs(), this);
    connect(this, &FrmKurvo::LastFitChanged, details_, &DetailsWindow::Refresh);
    connect(details_, &DetailsWindow::SaveCalibrationClicked, this,
            &FrmKurvo::mnuCalibrationSave_Click);
  }
  details_->show();
  details_->raise();
  details_->activateWindow();
}

void FrmKurvo::mnuCalibrationRead_Click() {
  // A flagged last fit that is not yet the reading calibration needs the user's consent; refusing
  // opens nothing.
  if (session_.LastFit() != nullptr && !session_.ReadingIsLastFit() &&
      !session_.LastFitFlags().empty()) {
    if (!ConfirmKeepingLastFit("Read pH with it")) return;
    // The session's reading changes first, then the menu and the open windows are told.
    session_.UseLastFitForReading();
    UpdateCalibrationMenu();
    emit ReadingCalibrationChanged();
  }
  const ReadingCalibration* reading = session_.Reading();
  // With neither a fit nor an opened file there is nothing to read with.
  if (reading == nullptr) return;
  if (readPh_ == nullptr) {
    readPh_ = new ReadPhWindow(this);
    // Only a new window is given the calibration here; an existing one already follows
    // ReadingCalibrationChanged.
    readPh_->SetCalibration(reading->calibration, reading->fileName);
  }
  readPh_->show();
  readPh_->raise();
  readPh_->activateWindow();
}

void FrmKurvo::mnuCalibrationConvert_Click() {
  const ReadingCalibration* reading = session_.Reading();
  if (reading == nullptr) return;
  if (convertLog_ == nullptr) {
    convertLog_ = new ConvertLogWindow(dialogs(), this);
    convertLog_->SetCalibration(reading->calibration, reading->fileName);
  }
  convertLog_->show();
  convertLog_->raise();
  convertLog_->activateWindow();
}

void FrmKurvo::mnuCalibrationTemperature_Click() {
  // Needs no fit, so unlike Details and Read pH it has no early return.
  if (temperature_ == nullptr) {
    temperature_ = new TemperatureCalibrationWindow(
        dialogs(), [this] { return IsoMoment(clock_()); }, this);
    connect(temperature_, &TemperatureCalibrationWindow::UseForReading, this,
            [this](const Calibration& calibration, const QString& name) {
              UseCalibrationForReading(calibration, name.toStdString());
              // Opens Read pH straight away with the calibration just set for reading.
              mnuCalibrationRead_Click();
            });
    connect(temperature_, &TemperatureCalibrationWindow::AddToHistory, this,
            [this](const std::string& fileText, const std::string& madeAt) {
              history_->AddTemperatureCalibration(fileText, madeAt);
            });
  }
  temperature_->show();
  temperature_->raise();
  temperature_->activateWindow();
}

void FrmKurvo::mnuCalibrationSave_Click() {
  const FittedCalibration* fit = session_.LastFit();
  if (fit == nullptr) return;
  // The confirmation comes first, then the temperature check, and only then the file dialog, so a
  // refused save asks for no file.
  if (!ConfirmKeepingLastFit("Save its calibration")) return;
  // Refused before a file is chosen, so that nothing is asked for in vain.
  const CalibrationTemperatureEntry temperature = LastFitCalibrationTemperature();
  if (temperature.problem) {
    dialogs().ShowMessage("The calibration cannot be saved: " + *temperature.problem + ".");
    return;
  }
  const std::optional<std::string> path =
      dialogs().ChooseSaveFile(kSaveCalibrationTitle, kCalibrationFilter);
  if (!path) return;
  // A copy takes the temperature, so the kept fit itself stays without one.
  FittedCalibration recorded = *fit;
  recorded.analysis.calibration.calibrationTemperature = temperature.celsius;
  // The file is the fit's, stamped with the moment it was made, so that the
  // same fit saved again or kept in a history is the same calibration.
  if (const auto error = WriteCalibrationFile(*path, recorded,
                                              {.tableName = kTableName,
                                               .created = session_.LastFitMadeAt(),
                                               .programVersion = kVersion})) {
    // WriteCalibrationFile returns an error text when it fails; the message names the chosen path.
    dialogs().ShowMessage("The calibration could not be saved to " + *path + ": " + *error);
  }
}

// Cancelling the dialog changes nothing.
void FrmKurvo::mnuCalibrationOpen_Click() {
  const std::optional<std::string> path =
      dialogs().ChooseOpenFile(kOpenCalibrationTitle, kCalibrationFilter);
  if (!path) return;
  try {
    // LoadCalibrationFile throws on a file it cannot use, so UseCalibrationForReading is never
    // reached and the current reading stays as it was.
    UseCalibrationForReading(LoadCalibrationFile(*path),
                             QFileInfo(QString::fromStdString(*path)).fileName().toStdString());
  } catch (const CalibrationFileError& error) {
    dialogs().ShowMessage(error.what());
  }
}

void FrmKurvo::UseCalibrationForReading(Calibration calibration, std::string name) {
  // Replaces the reading calibration; the menu is updated before the signal so that listeners see
  // the new menu state.
  session_.Opened(std::move(calibration), std::move(name));
  UpdateCalibrationMenu();
  emit ReadingCalibrationChanged();
}

std::string FrmKurvo::LastFitFileText() const {
  // The file text without a calibration temperature.
  return LastFitFileText(std::nullopt);
}

std::string FrmKurvo::LastFitFileText(std::optional<double> calibrationTemperature) const {
  const FittedCalibration* fit = session_.LastFit();
  // Empty text when there is no kept fit.
  if (fit == nullptr) return {};
  // Recorded as the command line records it: in the calibration, whose file
  // then carries it.
  FittedCalibration recorded = *fit;
  // Assigned even when empty, so the text carries exactly the temperature given here.
  recorded.analysis.calibration.calibrationTemperature = calibrationTemperature;
  return FittedCalibrationFileText(
      recorded,
      {.tableName = kTableName, .created = session_.LastFitMadeAt(), .programVersion = kVersion});
}

FrmKurvo::CalibrationTemperatureEntry FrmKurvo::LastFitCalibrationTemperature() const {
  // Gives an empty entry, with neither a temperature nor a problem, when Details was never opened
  // or its box is blank, and the file is then saved without a temperature.
  if (details_ == nullptr) return {};
  const QString typed = details_->CalibrationTemperatureBox()->text().trimmed();
  if (typed.isEmpty()) return {};
  const std::string text = typed.toUtf8().toStdString();
  // Surrounding spaces were already trimmed, so " 10.5 " becomes 10.5, while "warm" gets no number
  // and is refused with the text quoted.
  const std::optional<double> celsius = ParseDecimal(text);
  if (!celsius) return {.problem = "the calibration temperature '" + text + "' is not a number"};
  // A number is still refused when PhysicalTemperatureProblem reports one, and that report becomes
  // the message.
  if (auto problem = PhysicalTemperatureProblem("the calibration temperature", *celsius)) {
    return {.problem = std::move(problem)};
  }
  return {.celsius = celsius};
}

}  // namespace kalvory
