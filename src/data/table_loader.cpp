// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/table_loader.h"

#include "data/data_file.h"
#include "data/parser.h"

namespace kalvory {

void LoadTable(std::string_view text, FitState& state, DataBox& box, Dialogs& dialogs) {
  // The box gets the rewritten text in every case, even when there are too few points; only after
  // that is NData compared with kMinFitPoints.
  box.SetText(ParseDataTable(text, state));
  if (state.NData >= kMinFitPoints) {
    box.PlotPoints();
  } else {
    // With too few points the plot is left as it was.
    dialogs.ShowMessage(kNoSignificantDataMessage);
  }
}

bool LoadTableFile(const std::string& path, FitState& state, DataBox& box, Dialogs& dialogs) {
  const DataFileText file = ReadDataFile(path);
  if (!file.text) {
    dialogs.ShowMessage(file.error);
    return false;
  }
  LoadTable(*file.text, state, box, dialogs);
  return true;
}

}  // namespace kalvory
