// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/row_writers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "logs/testing/sample_calibration.h"

namespace kalvory {
namespace {

ConvertedRow RowOf(double raw, std::optional<double> temperature) {
  const PhReader reader(testing::SampleCalibration());
  ConvertedRow row;
  row.line = 1042;
  // The 250 ms checks that the writer drops trailing zeros of the fraction: the expected text
  // reads "20:00:00.25Z", not ".250Z".
  row.time = StampTime{date::sys_days{date::year{2026} / 3 / 14}} + std::chrono::hours{20} +
             std::chrono::milliseconds{250};
  row.raw = raw;
  row.temperature = temperature;
  row.reading = {reader.Read(raw)};
  return row;
}

// Numbers in their shortest exact form, the flags joined, a reason with a
// comma quoted.
TEST(RowWriter, WritesCsv) {
  RowWriter writer(RowWriter::Format::Csv);
  writer.Row(RowOf(3.1187, 21.5));
  writer.Row(RowOf(3.3, std::nullopt));
  // The expected ph and u95 come from the same reading, formatted with std::to_chars as
  // WriteNumber does, so the test holds the writer to the shortest round-trip text without fixing
  // any digits.
  const PhReading first = RowOf(3.1187, 21.5).reading.reading;
  // This guards the premise of the first expected line: a raw 3.1187, near the curve's upper limit
  // 3.13, must read as extrapolated and not usable, giving the flags
  // "extrapolated;outside-usable-range" and an empty reason.
  ASSERT_TRUE(first.ph && first.u95 && first.extrapolated && !first.usable);
  char ph[32];
  char u95[32];
  *std::to_chars(ph, ph + 32, *first.ph).ptr = '\0';
  *std::to_chars(u95, u95 + 32, *first.u95).ptr = '\0';
  // Raw 3.3 lies beyond 3.13, so ph, u95 and flags come out as empty cells. The missing
  // temperature is an empty cell too, and only the reason is filled, inside quotes.
  EXPECT_EQ(writer.Text(), std::string(kConvertedCsvHeader) +
                               "1042,2026-03-14T20:00:00.25Z,3.1187,21.5," + ph + "," + u95 +
                               ",extrapolated;outside-usable-range,\r\n"
                               "1042,2026-03-14T20:00:00.25Z,3.3,,,,,\"" +
                               std::string(kReasonOutsideLimits) + "\"\r\n");
}

// JSON lines read back as the same values, null where absent.
TEST(RowWriter, WritesJsonLinesThatReadBack) {
  RowWriter writer(RowWriter::Format::JsonLines);
  // 1.7234 reads inside the usable range, so this row has no flags and a null reason.
  const ConvertedRow read = RowOf(1.7234, 21.52);
  writer.Row(read);
  writer.Row(RowOf(3.3, std::nullopt));
  writer.Finish();
  const std::string text = writer.Text();
  // The first row ends at the first newline. The second parse takes everything after it, including
  // the final newline, which the JSON parser accepts as trailing whitespace.
  const size_t end = text.find('\n');
  const auto first = nlohmann::json::parse(text.substr(0, end));
  const auto second = nlohmann::json::parse(text.substr(end + 1));
  EXPECT_EQ(first.dump(), nlohmann::json::parse(text.substr(0, end)).dump());
  EXPECT_EQ(first["line"], 1042);
  EXPECT_EQ(first["time"], "2026-03-14T20:00:00.25Z");
  // Exact double equality holds because the writer prints the shortest text that parses back to
  // the same double.
  EXPECT_EQ(first["raw"].get<double>(), 1.7234);
  EXPECT_EQ(first["temperature"].get<double>(), 21.52);
  EXPECT_EQ(first["ph"].get<double>(), *read.reading.reading.ph);
  EXPECT_EQ(first["u95"].get<double>(), *read.reading.reading.u95);
  EXPECT_EQ(first["flags"], "");
  EXPECT_TRUE(first["reason"].is_null());
  EXPECT_TRUE(second["temperature"].is_null() && second["ph"].is_null() && second["u95"].is_null());
  EXPECT_EQ(second["reason"], std::string(kReasonOutsideLimits));
  // Finish after rows adds nothing in JSON lines, so the text still ends with the second row's
  // newline.
  EXPECT_EQ(text.back(), '\n');
}

// Finish runs StartOnce even when no row came: CSV gets its header line alone, while JSON lines
// has no header and stays empty.
TEST(RowWriter, WritesTheCsvHeaderAloneWithoutRows) {
  RowWriter csv(RowWriter::Format::Csv);
  csv.Finish();
  EXPECT_EQ(csv.Text(), kConvertedCsvHeader);
  RowWriter json(RowWriter::Format::JsonLines);
  json.Finish();
  EXPECT_EQ(json.Text(), "");
}

}  // namespace
}  // namespace kalvory
