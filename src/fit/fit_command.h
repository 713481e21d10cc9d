// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "data/check.h"
#include "data/data_box.h"
#include "fit/calibration.h"
#include "fit/initial_values.h"
#include "fit/model_builder.h"
#include "fit/result_text.h"

namespace kalvory {

// The fit command: the click on "Least Square Fit" in the window and the fit
// of the command line, one sequence for both. A front end passes its fields
// as texts, its data box and the hooks below for what it does differently.

// The settings as the front end's fields hold them.
struct FitCommandSettings {
  // Every initial-value field, in slot order. All are checked; parameter k
  // reads the field of its slot (FitCommandHooks::parameterSlot).
  std::span<const std::string> initialValueTexts;
  std::string_view toleranceText = kDefaultToleranceText;
  std::string_view maxItersText = kDefaultMaxItersText;
  // The field of tries. A front end without one leaves the default, which is
  // never raised.
  std::string_view triesText = kMinTriesText;
  // The regional decimal separator of the initial values and the result texts.
  std::string_view decimalSeparator = ".";
  // The specified search, or least squares (which takes no tolerance or
  // maximum of iterations: it stops by its own, kCalibrationLeastSquares).
  FitMethod method = FitMethod::Simplex;
  // Least squares only: the sigmoid alone starts from its self-start
  // (SelfStartOf) instead of the initial values, which are still checked.
  bool selfStart = false;
  // Least squares only: whether the table may hold replicates (points of one
  // pH value). The specified search always refuses them in step 3.
  EqualPhValues equalPhValues = EqualPhValues::Refused;
};

// What a front end does differently, each run at its step. A hook left empty
// does nothing (parameterSlot: see there).
struct FitCommandHooks {
  // Empties the initial-value field of `slot`, whose text is not a number,
  // before the message says so.
  std::function<void(size_t slot)> emptyInitialValue;
  // Writes the field of tries, raised to its floor, before the table is
  // checked.
  std::function<void(std::string_view text)> setTriesText;
  // Rebuilds the model from the front end's choice of terms (FitState's
  // NParams, TermName, TermStart and EquationText) once the table is re-read.
  std::function<void()> rebuildModel;
  // Empties whatever shows an earlier result, right before the search.
  std::function<void()> clearResults;
  // The slot of the initial value of parameter k (1..NParams), -1 for none.
  // Left empty, parameter k reads slot k - 1.
  ParameterSlotFunction parameterSlot;
  // The running count of evaluations during the search; it must be cheap.
  CountCallback onCount;
  // Shows a finished search once Params holds its result: the fitted
  // parameters, the iteration count, the RMS error, the plot of the points
  // with both curves, the closing message.
  std::function<void(const CalibrationResult&, const CalibrationTexts&)> showResult;
};

// Where the fit command stopped.
enum class FitCommandStop {
  InitialValue,    // an initial value is empty or not a number (the first in slot order)
  DataTable,       // the table fails the strict check
  TooFewPoints,    // fewer than kMinFitPoints points once the table is re-read
  NoInitialValue,  // a parameter of the rebuilt model has no initial-value field
  Refused,         // the search cannot take the model (or least squares the points)
  Fitted,          // the search ran: it converged or stopped at its limit
};

struct FitCommandOutcome {
  FitCommandStop stop = FitCommandStop::Fitted;
  // The last message said; for Fitted the search's closing message (empty
  // when it converged), which is shown with the result, not said.
  std::string message;
  std::optional<CalibrationResult> result;  // when Fitted
  std::optional<CalibrationTexts> texts;    // when Fitted, with the settings' separator
  // When Fitted: the initial values the search started from, 1..NParams as
  // it takes them, so that no front end reads its fields again.
  std::optional<ParamVector> initial;
  // When Fitted: whether the result calibrates anything (IsUsable).
  bool usable = false;
};

// The message of NoInitialValue, for a model of nParams parameters.
std::string MissingInitialValuesMessage(int nParams);

// Runs the fit command on the table in `box`. The steps, in order; every stop
// says its message through `dialogs` and ends the command:
// 1. The initial-value texts are checked in slot order (CheckInitialValues):
//    an empty one stops with kEmptyInitialValueMessage; one that is not a
//    regional number is emptied (emptyInitialValue), then stops with
//    kNonNumericInitialValueMessage.
// 2. A field of tries that reads (as a leading number) below kMinTries is set
//    to kMinTriesText (setTriesText).
// 3. The box's table must pass CheckDataTable (which may first say that two
//    pH values are equal, unless least squares allows them), else
//    kNoSignificantDataMessage.
// 4. The table is re-read (LoadTable: the box rewritten, the points plotted
//    or too few said) and must give kMinFitPoints points, else
//    kNoSignificantDataMessage again.
// 5. The model is rebuilt (rebuildModel) and earlier results are emptied
//    (clearResults).
// 6. The initial values of parameters 1..NParams are read from their slots
//    (parameterSlot), else MissingInitialValuesMessage. With selfStart and
//    the sigmoid alone they are its self-start instead; points that give
//    none stop as Refused with the reason.
// 7. RunCalibration runs the search with the settings' tolerance and
//    maximum of iterations, reporting its running count (onCount), or
//    RunLeastSquaresCalibration fits by least squares; a model either
//    refuses stops with its message.
// 8. Params takes the result, and showResult shows it, formatted with the
//    settings' decimal separator.
// A stop leaves Params and the shown result of an earlier run as they were;
// only what the steps before it did (an emptied field, the tries, the re-read
// table) stays done.
//
// The command keeps no state and touches nothing global: several may run at
// once on different threads, each with its own state, box, hooks and dialogs.
FitCommandOutcome RunFitCommand(FitState& state, DataBox& box, const FitCommandSettings& settings,
                                const FitCommandHooks& hooks, Dialogs& dialogs);

}  // namespace kalvory
