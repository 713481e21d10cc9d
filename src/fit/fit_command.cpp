// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/fit_command.h"

#include "base/numbers.h"
#include "data/check.h"
#include "data/parser.h"
#include "data/table_loader.h"
#include "fit/least_squares_calibration.h"

namespace kalvory {
namespace {

// Every early exit goes through here, so the text shown through dialogs and the text returned in
// the outcome are always the same. The fields the initializer leaves out keep their defaults:
// result, texts and initial stay empty, and usable stays false.
FitCommandOutcome Stop(FitCommandStop stop, std::string message, Dialogs& dialogs) {
  dialogs.ShowMessage(message);
  // The message is moved only after ShowMessage has used it; swapping these two lines would show a
  // moved-from string.
  return {.stop = stop, .message = std::move(message)};
}

// This is the slot mapping used when the front end gives no parameterSlot hook: parameter 1 reads
// slot 0, and parameter 4 reads slot 3.
int SameSlot(int parameter) {
  return parameter - 1;
}

}  // namespace

std::string MissingInitialValuesMessage(int nParams) {
  return "The model has " + std::to_string(nParams) +
         " parameters, and each needs an initial value";
}

FitCommandOutcome RunFitCommand(FitState& state, DataBox& box, const FitCommandSettings& settings,
                                const FitCommandHooks& hooks, Dialogs& dialogs) {
  // 1.
  if (const auto problem =
          CheckInitialValues(settings.initialValueTexts, settings.decimalSeparator)) {
    // Only a text that is not a number asks to be emptied (emptyTheBox); an empty text is left
    // alone. The index is the position in initialValueTexts.
    if (problem->emptyTheBox && hooks.emptyInitialValue) hooks.emptyInitialValue(problem->index);
    // The problem carries a string_view, so it is copied into a string that the outcome owns.
    return Stop(FitCommandStop::InitialValue, std::string(problem->message), dialogs);
  }

  // 2.
  if (LeadingNumber(settings.triesText) < kMinTries && hooks.setTriesText) {
    // The field is rewritten before the table is checked, so it stays raised even when step 3 or
    // step 4 stops.
    hooks.setTriesText(kMinTriesText);
  }

  // 3.
  const bool leastSquares = settings.method == FitMethod::LeastSquares;
  // The specified search always passes Refused, so replicate pH values fail the check whatever
  // equalPhValues says.
  const EqualPhValues equalPh = leastSquares ? settings.equalPhValues : EqualPhValues::Refused;
  if (!CheckDataTable(box.Text(), dialogs, equalPh)) {
    return Stop(FitCommandStop::DataTable, std::string(kNoSignificantDataMessage), dialogs);
  }

  // 4.
  LoadTable(box.Text(), state, box, dialogs);
  // LoadTable may already have said that the points are too few, so in that case the same message
  // is said a second time here.
  if (state.NData < kMinFitPoints) {
    return Stop(FitCommandStop::TooFewPoints, std::string(kNoSignificantDataMessage), dialogs);
  }

  // 5.
  if (hooks.rebuildModel) hooks.rebuildModel();
  // rebuildModel runs after the table is loaded, so step 6 reads the NParams of the rebuilt model.
  if (hooks.clearResults) hooks.clearResults();

  // 6.
  std::optional<ParamVector> initial = ReadInitialValues(
      settings.initialValueTexts, state.NParams,
      hooks.parameterSlot ? hooks.parameterSlot : SameSlot, settings.decimalSeparator);
  // This stops when a parameter's slot is -1 or lies beyond the texts, or when its text does not
  // parse.
  if (!initial) {
    return Stop(FitCommandStop::NoInitialValue, MissingInitialValuesMessage(state.NParams),
                dialogs);
  }

  // selfStart is ignored by the specified search. A self-start with no problem and no initial
  // vector keeps the field values read above.
  if (leastSquares && settings.selfStart) {
    SelfStart start = SelfStartOf(state);
    if (!start.problem.empty()) return Stop(FitCommandStop::Refused, start.problem, dialogs);
    if (start.initial) initial = start.initial;
  }

  // 7.
  const CalibrationResult result = leastSquares
                                       ? RunLeastSquaresCalibration(state, *initial)
                                       : RunCalibration(state, *initial,
                                                        {.toleranceText = settings.toleranceText,
                                                         .maxItersText = settings.maxItersText},
                                                        hooks.onCount, dialogs);
  // Only Refused stops here; a converged search and one stopped at its limit both go on as Fitted.
  if (result.stop == SimplexStop::Refused) {
    return Stop(FitCommandStop::Refused, result.message, dialogs);
  }

  // 8.
  for (int k = 1; k <= state.NParams; ++k) state.Params[k] = result.params[k];
  CalibrationTexts texts = FormatCalibration(result, state.NParams, settings.decimalSeparator);
  // Slots 1..NParams of Params were filled first (slot 0 is untouched), so the hook sees the
  // fitted values.
  if (hooks.showResult) hooks.showResult(result, texts);
  // The closing message is returned but, unlike a stop's message, not said through dialogs.
  return {.stop = FitCommandStop::Fitted,
          .message = result.message,
          .result = result,
          .texts = std::move(texts),
          .initial = *initial,
          .usable = IsUsable(result)};
}

}  // namespace kalvory
