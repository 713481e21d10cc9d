// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recalibration/recalibration.h"

namespace kalvory {

// The buffers of a recalibration as each front end takes them: a table file
// (the command line), or the rows of a table typed or pasted (the window).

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

// A buffer as typed in a table's row: pH, raw value and temperature.
using BufferCells = std::array<std::string, 3>;

struct BufferRowsRead {
  std::optional<std::vector<Buffer>> buffers;
  std::string error;  // a sentence naming the row and the cell, when there are none
};

// The buffers of the table's rows. A row whose cells are all blank is
// skipped; any other row needs a number (ParseDecimal, as in a buffers'
// table file) in pH and raw, and, with `withTemperature`, in temperature.
// Without it the temperature cells are not read.
BufferRowsRead ReadBufferRows(const std::vector<BufferCells>& rows, bool withTemperature);

// Text pasted into the table, as a spreadsheet copies it: one row per line,
// its cells separated by tabs or runs of blanks. Blank lines are dropped, and
// so is a line without any number, the header of a copied table.
std::vector<std::vector<std::string>> PastedRows(std::string_view text);

}  // namespace kalvory
