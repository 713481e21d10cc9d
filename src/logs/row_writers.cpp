// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/row_writers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace kalvory {
namespace {

void AppendCount(std::uint64_t value, std::string& out) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

// The shortest text that reads back as the same double, as --read --json
// writes it; nothing for a value that is absent or not finite.
void AppendNumber(std::optional<double> value, std::string_view absent, std::string& out) {
  if (!value || !std::isfinite(*value)) {
    out += absent;
    return;
  }
  std::array<char, 32> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), *value);
  out.append(digits.data(), result.ptr);
}

// A CSV field, quoted when it holds a comma, a quote or a line break.
void AppendCsvField(std::string_view text, std::string& out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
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
  if (format_ == Format::Csv) {
    AppendCount(row.line, text_);
    text_ += ',';
    AppendUtcIso8601(row.time, text_);
    text_ += ',';
    AppendNumber(row.raw, "", text_);
    text_ += ',';
    AppendNumber(row.temperature, "", text_);
    text_ += ',';
    AppendNumber(reading.ph, "", text_);
    text_ += ',';
    AppendNumber(reading.u95, "", text_);
    text_ += ',';
    AppendFlags(row.reading, text_);
    text_ += ',';
    AppendCsvField(reading.reason, text_);
    text_ += "\r\n";
    return;
  }
  text_ += "{\"line\":";
  AppendCount(row.line, text_);
  text_ += ",\"time\":\"";
  AppendUtcIso8601(row.time, text_);
  text_ += "\",\"raw\":";
  AppendNumber(row.raw, "null", text_);
  text_ += ",\"temperature\":";
  AppendNumber(row.temperature, "null", text_);
  text_ += ",\"ph\":";
  AppendNumber(reading.ph, "null", text_);
  text_ += ",\"u95\":";
  AppendNumber(reading.u95, "null", text_);
  text_ += ",\"flags\":\"";
  AppendFlags(row.reading, text_);
  text_ += "\",\"reason\":";
  text_ += reading.reason.empty() ? std::string("null") : nlohmann::json(reading.reason).dump();
  text_ += "}\n";
}

}  // namespace kalvory
