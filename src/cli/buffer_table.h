// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recalibration/recalibration.h"

namespace kalvory {

// The buffers of a recalibration, as a table: either a data table (lines of
// two numbers, pH and raw value, separated by blanks or tabs, under a header
// line naming the two, "pH raw", if any) or, when its first line is another
// header, a temperature table (temperature/temperature_table.h: columns named
// temperature, pH and raw) whose buffers carry their temperatures. Blank
// lines are skipped.
struct BufferTableRead {
  std::optional<std::vector<Buffer>> buffers;
  std::string error;  // a sentence naming the line, when there are none
};

BufferTableRead ParseBufferTable(std::string_view text);

// Reads the file as data tables are read (ReadDataFile), then parses it;
// either error names the file.
BufferTableRead ReadBufferTable(const std::string& path);

}  // namespace kalvory
