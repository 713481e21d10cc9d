// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logs/converted_row.h"
#include "logs/log_columns.h"
#include "logs/log_settings.h"

namespace kalvory {

// How much of a log's start the preview reads: enough for the instrument's
// lines, the header and a screenful of rows of any logger, and quick to
// convert whenever a setting changes.
inline constexpr size_t kLogHeadBytes = 64 * 1024;

// The start of a log as it would be converted, for a front end to show
// before the whole log is.
struct LogPreview {
  struct Line {
    std::uint64_t number = 0;
    std::vector<std::string> fields;
  };
  // The first lines of the log split into fields, the lines to be skipped
  // among them.
  std::vector<Line> lines;
  // The header's names (the line after those skipped), or the first row's
  // fields numbered from 1 without a header; empty when there is no such
  // line.
  std::vector<std::string> columnNames;
  // The columns the settings choose, or why they cannot be found; none when
  // the head has no header or first row.
  std::optional<ColumnsFound> columns;
  // The first rows converted, and what stopped the conversion of the head.
  std::vector<ConvertedRow> rows;
  std::optional<std::string> refusal;
};

// Converts `head`, the start of a log (the whole log when `whole`), as
// ConvertLog would with the same settings and reader: `maxLines` lines of it
// split, and the first `maxRows` rows converted. A head cut within a line
// ends before that line. A refusal the whole log would give only at its end
// (an empty log, no header after the lines skipped) is given only when the
// head is the whole log.
LogPreview PreviewLog(std::string_view head, bool whole, const LogSettings& settings,
                      const RowReader& reader, size_t maxLines, size_t maxRows);

// A converted row as the window's tables show it: the log's line, the time
// in ISO 8601 UTC, the raw value and temperature in their shortest form, and
// the pH, "±U95" and flags as the Read pH window writes a reading
// (FormatReading), with the row's "temperature-extrapolated" among the flags.
struct ConvertedRowTexts {
  std::string line;
  std::string time;
  std::string raw;
  std::string temperature;
  std::string ph;
  std::string u95;
  std::string flags;
};
ConvertedRowTexts RowTexts(const ConvertedRow& row);

// The choice of a column that FindColumns takes as column `index` (0-based)
// of `header`: its name when that names it alone, else its number (which
// names it unless another column is called by that number).
std::string ColumnChoice(const std::vector<std::string>& header, size_t index);

// Settings that fit the start of a log, for a front end to start from: the
// delimiter (comma, semicolon or tab) and the number of instrument lines
// before it that make the first header whose columns FindColumns finds by
// name; decimal commas when the delimiter is a semicolon and the raw cells
// have commas; the first of a few common loggers' time formats (ISO 8601
// first) that reads every time cell of the first rows; and the UTC offset
// that a time column's name gives ("Date Time, GMT-05:00", "Time (UTC+1)").
// What cannot be told is left as LogSettings has it.
LogSettings SuggestLogSettings(std::string_view head);

// Time formats of common loggers and spreadsheets, in the order the
// suggestion tries them: ISO 8601 (the empty pattern) first, then the month
// before the day, as the loggers that write two-digit years do.
std::span<const std::string_view> CommonTimeFormats();

// A conversion's message in the words of the Convert Log window: the
// command line's options named as the window's controls.
std::string InWindowWords(std::string message);

}  // namespace kalvory
