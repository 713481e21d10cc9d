// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/buffer_table.h"

#include <algorithm>
#include <utility>

#include "base/numbers.h"
#include "base/text.h"
#include "data/data_file.h"
#include "temperature/column_names.h"
#include "temperature/temperature_table.h"

namespace kalvory {
namespace {

// These are indexed by a cell's position in BufferCells (0 pH, 1 raw value, 2 temperature) and
// used only to name a cell in row errors.
constexpr std::array<std::string_view, 3> kCellNames = {"the pH", "the raw value",
                                                        "the temperature"};

// The fields of a line, separated by runs of blanks and tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  // The views point into `line`, so they stay valid only while the text they came from lives. A
  // line of blanks only gives no fields; "  4.01   0.2873" gives {"4.01", "0.2873"}.
  std::vector<std::string_view> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

// A line ends at \r, at \n, or at \r\n taken as one break. Because the loop runs while at <= size,
// empty text gives one empty line and a text ending in a line end gives a trailing empty line.
// Both are harmless because empty lines have no fields.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    at = end + 1;
  }
  return lines;
}

// Whether a header line names the two columns of a data table, pH and raw
// value, and in which order: none for any other line.
std::optional<bool> RawColumnFirst(const std::vector<std::string_view>& names) {
  // Exactly two names are needed. false means pH then raw, true means raw then pH.
  if (names.size() != 2) return std::nullopt;
  const std::optional<TemperatureColumn> first = MatchColumnName(names[0]);
  const std::optional<TemperatureColumn> second = MatchColumnName(names[1]);
  if (first == TemperatureColumn::Ph && second == TemperatureColumn::Raw) return false;
  if (first == TemperatureColumn::Raw && second == TemperatureColumn::Ph) return true;
  return std::nullopt;
}

}  // namespace

BufferTableRead ParseBufferTable(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::vector<Buffer> buffers;
  // Left unset when no such header precedes the data, and the columns are then read as pH first.
  std::optional<bool> rawFirst;  // set by a header naming pH and raw value
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string_view> fields = Fields(lines[i]);
    if (fields.empty()) continue;
    // A header is only looked for before the first buffer, when no pH/raw header was seen and the
    // first field is not a number. A recognised pH/raw header is consumed here; any other such
    // line falls through.
    if (buffers.empty() && !rawFirst && !ParseDecimal(fields[0])) {
      rawFirst = RawColumnFirst(fields);
      if (rawFirst) continue;
    }
    // After a raw-first header the two fields are swapped so fields[0] is always the pH. A line of
    // any other field count is not swapped and fails the count check below.
    if (rawFirst == true && fields.size() == 2) std::swap(fields[0], fields[1]);
    const std::optional<double> ph = ParseDecimal(fields[0]);
    // A first line that is no number and no pH/raw header sends the whole text to the
    // temperature-table reader instead. Once a pH/raw header was seen this branch is closed, so a
    // second header fails as "not a number" below.
    if (buffers.empty() && !rawFirst && !ph) {
      // A header: the table names its columns, as a temperature table does.
      TemperatureTableRead table = ParseTemperatureTable(text);
      if (!table.table) return {std::nullopt, table.error};
      for (const TemperaturePoint& point : table.table->points) {
        buffers.push_back({point.ph, point.raw, point.temperature, point.buffer});
      }
      return {std::move(buffers), {}};
    }
    // Line numbers count from 1 and include blank lines, because i indexes every line Lines
    // returned.
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (fields.size() != 2) {
      return {std::nullopt, where + "a buffer is two numbers, its pH and its raw value; the line " +
                                "has " + std::to_string(fields.size()) + " fields"};
    }
    const std::optional<double> raw = ParseDecimal(fields[1]);
    if (!ph || !raw) {
      // Names the pH field when it fails, otherwise the raw one. After a swap fields[0] is still
      // the pH, so "7.00 1,41" reports '1,41'.
      return {std::nullopt, where + Quoted(Excerpt(fields[ph ? 1 : 0]), '\'') + " is not a number"};
    }
    buffers.push_back({*ph, *raw, std::nullopt});
  }
  // Empty or all-blank text gives an empty buffer list, not an error.
  return {std::move(buffers), {}};
}

BufferTableRead ReadBufferTable(const std::string& path) {
  const DataFileText file = ReadDataFile(path);
  if (!file.text) return {std::nullopt, file.error};
  BufferTableRead read = ParseBufferTable(*file.text);
  // Only a parse error gets the path prefixed; ReadDataFile's own error is passed through
  // unchanged.
  if (!read.buffers) read.error = "the buffers' table " + path + ": " + read.error;
  return read;
}

// Only the first `cells` cells are checked for blankness. Without temperature, a row holding text
// only in its temperature cell counts as blank and is skipped.
BufferRowsRead ReadBufferRows(const std::vector<BufferCells>& rows, bool withTemperature) {
  const size_t cells = withTemperature ? 3 : 2;
  std::vector<Buffer> buffers;
  for (size_t row = 0; row < rows.size(); ++row) {
    const BufferCells& cell = rows[row];
    if (std::all_of(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(cells),
                    [](const std::string& text) { return TrimBlanks(text).empty(); })) {
      continue;
    }
    // Without temperature, values[2] stays 0 and is never used.
    std::array<double, 3> values{};
    for (size_t k = 0; k < cells; ++k) {
      // Row numbers count from 1 and include skipped blank rows.
      const std::string where = "Row " + std::to_string(row + 1) + ": ";
      const std::string_view typed = TrimBlanks(cell[k]);
      // Cells are checked in order pH, raw, temperature, and the first missing or non-numeric one
      // is reported.
      if (typed.empty()) {
        return {std::nullopt, where + std::string(kCellNames[k]) + " is missing."};
      }
      const std::optional<double> value = ParseDecimal(typed);
      if (!value) {
        return {std::nullopt, where + std::string(kCellNames[k]) + " " +
                                  Quoted(Excerpt(typed), '\'') + " is not a number."};
      }
      values[k] = *value;
    }
    buffers.push_back(
        {values[0], values[1], withTemperature ? std::optional(values[2]) : std::nullopt});
  }
  return {std::move(buffers), {}};
}

// A line is kept when any field parses as a number, whatever its field count. Blank lines (no
// fields) and all-text headers are dropped. Cells are copied to strings because the views point
// into `text`.
std::vector<std::vector<std::string>> PastedRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string_view line : Lines(text)) {
    const std::vector<std::string_view> fields = Fields(line);
    if (std::none_of(fields.begin(), fields.end(),
                     [](std::string_view field) { return ParseDecimal(field).has_value(); })) {
      continue;
    }
    rows.emplace_back(fields.begin(), fields.end());
  }
  return rows;
}

}  // namespace kalvory
