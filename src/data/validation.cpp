// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/validation.h"

#include <vector>

#include "base/text.h"
#include "data/check.h"
#include "data/table_format.h"
#include "data/table_loader.h"

namespace kalvory {

std::string NormaliseTypedTable(std::string_view text) {
  std::string result;
  for (const std::string_view line : SplitLines(TrimSpaces(text))) {
    if (line.empty()) continue;
    result += line;
    result += "\r\n";
  }
  return result;
}

void ValidateDataBox(DataBox& box, std::string& lastValidData, FitState& state, Dialogs& dialogs) {
  std::string text = box.Text();

  // 1. A text too short to be a table is erased, and no table counts as
  //    accepted any more.
  if (CharacterCount(text) < kMinTypedCharacters) {
    lastValidData.clear();
    text.clear();
    box.SetText(text);
  }

  // 2. An empty box needs nothing more.
  if (text.empty()) return;

  // 3. Empty lines are dropped and every line ends in CR LF.
  text = NormaliseTypedTable(text);
  box.SetText(text);

  // 4. A changed table that passes the strict check is loaded on a cleared
  //    plot and becomes the accepted table, as the loader rewrote it. One
  //    that fails is refused, and the accepted table comes back.
  if (!text.empty() && text != lastValidData) {
    if (CheckDataTable(text, dialogs)) {
      box.ClearPlot();
      LoadTable(text, state, box, dialogs);
      text = box.Text();
      lastValidData = text;
    } else {
      dialogs.ShowMessage(kInvalidTableMessage);
      text = lastValidData;
      box.SetText(text);
    }
  }

  if (text.empty()) {
    // 5. Nothing left: no table is accepted and the plot is cleared.
    lastValidData.clear();
    box.ClearPlot();
  } else if (text == lastValidData) {
    // 6. The accepted table is checked again; should it fail now, the box,
    //    the accepted table and the plot are all cleared.
    if (CheckDataTable(text, dialogs)) {
      lastValidData = text;
    } else {
      box.ClearPlot();
      dialogs.ShowMessage(kInvalidTableMessage);
      lastValidData.clear();
      box.SetText("");
    }
  }

  // 7. No source flag of the loader is left to clear: the table was handed to
  //    it as an argument.
}

}  // namespace kalvory
