// SPDX-License-Identifier: GPL-3.0-or-later
// The model rebuild and the plot of the calibration window.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <vector>

#include "equation/typesetter.h"
#include "fit/initial_values.h"
#include "fit/model_builder.h"
#include "plot/plot.h"
#include "window/counting_dialogs.h"
#include "window/frm_kurvo.h"
#include "window/picture_box.h"

namespace kalvory {
namespace {

constexpr char kCalculatingMessage[] = "Calculating ...";

// The control's own enabled flag, whatever its parents say.
bool EnabledFlag(const QWidget* widget) {
  return !widget->testAttribute(Qt::WA_Disabled);
}

}  // namespace

void FrmKurvo::GetNLEquation() {
  if (state_.Loading) return;
  dialogs_->SetBusyPointer(true);
  lblInfo_->setText(QLatin1String(kCalculatingMessage));
  // Once, so that the caption is drawn; a queued user event may run here.
  QCoreApplication::processEvents();

  // The window has the one function-choice list cmbNL(0).
  std::vector<TermChoice> terms;
  for (int i = 0; i < state_.NTerms && i < 1; ++i) {
    terms.push_back({cmbNL_->currentIndex(), cmbNL_->currentText().toStdString()});
  }
  const std::vector<int32_t> slotsUsed = RebuildModel(state_, terms);
  for (size_t term = 0; term < slotsUsed.size(); ++term) {
    for (int j = 0; j < kSlotsPerTerm; ++j) {
      const size_t slot = kSlotsPerTerm * term + static_cast<size_t>(j);
      if (slot >= static_cast<size_t>(kSlotCount)) break;
      const bool used = j < slotsUsed[term];
      txtGuess_[slot]->setEnabled(used);
      txtAns_[slot]->setEnabled(used);
    }
  }

  if (state_.EquationPicture != nullptr) {
    ParseEquation(typeset_, state_.EquationText);
    DrawEquation(typeset_, *state_.EquationPicture);
  }
  UpdateStartingValuesAction();
}

void FrmKurvo::cmbNL_Click(int) {
  GetNLEquation();
}

void FrmKurvo::cmsNLTerms_Click() {
  const int selected = cmsNLTerms_->currentIndex();
  cmbNL_->setEnabled(0 <= selected);
  state_.NTerms = selected + 1;
  GetNLEquation();
}

int FrmKurvo::ParameterSlot(int k) const {
  int found = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (EnabledFlag(txtAns_[static_cast<size_t>(slot)]) && ++found == k) return slot;
  }
  return -1;
}

std::optional<ParamVector> FrmKurvo::InitialValues() const {
  std::vector<std::string> texts;
  for (const QLineEdit* box : txtGuess_) texts.push_back(box->text().toStdString());
  return ReadInitialValues(
      texts, state_.NParams, [this](int k) { return ParameterSlot(k); }, DecimalSeparator());
}

void FrmKurvo::GraphData() {
  if (!CanPlot(state_)) return;
  dialogs_->SetBusyPointer(false);
  lblInfo_->clear();
  // An initial value that is not a number (the parser and the Enter key do
  // not check them) leaves the curve out: the points are drawn alone.
  kalvory::GraphData(state_, *picGraph_, InitialValues(), *dialogs_);
}

void FrmKurvo::GraphFit() {
  kalvory::GraphFit(state_, *picGraph_, PlotWidth, PlotHeight, *dialogs_);
}

}  // namespace kalvory
