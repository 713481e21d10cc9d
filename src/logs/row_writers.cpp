// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/row_writers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/csv.h"

namespace kalvory {
namespace {

// A row's numbers and time are written into one buffer and appended at once:
// appending each piece to the string costs more than making it.
constexpr size_t kNumberChars = 32;
constexpr size_t kRowChars = 320;  // the JSON names and six numbers of the longest form

// The shortest text that reads back as the same double, as --read --json
// writes it; `absent` for a value that is absent or not finite.
char* WriteNumber(std::optional<double> value, std::string_view absent, char* out) {
  if (!value || !std::isfinite(*value)) return std::copy(absent.begin(), absent.end(), out);
  return std::to_chars(out, out + kNumberChars, *value).ptr;
}

char* WriteText(std::string_view text, char* out) {
  return std::copy(text.begin(), text.end(), out);
}

}  // namespace

void RowWriter::StartOnce() {
  if (started_) return;
  started_ = true;
  if (format_ == Format::Csv) text_ += kConvertedCsvHeader;
}

void RowWriter::Finish() {
  StartOnce();
}

void RowWriter::Row(const ConvertedRow& row) {
  StartOnce();
  const PhReading& reading = row.reading.reading;
  const bool csv = format_ == Format::Csv;
  const std::string_view absent = csv ? "" : "null";
  std::array<char, kRowChars> buffer{};
  char* out = buffer.data();
  out = WriteText(csv ? "" : "{\"line\":", out);
  out = std::to_chars(out, out + kNumberChars, row.line).ptr;
  out = WriteText(csv ? "," : ",\"time\":\"", out);
  out = WriteUtcIso8601(row.time, out);
  out = WriteText(csv ? "," : "\",\"raw\":", out);
  out = WriteNumber(row.raw, absent, out);
  out = WriteText(csv ? "," : ",\"temperature\":", out);
  out = WriteNumber(row.temperature, absent, out);
  out = WriteText(csv ? "," : ",\"ph\":", out);
  out = WriteNumber(reading.ph, absent, out);
  out = WriteText(csv ? "," : ",\"u95\":", out);
  out = WriteNumber(reading.u95, absent, out);
  out = WriteText(csv ? "," : ",\"flags\":\"", out);
  text_.append(buffer.data(), out);
  AppendFlags(row.reading, text_);
  if (csv) {
    text_ += ',';
    AppendCsvField(reading.reason, text_);  // the reader's own words, never a formula
    text_ += "\r\n";
    return;
  }
  text_ += "\",\"reason\":";
  text_ += reading.reason.empty() ? std::string("null") : nlohmann::json(reading.reason).dump();
  text_ += "}\n";
}

}  // namespace kalvory
