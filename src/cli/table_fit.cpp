#include "cli/table_fit.h"

#include "data/data_box.h"
#include "data/table_loader.h"
#include "fit/sigmoid_model.h"
#include "plot/plot.h"

namespace kalvory {

TableFit FitTableFile(const std::string& path, const FitCommandSettings& settings,
                      Dialogs& dialogs) {
  TableFit fit;
  FitState& state = fit.state;
  SetUpSigmoidModel(state);
  TextDataBox box;
  box.onPlotPoints = [&state, &dialogs] {
    if (CanPlot(state)) SetPlotExtents(state, dialogs);
  };
  if (LoadTableFile(path, state, box, dialogs)) {
    fit.outcome =
        RunFitCommand(state, box, settings,
                      {.rebuildModel = [&state] { SetUpSigmoidModel(state); },
                       .showResult = [&box](const CalibrationResult&,
                                            const CalibrationTexts&) { box.PlotPoints(); }},
                      dialogs);
  }
  fit.table = box.Text();
  return fit;
}

}  // namespace kalvory
