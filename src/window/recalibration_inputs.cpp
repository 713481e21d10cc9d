// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/recalibration_inputs.h"

#include <algorithm>
#include <utility>

#include "base/file_bytes.h"
#include "base/numbers.h"
#include "base/text.h"
#include "calibration/calibration_file.h"
#include "history/content_hash.h"

namespace kalvory {
namespace {

constexpr std::array<std::string_view, 3> kCellNames = {"the pH", "the raw value",
                                                        "the temperature"};

bool Blank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

std::string_view Trimmed(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

}  // namespace

RecalibrationBase BaseOfText(std::string name, std::string fileText) {
  RecalibrationBase base;
  base.name = std::move(name);
  base.fileText = std::move(fileText);
  base.calibration = ParseCalibrationFile(base.fileText);
  base.hash = ContentHash(base.fileText);
  return base;
}

RecalibrationBase BaseOfFile(const std::string& path, std::string name) {
  FileBytes file = ReadFileBytes(path, kMaxCalibrationFileBytes);
  if (!file.bytes) {
    throw CalibrationFileError("Cannot read the calibration file \"" + path + "\": " + file.reason +
                               ".");
  }
  try {
    RecalibrationBase base = BaseOfText(std::move(name), std::move(*file.bytes));
    base.path = path;
    return base;
  } catch (const CalibrationFileError& error) {
    throw CalibrationFileError("\"" + path + "\": " + error.what());
  }
}

BufferRowsRead ReadBufferRows(const std::vector<BufferCells>& rows, bool withTemperature) {
  const size_t cells = withTemperature ? 3 : 2;
  std::vector<Buffer> buffers;
  for (size_t row = 0; row < rows.size(); ++row) {
    const BufferCells& cell = rows[row];
    if (std::all_of(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(cells),
                    [](const std::string& text) { return Blank(text); })) {
      continue;
    }
    std::array<double, 3> values{};
    for (size_t k = 0; k < cells; ++k) {
      const std::string where = "Row " + std::to_string(row + 1) + ": ";
      if (Blank(cell[k])) {
        return {std::nullopt, where + std::string(kCellNames[k]) + " is missing."};
      }
      const std::optional<double> value = ParseDecimal(Trimmed(cell[k]));
      if (!value) {
        return {std::nullopt, where + std::string(kCellNames[k]) + " " +
                                  Quoted(Excerpt(Trimmed(cell[k])), '\'') + " is not a number."};
      }
      values[k] = *value;
    }
    buffers.push_back(
        {values[0], values[1], withTemperature ? std::optional(values[2]) : std::nullopt});
  }
  return {std::move(buffers), {}};
}

std::vector<std::vector<std::string>> PastedRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    bool number = false;
    size_t from = 0;
    while (from < line.size()) {
      const size_t start = line.find_first_not_of(" \t", from);
      if (start == std::string_view::npos) break;
      size_t stop = line.find_first_of(" \t", start);
      if (stop == std::string_view::npos) stop = line.size();
      fields.emplace_back(line.substr(start, stop - start));
      number = number || ParseDecimal(fields.back()).has_value();
      from = stop;
    }
    if (number) rows.push_back(std::move(fields));
  }
  return rows;
}

}  // namespace kalvory
