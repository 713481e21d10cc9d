// SPDX-License-Identifier: GPL-3.0-or-later
// The Calibration menu: the fit kept for the analysis windows, and saving and
// opening calibration files.
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <stdexcept>

#include "analysis/calibration_file.h"
#include "base/atomic_file.h"
#include "window/details_window.h"
#include "window/frm_kurvo.h"
#include "window/read_ph_window.h"

namespace kalvory {
namespace {

// The calibration dialogs' filter, "Calibration (*.json)" on the desktop.
constexpr std::string_view kCalibrationFilter = "Calibration|*.json";
constexpr std::string_view kSaveCalibrationTitle = "Save Calibration";
constexpr std::string_view kOpenCalibrationTitle = "Open Calibration";
// The window knows a table by the box it came through, not by a file.
constexpr std::string_view kTableName = "data box";

// The report clock's moment in ISO 8601 with the local offset at that moment,
// as the calibration file records it.
std::string IsoMoment(const ReportDate& when) {
  const QDateTime local(QDate(when.year, when.month, when.day), QTime(when.hour, when.minute));
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString();
}

}  // namespace

void FrmKurvo::BuildCalibrationMenu() {
  // Alt+C is free: no menu, button or label of the window uses it.
  QMenu* menu = menuBar()->addMenu(QStringLiteral("&Calibration"));
  menu->setObjectName(QStringLiteral("mnuCalibration"));
  menu->menuAction()->setObjectName(QStringLiteral("mnuCalibration"));
  mnuCalibrationDetails_ = menu->addAction(QStringLiteral("&Details\u2026"));
  mnuCalibrationDetails_->setObjectName(QStringLiteral("mnuCalibrationDetails"));
  connect(mnuCalibrationDetails_, &QAction::triggered, this,
          &FrmKurvo::mnuCalibrationDetails_Click);
  mnuCalibrationRead_ = menu->addAction(QStringLiteral("&Read pH\u2026"));
  mnuCalibrationRead_->setObjectName(QStringLiteral("mnuCalibrationRead"));
  connect(mnuCalibrationRead_, &QAction::triggered, this, &FrmKurvo::mnuCalibrationRead_Click);
  menu->addSeparator()->setObjectName(QStringLiteral("mnuCalibrationBlank"));
  mnuCalibrationSave_ = menu->addAction(QStringLiteral("&Save Calibration\u2026"));
  mnuCalibrationSave_->setObjectName(QStringLiteral("mnuCalibrationSave"));
  connect(mnuCalibrationSave_, &QAction::triggered, this, &FrmKurvo::mnuCalibrationSave_Click);
  mnuCalibrationOpen_ = menu->addAction(QStringLiteral("&Open Calibration\u2026"));
  mnuCalibrationOpen_->setObjectName(QStringLiteral("mnuCalibrationOpen"));
  connect(mnuCalibrationOpen_, &QAction::triggered, this, &FrmKurvo::mnuCalibrationOpen_Click);
  UpdateCalibrationMenu();

  connect(this, &FrmKurvo::ReadingCalibrationChanged, this, [this] {
    if (readPh_ != nullptr) readPh_->SetCalibration(reading_->calibration, reading_->fileName);
  });
  connect(txtInfo_, &QPlainTextEdit::textChanged, this, &FrmKurvo::RefreshLastFitStale);
  connect(cmbNL_, &QComboBox::currentIndexChanged, this, &FrmKurvo::RefreshLastFitStale);
  connect(cmsNLTerms_, &QComboBox::currentIndexChanged, this, &FrmKurvo::RefreshLastFitStale);
}

void FrmKurvo::UpdateCalibrationMenu() {
  mnuCalibrationDetails_->setEnabled(lastFit_.has_value());
  mnuCalibrationRead_->setEnabled(reading_.has_value());
  mnuCalibrationSave_->setEnabled(lastFit_.has_value());
}

void FrmKurvo::KeepFit(const CalibrationResult& result, std::string toleranceText,
                       std::string maxItersText) {
  const std::optional<ParamVector> initial = InitialValues();
  if (!initial) return;  // the fit read them moments ago; nothing to analyse without them
  // The analysis works on a copy, so that nothing it does reaches the window.
  const FitState copy = state_;
  lastFit_ = LastFit{.analysis = Analyse(copy, result.params, *initial),
                     .result = result,
                     .initial = *initial,
                     .toleranceText = std::move(toleranceText),
                     .maxItersText = std::move(maxItersText),
                     .tableText = InfoText(),
                     .modelChoice = cmbNL_->currentIndex(),
                     .termsChoice = cmsNLTerms_->currentIndex()};
  lastFitStale_ = false;
  reading_ = ReadingCalibration{.calibration = lastFit_->analysis.calibration, .fileName = {}};
  UpdateCalibrationMenu();
  emit LastFitChanged();
  emit ReadingCalibrationChanged();
}

void FrmKurvo::RefreshLastFitStale() {
  if (!lastFit_) return;
  const bool stale = InfoText() != lastFit_->tableText ||
                     cmbNL_->currentIndex() != lastFit_->modelChoice ||
                     cmsNLTerms_->currentIndex() != lastFit_->termsChoice;
  if (stale == lastFitStale_) return;
  lastFitStale_ = stale;
  emit LastFitChanged();
}

void FrmKurvo::mnuCalibrationDetails_Click() {
  if (!lastFit_) return;
  if (details_ == nullptr) details_ = new DetailsWindow(*this);
  details_->show();
  details_->raise();
  details_->activateWindow();
}

void FrmKurvo::mnuCalibrationRead_Click() {
  if (!reading_) return;
  if (readPh_ == nullptr) {
    readPh_ = new ReadPhWindow(this);
    readPh_->SetCalibration(reading_->calibration, reading_->fileName);
  }
  readPh_->show();
  readPh_->raise();
  readPh_->activateWindow();
}

void FrmKurvo::mnuCalibrationSave_Click() {
  if (!lastFit_) return;
  const std::optional<std::string> path =
      dialogs().ChooseSaveFile(kSaveCalibrationTitle, kCalibrationFilter);
  if (!path) return;
  const CalibrationSettings settings{.toleranceText = lastFit_->toleranceText,
                                     .maxItersText = lastFit_->maxItersText};
  const std::string created = IsoMoment(clock_());
  const std::string text = CalibrationFileText({.analysis = lastFit_->analysis,
                                                .initial = lastFit_->initial,
                                                .settings = settings,
                                                .fit = lastFit_->result,
                                                .tableName = kTableName,
                                                .created = created,
                                                .programVersion = KALVORY_VERSION});
  if (const auto error = WriteFileAtomically(*path, text)) {
    dialogs().ShowMessage("The calibration could not be saved to " + *path + ": " + *error);
  }
}

void FrmKurvo::mnuCalibrationOpen_Click() {
  const std::optional<std::string> path =
      dialogs().ChooseOpenFile(kOpenCalibrationTitle, kCalibrationFilter);
  if (!path) return;
  try {
    Calibration calibration = LoadCalibrationFile(*path);
    PhReader check(calibration);  // refuses a calibration it cannot read with
    reading_ = ReadingCalibration{
        .calibration = std::move(calibration),
        .fileName = QFileInfo(QString::fromStdString(*path)).fileName().toStdString()};
  } catch (const CalibrationFileError& error) {
    dialogs().ShowMessage(error.what());
    return;
  } catch (const std::invalid_argument& error) {
    dialogs().ShowMessage("The calibration file " + *path + " cannot be used: " + error.what());
    return;
  }
  UpdateCalibrationMenu();
  emit ReadingCalibrationChanged();
}

}  // namespace kalvory
