// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "base/testing/scripted_dialogs.h"
#include "data/data_box.h"

namespace kalvory::testing {

// A data box for tests with its dialogs: one list records, in order, when the
// box plots its points, when it clears the plot and every message said.
struct RecordingBox {
  static constexpr char kPlot[] = "<plot points>";
  static constexpr char kClear[] = "<clear plot>";

  RecordingBox() {
    box.onPlotPoints = [this] { events.emplace_back(kPlot); };
    box.onClearPlot = [this] { events.emplace_back(kClear); };
    dialogs.onMessage = [this] { events.push_back(dialogs.messages.back()); };
  }
  RecordingBox(const RecordingBox&) = delete;
  RecordingBox& operator=(const RecordingBox&) = delete;

  TextDataBox box;
  ScriptedDialogs dialogs;
  std::vector<std::string> events;
};

}  // namespace kalvory::testing
