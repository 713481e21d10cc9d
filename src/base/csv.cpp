// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/csv.h"

namespace kalvory {

std::string TextCell(std::string_view text) {
  // Only the first character decides; an empty text gets no apostrophe.
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos) {
    return "'" + std::string(text);
  }
  return std::string(text);
}

void AppendCsvField(std::string_view text, std::string& csv) {
  // Only when one of these four characters occurs is the whole field quoted, each double quote
  // doubled: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    csv += text;
    return;
  }
  csv += '"';
  for (const char c : text) {
    if (c == '"') csv += '"';
    csv += c;
  }
  csv += '"';
}

std::string CsvField(std::string_view text) {
  std::string field;
  AppendCsvField(text, field);
  return field;
}

void AppendCsvRecord(std::span<const CsvCell> cells, std::string& csv) {
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) csv += ',';
    // TextCell runs before quoting, so a typed =a,b is written as "'=a,b", the apostrophe inside
    // the quotes.
    AppendCsvField(cells[k].typed ? TextCell(cells[k].text) : std::string(cells[k].text), csv);
  }
  csv += "\r\n";
}

}  // namespace kalvory
