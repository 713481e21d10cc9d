// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_preview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "calibration/reading_text.h"
#include "logs/log_converter.h"
#include "logs/testing/sample_calibration.h"

namespace kalvory {
namespace {

using std::chrono::minutes;
using testing::CaseName;
using testing::PrintTo;
using testing::SampleCalibration;

// The sample calibration's reader, set to ignore the row's temperature.
RowReader SampleReader() {
  return ReadIgnoringTemperature(PhReader(SampleCalibration()));
}

// A logger's file in the style the loggers write: two instrument lines, a
// quoted header with the offset in the time column's name, US stamps, an
// event row every 25 rows, `rows` rows five minutes apart.
std::string LoggerFile(int rows) {
  std::string text =
      "Plot Title: Deployment 7\n"
      "Serial Number: 20391, Firmware 2.4\n"
      "\"#\",\"Date Time, GMT-05:00\",\"Raw Signal\",\"Temp, \xC2\xB0"
      "C\",\"Host Connected\"\n";
  for (int k = 0; k < rows; ++k) {
    // Minutes since midnight start at 15:20 (920) and go up by 5; at k = 104 the count reaches
    // 1440, so the day turns to the 15th and the time to 00:00.
    const int minute = 15 * 60 + 20 + 5 * k;
    char line[96];
    // Row k = 1 gives raw 0.9 + 0.021 = 0.921 and temperature 21.5 - 0.07 = 21.43, which the
    // RowTexts test expects; the final empty field is the Host Connected cell.
    std::snprintf(line, sizeof line, "%d,03/%02d/26 %02d:%02d,%.4f,%.2f,\n", k + 1,
                  14 + minute / (24 * 60), minute / 60 % 24, minute % 60, 0.9 + (k % 97) * 0.021,
                  21.5 - (k % 13) * 0.07);
    text += line;
    // Event rows follow rows k = 3, 28, 53 and so on; each has a raw cell, a temperature cell and
    // the time 03/14/26 15:25, whatever the row before.
    if (k % 25 == 3) {
      text += std::to_string(k + 1) + ",03/14/26 15:25,,,Logged\n";
    }
  }
  return text;
}

LogSettings LoggerSettings() {
  // These fit LoggerFile: two instrument lines, two-digit-year US stamps, and GMT-05:00 as -300
  // minutes.
  return {
      .skipLines = 2, .timeFormat = "%m/%d/%y %H:%M", .placement = {.utcOffset = minutes{-5 * 60}}};
}

class Rows : public RowSink {
 public:
  void Row(const ConvertedRow& row) override { rows.push_back(row); }
  std::vector<ConvertedRow> rows;
};

// The whole log converted, the oracle of what the preview shows.
std::vector<ConvertedRow> ConvertWhole(const std::string& log, const LogSettings& settings) {
  Rows rows;
  LogConverter converter(settings, SampleReader(), rows);
  converter.Feed(log);
  converter.Finish();
  return rows.rows;
}

void ExpectSameRows(const std::vector<ConvertedRow>& shown,
                    const std::vector<ConvertedRow>& expected) {
  // The preview's rows must be a prefix of the whole conversion's; flags are not compared.
  ASSERT_LE(shown.size(), expected.size());
  for (size_t k = 0; k < shown.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(shown[k].line, expected[k].line);
    EXPECT_EQ(shown[k].time, expected[k].time);
    EXPECT_EQ(shown[k].raw, expected[k].raw);
    EXPECT_EQ(shown[k].temperature, expected[k].temperature);
    EXPECT_EQ(shown[k].reading.reading.ph, expected[k].reading.reading.ph);
    EXPECT_EQ(shown[k].reading.reading.u95, expected[k].reading.reading.u95);
  }
}

// The preview of the head shows the log's first lines as fields, the
// header's names, the columns found, and the first rows as the whole log's
// conversion gives them.
TEST(PreviewLog, ShowsTheStartAsTheConversionReadsIt) {
  const std::string log = LoggerFile(5000);
  // 5000 rows run past kLogHeadBytes, so the head is cut within the log and previewed as not
  // whole.
  ASSERT_GT(log.size(), kLogHeadBytes);
  const std::string_view head = std::string_view(log).substr(0, kLogHeadBytes);
  const LogPreview preview = PreviewLog(head, false, LoggerSettings(), SampleReader(), 20, 12);
  EXPECT_FALSE(preview.refusal) << *preview.refusal;

  ASSERT_EQ(preview.lines.size(), 20u);
  EXPECT_EQ(preview.lines[0].fields, std::vector<std::string>{"Plot Title: Deployment 7"});
  // The serial line's unquoted comma splits it, leaving a leading space on the second field.
  EXPECT_EQ(preview.lines[1].fields,
            (std::vector<std::string>{"Serial Number: 20391", " Firmware 2.4"}));
  // Line numbers are 1-based: the fourth line is the first data row, after two instrument lines
  // and the header.
  EXPECT_EQ(preview.lines[3].number, 4u);
  EXPECT_EQ(preview.lines[3].fields,
            (std::vector<std::string>{"1", "03/14/26 15:20", "0.9000", "21.50", ""}));
  EXPECT_EQ(preview.columnNames,
            (std::vector<std::string>{"#", "Date Time, GMT-05:00", "Raw Signal",
                                      "Temp, \xC2\xB0"
                                      "C",
                                      "Host Connected"}));
  ASSERT_TRUE(preview.columns && preview.columns->columns) << preview.columns->error;
  // Column indexes are 0-based: the "#" column is 0.
  EXPECT_EQ(preview.columns->columns->time, 1u);
  EXPECT_EQ(preview.columns->columns->raw, 2u);
  EXPECT_EQ(preview.columns->columns->temperature, 3u);

  ASSERT_EQ(preview.rows.size(), 12u);
  ExpectSameRows(preview.rows, ConvertWhole(log, LoggerSettings()));
}

struct FollowCase {
  std::string name;
  LogSettings settings;
  std::optional<std::string> refusal;
  // The expected 0-based temperature column, for cases that are not refused.
  std::optional<size_t> temperatureColumn;
};

class PreviewFollowsTest : public ::testing::TestWithParam<FollowCase> {};

// Each change of the settings shows at once in the preview's rows, as the
// whole conversion would give them, or as its refusal.
TEST_P(PreviewFollowsTest, ConvertsTheHeadWithTheSettings) {
  const FollowCase& c = GetParam();
  const std::string log = LoggerFile(300);
  // The whole 300-row log is passed with whole true, so Finish runs as in ConvertWhole.
  const LogPreview preview = PreviewLog(log, true, c.settings, SampleReader(), 20, 20);
  EXPECT_EQ(preview.refusal, c.refusal);
  if (c.refusal) return;
  ASSERT_TRUE(preview.columns && preview.columns->columns) << preview.columns->error;
  EXPECT_EQ(preview.columns->columns->temperature, c.temperatureColumn);
  ASSERT_EQ(preview.rows.size(), 20u);
  ExpectSameRows(preview.rows, ConvertWhole(log, c.settings));
}

// Takes the settings by value, changes the copy and returns it.
LogSettings With(LogSettings settings, void (*change)(LogSettings&)) {
  change(settings);
  return settings;
}

// "5" names column 5, the 1-based Host Connected column, found as index 4. Skipping one line makes
// the serial line the header, which has no time column. An empty time format means ISO 8601, which
// US stamps fail. An empty placement leaves stamps without an offset.
INSTANTIATE_TEST_SUITE_P(
    Changes, PreviewFollowsTest,
    ::testing::Values(
        FollowCase{"as_found", LoggerSettings(), {}, 3},
        FollowCase{"no_temperature",
                   With(LoggerSettings(), [](LogSettings& s) { s.temperatureColumn = "5"; }),
                   {},
                   4},
        FollowCase{
            "another_offset",
            With(LoggerSettings(), [](LogSettings& s) { s.placement.utcOffset = minutes{90}; }),
            {},
            3},
        FollowCase{"one_line_skipped_too_few",
                   With(LoggerSettings(), [](LogSettings& s) { s.skipLines = 1; }),
                   "no column's name contains 'time' or 'date'; name the time column with --time "
                   "NAME or NUMBER. The header's columns: 1 'Serial Number: 20391', 2 'Firmware "
                   "2.4'",
                   {}},
        FollowCase{"iso_format_for_us_stamps",
                   With(LoggerSettings(), [](LogSettings& s) { s.timeFormat.clear(); }),
                   "line 4, column 2: '03/14/26 15:20' is not a time stamp in ISO 8601 "
                   "(2026-03-14T15:20:00+01:00); give the log's pattern with --time-format",
                   {}},
        FollowCase{"no_offset",
                   With(LoggerSettings(), [](LogSettings& s) { s.placement = {}; }),
                   "line 4, column 2: '03/14/26 15:20' has no UTC offset; say where the "
                   "logger's clock was with --utc-offset or --time-zone",
                   {}}),
    CaseName{});

// A head cut within a line ends before it, and is not refused for what only
// the log's end can tell; the whole log is.
TEST(PreviewLog, AHeadIsNotTheWholeLog) {
  const std::string log = LoggerFile(40);
  // 16:30 is 990 minutes, so k = (990 - 920) / 5 = 14, the 15th row; cutting inside its stamp
  // drops that line, leaving the 14 rows asserted below.
  const size_t cut = log.find("03/14/26 16:30");  // within row 15
  const LogPreview head = PreviewLog(std::string_view(log).substr(0, cut), false, LoggerSettings(),
                                     SampleReader(), 50, 50);
  EXPECT_FALSE(head.refusal);
  ASSERT_EQ(head.rows.size(), 14u);
  ExpectSameRows(head.rows, ConvertWhole(log, LoggerSettings()));

  const std::string instrumentLines = "Plot Title: Deployment 7\nSerial Number: 20391\n";
  // The same two lines refused only when whole: the refusal needs the log's end.
  EXPECT_FALSE(
      PreviewLog(instrumentLines, false, LoggerSettings(), SampleReader(), 20, 20).refusal);
  EXPECT_EQ(PreviewLog(instrumentLines, true, LoggerSettings(), SampleReader(), 20, 20).refusal,
            "the log has 2 lines, all passed over by --skip-lines 2: no header follows");
  // An empty whole log is refused and has no line to name its columns.
  EXPECT_EQ(PreviewLog("", true, {}, SampleReader(), 20, 20).refusal, "the log is empty");
  EXPECT_TRUE(PreviewLog("", true, {}, SampleReader(), 20, 20).columnNames.empty());
}

struct SuggestCase {
  std::string name;
  std::string head;
  LogSettings expected;
};

class SuggestLogSettingsTest : public ::testing::TestWithParam<SuggestCase> {};

TEST_P(SuggestLogSettingsTest, FitsTheLog) {
  const SuggestCase& c = GetParam();
  // Only these five fields are compared; the rest of each expected LogSettings is not checked.
  const LogSettings s = SuggestLogSettings(c.head);
  EXPECT_EQ(s.delimiter, c.expected.delimiter);
  EXPECT_EQ(s.decimalComma, c.expected.decimalComma);
  EXPECT_EQ(s.skipLines, c.expected.skipLines);
  EXPECT_EQ(s.timeFormat, c.expected.timeFormat);
  EXPECT_EQ(s.placement.utcOffset, c.expected.placement.utcOffset);
}

// Turns unquoted commas into semicolons and points into commas, so the quoted header's "Date Time,
// GMT-05:00" keeps its comma.
std::string SemicolonsAndCommas(std::string text) {
  bool quoted = false;
  for (char& c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') {
      c = ';';
    } else if (!quoted && c == '.') {
      c = ',';
    }
  }
  return text;
}

// In iso_stamps the stamps carry their own "Z", so no offset is suggested; the header names no
// offset. In unix_seconds, "1,7" under semicolons gives decimal commas. In nothing_to_go_by no
// column is found by name, so every setting stays at its default.
INSTANTIATE_TEST_SUITE_P(
    Logs, SuggestLogSettingsTest,
    ::testing::Values(
        SuggestCase{"a_loggers_file",
                    LoggerFile(30),
                    {.delimiter = ',',
                     .skipLines = 2,
                     .timeFormat = "%m/%d/%y %H:%M",
                     .placement = {.utcOffset = minutes{-300}}}},
        // The instrument lines lose their "." too; it changes nothing.
        SuggestCase{"semicolons_and_decimal_commas",
                    SemicolonsAndCommas(LoggerFile(30)),
                    {.delimiter = ';',
                     .decimalComma = true,
                     .skipLines = 2,
                     .timeFormat = "%m/%d/%y %H:%M",
                     .placement = {.utcOffset = minutes{-300}}}},
        SuggestCase{"iso_stamps_with_their_offset",
                    "time,raw,temp\n2026-03-14T15:20:00Z,1.7,21.5\n2026-03-14T15:25:00Z,1.8,21.4\n",
                    {.delimiter = ','}},
        SuggestCase{"utc_named_in_the_header",
                    "Logger 4\tv1.2\nTime (UTC)\tSignal\n14.03.2026 15:20:00\t1.7\n"
                    "14.03.2026 15:25:00\t1.8\n",
                    {.delimiter = '\t',
                     .skipLines = 1,
                     .timeFormat = "%d.%m.%Y %H:%M:%S",
                     .placement = {.utcOffset = minutes{0}}}},
        SuggestCase{"an_hour_in_one_digit",
                    "Date (GMT+1),raw\n2026-03-14 15:20,1.7\n",
                    {.delimiter = ',', .placement = {.utcOffset = minutes{60}}}},
        SuggestCase{"unix_seconds",
                    "unix time;raw signal\n1773501600;1,7\n1773501900;1,8\n",
                    {.delimiter = ';', .decimalComma = true, .timeFormat = "%s"}},
        // 13/14 is no month: the day comes first.
        SuggestCase{"day_before_month",
                    "Date/Time,Raw\n03/12/2026 15:20,1.7\n13/12/2026 15:25,1.8\n",
                    {.delimiter = ',', .timeFormat = "%d/%m/%Y %H:%M"}},
        SuggestCase{"nothing_to_go_by", "a,b,c\n1,2,3\n", {}},
        SuggestCase{"nothing_at_all", "", {}}),
    CaseName{});

struct ChoiceCase {
  std::string name;
  std::vector<std::string> header;
  size_t index;
  std::string expected;
};

class ColumnChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// The choice is the name or number expected, and FindColumns takes it as
// that column.
TEST_P(ColumnChoiceTest, NamesTheColumn) {
  const ChoiceCase& c = GetParam();
  // The choice must both equal the expected text and, used as the time choice, make FindColumns
  // pick the same column.
  const std::string choice = ColumnChoice(c.header, c.index);
  EXPECT_EQ(choice, c.expected);
  const std::vector<std::string_view> header(c.header.begin(), c.header.end());
  const ColumnsFound found = FindColumns({.time = choice}, header);
  ASSERT_TRUE(found.columns) << found.error;
  EXPECT_EQ(found.columns->time, c.index);
}

// Each header has a raw column that FindColumns finds by name.
INSTANTIATE_TEST_SUITE_P(
    Headers, ColumnChoiceTest,
    ::testing::Values(ChoiceCase{"a_name", {"#", " Date Time ", "Raw"}, 1, "Date Time"},
                      ChoiceCase{"a_name_twice", {"Temp", "Raw", "Temp"}, 2, "3"},
                      ChoiceCase{"no_name", {"x", "", "raw"}, 1, "2"},
                      ChoiceCase{"a_number_as_a_name", {"2", "raw", "x"}, 0, "2"},
                      ChoiceCase{"a_name_twice_and_a_number", {"1", "a", "a", "raw"}, 1, "2"}),
    CaseName{});

// The texts of a row: the time in UTC, the numbers as the CSV and the Read pH
// window write them.
TEST(RowTexts, WriteARowAsTheWindowsDo) {
  const std::vector<ConvertedRow> rows = ConvertWhole(LoggerFile(3), LoggerSettings());
  ASSERT_EQ(rows.size(), 3u);
  const ConvertedRowTexts texts = RowTexts(rows[1]);
  EXPECT_EQ(texts.line, "5");
  EXPECT_EQ(texts.time, "2026-03-14T20:25:00Z");
  EXPECT_EQ(texts.raw, "0.921");
  EXPECT_EQ(texts.temperature, "21.43");
  const ReadingTexts reading = FormatReading("0.921", PhReader(SampleCalibration()).Read(0.921));
  EXPECT_EQ(texts.ph, reading.ph);
  EXPECT_EQ(texts.u95, reading.u95);
  EXPECT_EQ(texts.flags, reading.flags);

  ConvertedRow flagged = rows[0];
  // Without a temperature the temperature text is empty.
  flagged.temperature.reset();
  flagged.reading.temperatureExtrapolated = true;
  flagged.reading.reading.usable = true;
  flagged.reading.reading.extrapolated = false;
  EXPECT_EQ(RowTexts(flagged).temperature, "");
  // The flag comes from the row alone here, the reading not setting it.
  EXPECT_EQ(RowTexts(flagged).flags, "temperature-extrapolated");
  flagged.reading.reading.extrapolated = true;
  EXPECT_EQ(RowTexts(flagged).flags, "extrapolated, temperature-extrapolated");
  // Said once when the reading says it too, as every row read at its own
  // temperature does (it once read "temperature-extrapolated, temperature
  // extrapolated").
  flagged.reading.reading.temperatureExtrapolated = true;
  EXPECT_EQ(RowTexts(flagged).flags, "extrapolated, temperature-extrapolated");
  // The row still carries its temperature flag, yet a reading outside the limits shows only that
  // reason and no pH.
  flagged.reading.reading = PhReader(SampleCalibration()).Read(9.0);
  EXPECT_EQ(RowTexts(flagged).flags, std::string(kReasonOutsideLimits));
  EXPECT_EQ(RowTexts(flagged).ph, "");
}

struct WordsCase {
  std::string name;
  std::string message;
  std::string expected;
};

class InWindowWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(InWindowWordsTest, NamesTheControls) {
  // The message is copied into InWindowWords, which returns the rewritten copy.
  EXPECT_EQ(InWindowWords(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, InWindowWordsTest,
    ::testing::Values(
        WordsCase{"time_format",
                  "line 4, column 2: '03/14/26 15:20' is not a time stamp in ISO 8601 "
                  "(2026-03-14T15:20:00+01:00); give the log's pattern with --time-format",
                  "line 4, column 2: '03/14/26 15:20' is not a time stamp in ISO 8601 "
                  "(2026-03-14T15:20:00+01:00); give the log's pattern as the time format"},
        WordsCase{"offset",
                  "line 4, column 2: '03/14/26 15:20' has no UTC offset; say where the logger's "
                  "clock was with --utc-offset or --time-zone",
                  "line 4, column 2: '03/14/26 15:20' has no UTC offset; say where the logger's "
                  "clock was with the UTC offset or time zone"},
        WordsCase{"no_time_column",
                  "no column's name contains 'time' or 'date'; name the time column with --time "
                  "NAME or NUMBER. The header's columns: 1 'a' (when the logger writes lines "
                  "before the header, pass over them with --skip-lines)",
                  "no column's name contains 'time' or 'date'; name the time column with the "
                  "Time drop-down. The header's columns: 1 'a' (when the logger writes lines "
                  "before the header, skip them with Lines to skip)"},
        WordsCase{"two_temperatures",
                  "2 columns could be the temperature: 3 'T1', 4 'T2'; choose one with "
                  "--temperature",
                  "2 columns could be the temperature: 3 'T1', 4 'T2'; choose one with the "
                  "Temperature drop-down"},
        WordsCase{"one_column_twice",
                  "column 2 'Raw' would be both the time and the raw value; choose with --time "
                  "and --raw",
                  "column 2 'Raw' would be both the time and the raw value; choose with the Time "
                  "drop-down and the Raw value drop-down"},
        WordsCase{"all_skipped",
                  "the log has 2 lines, all passed over by --skip-lines 2: no header follows",
                  "the log has 2 lines, all passed over by skipping 2: no header follows"},
        WordsCase{"nothing_to_say", "line 7, column 3: 'x' is not a number",
                  "line 7, column 3: 'x' is not a number"}),
    CaseName{});

}  // namespace
}  // namespace kalvory
