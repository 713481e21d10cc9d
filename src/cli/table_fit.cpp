// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/table_fit.h"

#include "data/data_box.h"
#include "data/table_loader.h"
#include "plot/plot.h"

namespace kalvory {

// The model is set up before loading and handed to the fit command as its rebuild step; the box
// and its plotting hook live only for this call, so nothing outlives it but the returned copy.
TableFit FitTableFile(const std::string& path, std::span<const TermChoice> model,
                      const FitCommandSettings& settings, Dialogs& dialogs) {
  TableFit fit;
  FitState& state = fit.state;
  SetUpModel(state, model);
  TextDataBox box;
  // Plotting only computes extents, and only when CanPlot allows it, so a table with no plottable
  // data leaves them unset.
  box.onPlotPoints = [&state, &dialogs] {
    if (CanPlot(state)) SetPlotExtents(state, dialogs);
  };
  // On a failed load no fit runs and outcome stays empty.
  if (LoadTableFile(path, state, box, dialogs)) {
    fit.outcome =
        RunFitCommand(state, box, settings,
                      {.rebuildModel = [&state, model] { SetUpModel(state, model); },
                       .showResult = [&box](const CalibrationResult&,
                                            const CalibrationTexts&) { box.PlotPoints(); }},
                      dialogs);
  }
  // Read even after a failed load, which then gives whatever the box holds, an empty string in the
  // missing-file test.
  fit.table = box.Text();
  return fit;
}

}  // namespace kalvory
