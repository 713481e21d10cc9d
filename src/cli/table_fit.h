// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "fit/fit_command.h"
#include "fit/model_builder.h"

namespace kalvory {

// One table file calibrated without a window.
struct TableFit {
  // The points, the model, Params and the plot's extents as the run left them.
  FitState state;
  // The table as the window's data box would hold it after the run.
  std::string table;
  // None when the file could not be read (said through the dialogs).
  std::optional<FitCommandOutcome> outcome;
};

// Calibrates the table of a file as the window does after File > Open and a
// click on "Least Square Fit": the file is loaded (LoadTableFile), then the
// fit command runs on it (RunFitCommand) with the model of the given terms
// (the window's is {SigmoidTerm()}); parameter k reads initial value k - 1.
// Every message goes through `dialogs`; plotting only finds the plot's
// extents, which is where the window says that the data have none.
//
// It keeps nothing between calls and touches nothing global, so several may
// run at once on different threads, each with its own dialogs.
TableFit FitTableFile(const std::string& path, std::span<const TermChoice> model,
                      const FitCommandSettings& settings, Dialogs& dialogs);

}  // namespace kalvory
