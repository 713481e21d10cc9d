// SPDX-License-Identifier: GPL-3.0-or-later
// The fit command and its companions: the least-square fit, the transfer of
// results to the initial values, Enter in an initial-value box, and the
// calibration report.
#include <QLabel>
#include <QLineEdit>

#include "fit/fit_command.h"
#include "fit/simplex.h"
#include "report/report.h"
#include "window/frm_kurvo.h"
#include "window/info_box.h"

namespace kalvory {
namespace {

// Runs the fit commands and handles the fit results in the window. FitWith reads the
// initial-value, tolerance, iteration and tries boxes as texts and passes them to RunFitCommand.
// Callbacks let the command clear boxes, rewrite the tries box, rebuild the model, show the
// running count and display the result. Only a fitted outcome is kept afterwards. The other
// handlers copy answers into the initial-value boxes, redraw the data on Enter, and write the
// answers to a report file.
std::string Text(const QLineEdit* box) {
  return box->text().toStdString();
}

// The size is passed explicitly because a string_view need not end in a null character.
QString QtText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void FrmKurvo::cmdSimplex_Click() {
  FitWith(FitMethod::Simplex);
}

// selfStart is true only for LeastSquares, so the Simplex button never asks the command to find
// its own starting values.
void FrmKurvo::FitWith(FitMethod method) {
  std::vector<std::string> guesses;
  for (const QLineEdit* box : txtGuess_) guesses.push_back(Text(box));
  const std::string tolerance = Text(txtFTol());
  const std::string maxIters = Text(txtMaxIters());
  const std::string tries = Text(txtMaxTry());
  const std::string separator = DecimalSeparator();
  InfoBox box(*this);
  const FitCommandOutcome outcome = RunFitCommand(
      state_, box,
      {.initialValueTexts = guesses,
       .toleranceText = tolerance,
       .maxItersText = maxIters,
       .triesText = tries,
       .decimalSeparator = separator,
       .method = method,
       .selfStart = method == FitMethod::LeastSquares},
      {.emptyInitialValue = [this](size_t slot) { txtGuess_.at(slot)->clear(); },
       .setTriesText = [this](std::string_view text) { txtMaxTry()->setText(QtText(text)); },
       .rebuildModel = [this] { GetNLEquation(); },
       .clearResults =
           [this] {
             for (QLineEdit* answer : txtAns_) answer->clear();
           },
       .parameterSlot = [this](int k) { return ParameterSlot(k); },
       // The running count goes into the box without a repaint: nothing is
       // painted until the command returns.
       .onCount =
           [this](int32_t count) {
             txtIter()->setText(QString::fromStdString(RunningCountText(count)));
           },
       .showResult = [this](const CalibrationResult&,
                            const CalibrationTexts& texts) { ShowFitResult(texts); }},
      dialogs());
  // KeepFit gets the tolerance and iteration texts as read before the run, even though the command
  // may have rewritten the tries box since.
  if (outcome.stop == FitCommandStop::Fitted) KeepFit(outcome, tolerance, maxIters);
}

void FrmKurvo::ShowFitResult(const CalibrationTexts& texts) {
  // Parameters are numbered from 1, so k=1 reads params[0]. The bound on both NParams and the list
  // size keeps a short list from being read past its end. A negative slot means the parameter has
  // no box.
  for (int k = 1; k <= state_.NParams && k <= static_cast<int>(texts.params.size()); ++k) {
    if (const int slot = ParameterSlot(k); slot >= 0) {
      txtAns(slot)->setText(QString::fromStdString(texts.params[static_cast<size_t>(k - 1)]));
    }
  }
  txtIter()->setText(QString::fromStdString(texts.iterations));
  // With as many points as parameters there is no RMS error: the box keeps
  // what it showed.
  if (texts.rms) txtRMS()->setText(QString::fromStdString(*texts.rms));
  GraphData();
  GraphFit();
  lblInfo()->setText(QString::fromStdString(texts.message));
}

void FrmKurvo::cmdTransfer_Click() {
  for (int i = 0; i < kSlotCount; ++i) {
    // Disabled or empty answer boxes leave their initial value unchanged.
    if (txtAns(i)->isEnabled() && !txtAns(i)->text().isEmpty()) {
      txtGuess(i)->setText(txtAns(i)->text());
    }
  }
}

bool FrmKurvo::txtGuess_KeyPress(int key) {
  // Returning true tells eventFilter to swallow the key, while any other key reaches the box as
  // usual.
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  GraphData();
  return true;
}

void FrmKurvo::BtnDataTransfer_Click() {
  std::array<std::string, kSlotCount> results;
  for (int i = 0; i < kSlotCount; ++i) results[static_cast<size_t>(i)] = Text(txtAns(i));
  // With every answer empty, no save dialog is shown.
  if (std::all_of(results.begin(), results.end(), [](const auto& r) { return r.empty(); })) {
    dialogs().ShowMessage(kNoResultMessage);
    return;
  }
  const std::optional<std::string> path =
      dialogs().ChooseSaveFile(kDataFileDialogTitle, kDataFileFilter);
  if (!path) return;
  const ReportFormat format{.decimalSeparator = DecimalSeparator(), .timeSeparator = ":"};
  // An error text back from the writer means the report failed.
  if (const auto error =
          WriteCalibrationReport(*path, results, InfoText(), clock_(), format, dialogs())) {
    dialogs().ShowMessage(std::string(kReportErrorPrefix) + *error);
  }
}

}  // namespace kalvory
