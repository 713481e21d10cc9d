// The fit command and its companions: the least-square fit, the transfer of
// results to the initial values, Enter in an initial-value box, and the
// calibration report.
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>

#include "base/numbers.h"
#include "data/check.h"
#include "data/parser.h"
#include "fit/calibration.h"
#include "fit/initial_values.h"
#include "fit/result_text.h"
#include "fit/sigmoid_model.h"
#include "fit/simplex.h"
#include "report/report.h"
#include "window/frm_kurvo.h"

namespace kalvory {
namespace {

ReportDate Now() {
  const QDateTime now = QDateTime::currentDateTime();
  return {now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
          now.time().minute()};
}

std::string Text(const QLineEdit* box) {
  return box->text().toStdString();
}

}  // namespace

void FrmKurvo::cmdSimplex_Click() {
  std::vector<std::string> guesses;
  for (int i = 0; i < kSlotCount; ++i) guesses.push_back(Text(txtGuess(i)));
  if (const auto problem = CheckInitialValues(guesses, DecimalSeparator())) {
    if (problem->emptyTheBox) txtGuess(static_cast<int>(problem->index))->clear();
    dialogs().ShowMessage(problem->message);
    return;
  }
  // The field of tries is kept at ten or more.
  if (LeadingNumber(Text(txtMaxTry())) < kMinTries) {
    txtMaxTry()->setText(QLatin1String(kMinTriesText));
  }
  if (!CheckDataTable(InfoText(), dialogs())) {
    dialogs().ShowMessage(kNoSignificantDataMessage);
    return;
  }
  FromTextBox = true;
  LoadDataTable();
  FromTextBox = false;
  if (state_.NData < kMinFitPoints) {
    dialogs().ShowMessage(kNoSignificantDataMessage);
    return;
  }
  GetNLEquation();
  for (int i = 0; i < kSlotCount; ++i) txtAns(i)->clear();

  // Every box was checked above, so the initial values read.
  const std::optional<ParamVector> initial = InitialValues();
  if (!initial) return;
  // The running count goes into the box without a repaint: nothing is
  // painted until the command returns.
  const CalibrationResult result = RunCalibration(
      state_, *initial, {.toleranceText = Text(txtFTol()), .maxItersText = Text(txtMaxIters())},
      [this](int32_t count) {
        txtIter()->setText(QString::fromStdString(RunningCountText(count)));
      },
      dialogs());

  const CalibrationTexts texts = FormatCalibration(result, state_.NParams, DecimalSeparator());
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
  for (int k = 1; k <= state_.NParams; ++k) state_.Params[k] = result.params[k];
  GraphFit();
  lblInfo()->setText(QString::fromStdString(texts.message));
}

void FrmKurvo::cmdTransfer_Click() {
  for (int i = 0; i < kSlotCount; ++i) {
    if (txtAns(i)->isEnabled() && !txtAns(i)->text().isEmpty()) {
      txtGuess(i)->setText(txtAns(i)->text());
    }
  }
}

bool FrmKurvo::txtGuess_KeyPress(int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  GraphData();
  return true;
}

void FrmKurvo::BtnDataTransfer_Click() {
  std::array<std::string, kSlotCount> results;
  for (int i = 0; i < kSlotCount; ++i) results[static_cast<size_t>(i)] = Text(txtAns(i));
  if (std::all_of(results.begin(), results.end(), [](const auto& r) { return r.empty(); })) {
    dialogs().ShowMessage(kNoResultMessage);
    return;
  }
  const std::optional<std::string> path =
      dialogs().ChooseSaveFile(kDataFileDialogTitle, kDataFileFilter);
  if (!path) return;
  const ReportFormat format{.decimalSeparator = DecimalSeparator(), .timeSeparator = ":"};
  if (const auto error = WriteCalibrationReport(*path, results, InfoText(),
                                                clock_ ? clock_() : Now(), format, dialogs())) {
    dialogs().ShowMessage(std::string(kReportErrorPrefix) + *error);
  }
}

}  // namespace kalvory
