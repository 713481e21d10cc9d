// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "data/data_box.h"

namespace kalvory {

// The data loader once it has its text, whatever the source (a file, the
// clipboard, the box itself): parses the text into the fit state's points
// (ParseDataTable), writes the kept lines back into the box, then plots the
// points when there are at least kMinFitPoints and otherwise says
// kNoSignificantDataMessage, leaving the plot as it is.
void LoadTable(std::string_view text, FitState& state, DataBox& box, Dialogs& dialogs);

// File > Open once the file is chosen: reads the file (ReadDataFile) and
// loads its text. A file that cannot be read is said with the reader's
// message, which names the file and the reason, and changes nothing; the
// result is then false.
bool LoadTableFile(const std::string& path, FitState& state, DataBox& box, Dialogs& dialogs);

}  // namespace kalvory
