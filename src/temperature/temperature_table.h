// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "buffers/buffer_catalogue.h"

namespace kalvory {

// A calibration table measured at several temperatures: a header line naming
// its columns, in any order (temperature in °C, pH, raw value; further
// columns are ignored), then one point a line. Fields are separated by commas,
// tabs or blanks, as the header line shows: a header with a comma is
// comma-separated, else one with a tab is tab-separated, else blanks separate
// (and a name cannot hold a blank). Blank lines are skipped; a field may be
// in double quotes, as spreadsheets write them.

//
// A table may name each point's buffer in place of its pH: a `buffer` column
// (a name of buffers/buffer_catalogue.h, such as phosphate, tris or
// tris-d98) instead of `pH`, and a `salinity` column for buffers in seawater
// (its cell may be empty for the others). Each point's pH is then the
// buffer's at the point's temperature (and salinity); a buffer unknown or
// outside its range is refused with its line and column.

struct TemperaturePoint {
  double temperature = 0.0;  // °C
  double ph = 0.0;
  double raw = 0.0;
  int line = 0;  // the line of the text, from 1
  std::optional<NamedBuffer> buffer;  // when the table names the point's buffer
};

// The header names of the three columns, given outright for headers whose
// names are not recognised. A name matches a header name equal to it, case
// not counting.
struct TemperatureColumnNames {
  std::string temperature;
  std::string ph;
  std::string raw;
};

struct TemperatureTableOptions {
  std::optional<TemperatureColumnNames> columns;  // none: the names are recognised
  // Every point's temperature (°C) when the header names no temperature
  // column, as for a table measured at one temperature whose buffers are
  // named; a temperature column, when there is one, is read instead. Only
  // with recognised names.
  std::optional<double> temperature;
};

struct TemperatureTable {
  std::vector<std::string> header;       // every name of the header line
  // The positions (from 0) of temperature, pH and raw; the temperature's is
  // size_t(-1) when the table has none and was read at the options' temperature.
  std::array<size_t, 3> columns{};
  // A table that names its buffers: columns[1] is the buffer column, and the
  // salinity column, if any, is here.
  bool namesBuffers = false;
  std::optional<size_t> salinityColumn;
  std::vector<TemperaturePoint> points;  // in the order of the text
};

// A table or the reason there is none, one sentence naming the culprit: a
// line and column ("line 7, column 3: 'abc' is not a number"), or the header's
// names when a column cannot be found. Exactly one of the two is set.
struct TemperatureTableRead {
  std::optional<TemperatureTable> table;
  std::string error;
};

// Reads the table from its text (UTF-8). Every point has finite numbers;
// a table has at least one point.
TemperatureTableRead ParseTemperatureTable(std::string_view text,
                                           const TemperatureTableOptions& options = {});

// Reads a table file of at most kMaxDataFileBytes (1 MiB): UTF-8, with or
// without a byte-order mark, or else 8-bit text (Windows-1252, as data tables
// are read). An error starts with the file's name in quotes.
TemperatureTableRead ReadTemperatureTableFile(const std::string& path,
                                              const TemperatureTableOptions& options = {});

// The text of a table file as ReadTemperatureTableFile parses it (UTF-8,
// without a byte-order mark), for a front end that shows it before parsing;
// or why it cannot be read, a sentence starting with the file's name.
struct TemperatureTableText {
  std::optional<std::string> text;
  std::string error;
};
TemperatureTableText ReadTemperatureTableText(const std::string& path);

}  // namespace kalvory
