// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting right from the window: the table's own start for the initial
// values, the least-squares fit, and what the window says and asks about a
// fit the analysis flags.
#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include "analysis/flagged_fit.h"
#include "fit/least_squares_calibration.h"
#include "fit/table_start.h"
#include "window/frm_kurvo.h"

namespace kalvory {
namespace {

constexpr char kOnlyTheSigmoidTip[] =
    "The table's own start is known for the sigmoid only; choose the sigmoid to use it";

std::string CodeList(const std::vector<std::string_view>& codes) {
  std::string list;
  for (const std::string_view code : codes) list += (list.empty() ? "" : ", ") + std::string(code);
  return list;
}

}  // namespace

void FrmKurvo::mnuCalibrationStartingValues_Click() {
  if (!HasSelfStart(state_)) return;
  const TableStart start = TableStartTexts(InfoText(), DecimalSeparator());
  if (!start.texts) {
    dialogs().ShowMessage("No starting values can be read from the table: " + start.problem);
    return;
  }
  for (int slot = 0; slot < kSlotCount; ++slot) {
    txtGuess(slot)->setText(QString::fromStdString((*start.texts)[static_cast<size_t>(slot)]));
  }
  GraphData();
}

void FrmKurvo::mnuCalibrationLeastSquares_Click() {
  FitWith(FitMethod::LeastSquares);
}

void FrmKurvo::RefreshNotUsableNotice() {
  // The notice speaks of the fit on show: not of a fit whose table has since
  // changed, nor of the one before a failed fit.
  const std::vector<std::string_view>& flags = session_.LastFitFlags();
  const bool show = !flags.empty() && !session_.Stale() && !session_.FailedFitNotice();
  const QString text =
      show ? QString::fromStdString(
                 "This fit is not usable: " + FlaggedReasons(flags) + " (" + CodeList(flags) +
                 "). Fit by Least Squares (Ctrl+L), or take the Starting Values from Table "
                 "(Ctrl+G) and fit again; Save, Add to History and Read pH ask before they keep "
                 "it.")
           : QString();
  lblNotUsable_->setText(text);
  lblNotUsable_->setAccessibleName(text);
  lblNotUsable_->setVisible(show);
}

bool FrmKurvo::ConfirmKeepingLastFit(std::string_view what) {
  const std::vector<std::string_view>& flags = session_.LastFitFlags();
  if (flags.empty()) return true;
  return dialogs().AskOkCancelDefaultCancel("This fit is not usable: " + FlaggedReasons(flags) +
                                            " (" + CodeList(flags) + "). " + std::string(what) +
                                            " anyway?");
}

void FrmKurvo::UpdateStartingValuesAction() {
  // The sigmoid alone has a start of its own. The model rebuild calls this,
  // once the menu exists.
  if (mnuCalibrationStartingValues_ == nullptr) return;
  const bool sigmoid = HasSelfStart(state_);
  mnuCalibrationStartingValues_->setEnabled(sigmoid);
  mnuCalibrationStartingValues_->setToolTip(sigmoid ? QString()
                                                    : QString::fromLatin1(kOnlyTheSigmoidTip));
}

}  // namespace kalvory
