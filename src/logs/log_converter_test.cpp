// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "logs/row_writers.h"
#include "logs/testing/sample_calibration.h"

namespace kalvory {
namespace {

using std::chrono::minutes;
using testing::CaseName;
using testing::PrintTo;
using testing::SampleCalibration;

// One row of a logger's file: the stamp as its clock showed it, the raw value
// and the temperature as texts with a decimal point; an empty raw value is an
// event row ("Logged", "Host Connected").
struct LoggerRow {
  std::string stamp;
  std::string raw;
  std::string temperature;
  std::string event;
};

const std::vector<LoggerRow> kLoggerRows = {
    {"03/14/26 15:20", "1.7234", "21.52", ""},
    {"03/14/26 15:25", "1.7301", "21.49", ""},
    {"03/14/26 15:25", "", "", "Host Connected"},
    {"03/14/26 15:30", "0.9183", "21.47", ""},
    {"03/14/26 15:35", "3.1187", "21.40", ""},  // extrapolated
    {"03/14/26 15:40", "3.3", "21.38", ""},     // beyond the curve: no pH
    {"03/14/26 15:45", "0.43017", "", ""},      // no temperature
    {"03/14/26 23:55", "2.0071", "20.93", ""},
    {"03/15/26 00:00", "2.50483", "20.91", ""},  // the date changes in the wall clock
    {"03/15/26 00:05", "", "", "Button Down"},
    {"03/15/26 00:05", "1.25E+00", "20.90", ""},
};

// How a logger writes its file.
struct Dialect {
  std::string lineEnd = "\n";
  bool byteOrderMark = false;
  bool semicolonsAndCommas = false;
};

std::string Localised(std::string number, const Dialect& dialect) {
  if (dialect.semicolonsAndCommas) {
    for (char& c : number) {
      if (c == '.') c = ',';
    }
  }
  return number;
}

// Two instrument lines, the header, the rows (with an empty line among them).
std::string LoggerFile(const Dialect& d) {
  // The delimiter of the dialect, used between the fields of every line, the instrument lines
  // included.
  const std::string s = d.semicolonsAndCommas ? ";" : ",";
  // With byteOrderMark the text starts with the UTF-8 byte order mark, before the first instrument
  // line.
  std::string text = d.byteOrderMark ? "\xEF\xBB\xBF" : "";
  text += "Plot Title: Deployment 7" + d.lineEnd;
  // This instrument line holds the delimiter itself, but it is one of the two lines
  // settings.skipLines passes over, so it is never split into fields.
  text += "Serial Number: 20391" + s + " Firmware 2.4" + d.lineEnd;
  // The header's names are quoted, so the comma in "Date Time, GMT-05:00" stays inside its field
  // in the comma dialect.
  text += "\"#\"" + s + "\"Date Time, GMT-05:00\"" + s + "\"Raw Signal\"" + s +
          "\"Temp, \xC2\xB0"
          "C\"" +
          s + "\"Event\"" + d.lineEnd;
  for (size_t k = 0; k < kLoggerRows.size(); ++k) {
    const LoggerRow& row = kLoggerRows[k];
    // Each row is its index from 1, the stamp, the raw value, the temperature and the event; an
    // event row leaves its raw and temperature fields empty.
    text += std::to_string(k + 1) + s + row.stamp + s + Localised(row.raw, d) + s +
            Localised(row.temperature, d) + s + row.event + d.lineEnd;
    if (k == 3) text += d.lineEnd;
  }
  return text;
}

// skipLines 2 passes over the two instrument lines, the pattern reads "03/14/26 15:20", and -5 *
// 60 minutes places the stamps at UTC-05:00; decimalComma follows the dialect.
LogSettings LoggerSettings(const Dialect& d) {
  return {.decimalComma = d.semicolonsAndCommas,
          .skipLines = 2,
          .timeFormat = "%m/%d/%y %H:%M",
          .placement = {.utcOffset = minutes{-5 * 60}}};
}

// Keeps every row the converter hands over, in the order it hands them.
class Rows : public RowSink {
 public:
  void Row(const ConvertedRow& row) override { rows.push_back(row); }
  std::vector<ConvertedRow> rows;
};

struct Converted {
  std::string text;
  std::vector<ConvertedRow> rows;
  std::optional<std::string> refusal;
  ConversionSummary summary;
};

// Feeds the text in pieces of `piece` bytes (0: whole).
Converted Convert(const LogSettings& settings, std::string_view text, size_t piece = 0,
                  RowWriter::Format format = RowWriter::Format::Csv, RowReader reader = {}) {
  // Each row goes both to a writer and to a collector, so the output text and the rows come from
  // the same pass.
  struct Both : RowSink {
    void Row(const ConvertedRow& row) override {
      writer.Row(row);
      rows.Row(row);
    }
    // A RowWriter is built with a format, so Csv is given here and replaced by the requested
    // format just below.
    RowWriter writer{RowWriter::Format::Csv};
    Rows rows;
  } sink;
  sink.writer = RowWriter(format);
  // The default reader ignores the temperature, so each row's pH depends on its raw value alone.
  if (!reader) reader = ReadIgnoringTemperature(PhReader(SampleCalibration()));
  LogConverter converter(settings, std::move(reader), sink);
  // A piece of text.size() + 1 feeds the whole text in one piece; an empty text is not fed at all,
  // and only Finish is called.
  if (piece == 0) piece = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += piece) converter.Feed(text.substr(at, piece));
  converter.Finish();
  // The writer is finished only on success; after a refusal its text holds just the rows written
  // before it.
  if (!converter.Refusal()) sink.writer.Finish();
  return {sink.writer.Text(), sink.rows.rows, converter.Refusal(), converter.Summary()};
}

// Compares bit patterns, so a NaN equals a NaN, and two empty values are the same.
bool SameBits(std::optional<double> a, std::optional<double> b) {
  return a.has_value() == b.has_value() &&
         (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
}

// Each row's pH is the reader's for its raw value, bit for bit; each time is
// the stamp placed at UTC-05:00; events and the empty line are counted.
TEST(LogConverter, ConvertsALoggerFile) {
  const Converted c = Convert(LoggerSettings({}), LoggerFile({}));
  ASSERT_FALSE(c.refusal) << *c.refusal;
  const PhReader reader(SampleCalibration());
  const std::vector<std::pair<std::uint64_t, std::string>> expected = {
      {4, "2026-03-14T20:20:00Z"},  {5, "2026-03-14T20:25:00Z"},  {7, "2026-03-14T20:30:00Z"},
      {9, "2026-03-14T20:35:00Z"},  {10, "2026-03-14T20:40:00Z"}, {11, "2026-03-14T20:45:00Z"},
      {12, "2026-03-15T04:55:00Z"}, {13, "2026-03-15T05:00:00Z"}, {15, "2026-03-15T05:05:00Z"},
  };
  ASSERT_EQ(c.rows.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    const ConvertedRow& row = c.rows[k];
    EXPECT_EQ(row.line, expected[k].first);
    std::string time;
    AppendUtcIso8601(row.time, time);
    EXPECT_EQ(time, expected[k].second);
    // A reader of its own, over the same calibration, gives the reading each row must match.
    const PhReading wanted = reader.Read(row.raw);
    EXPECT_TRUE(SameBits(row.reading.reading.ph, wanted.ph)) << "line " << row.line;
    EXPECT_TRUE(SameBits(row.reading.reading.u95, wanted.u95)) << "line " << row.line;
    EXPECT_EQ(row.reading.reading.reason, wanted.reason);
  }
  EXPECT_EQ(c.rows[0].raw, 1.7234);
  EXPECT_EQ(c.rows[0].temperature, 21.52);
  EXPECT_FALSE(c.rows[5].temperature);
  EXPECT_EQ(c.rows[8].raw, 1.25);
  EXPECT_TRUE(c.rows[3].reading.reading.extrapolated);
  EXPECT_FALSE(c.rows[4].reading.reading.ph);

  const ConversionSummary& s = c.summary;
  // Twelve lines follow the header: the nine rows kept (eight with a pH, one without), two events
  // and the empty line.
  EXPECT_EQ(s.rowsRead, 12u);
  EXPECT_EQ(s.converted, 8u);
  EXPECT_EQ(s.unreadable, 1u);
  EXPECT_EQ(s.emptyLines, 1u);
  EXPECT_EQ(s.events, 2u);
  EXPECT_EQ(s.badRows + s.outsideWindow, 0u);
}

struct DialectCase {
  std::string name;
  Dialect dialect;
  size_t piece;
};

class LoggerDialectTest : public ::testing::TestWithParam<DialectCase> {};

// CR LF, a byte order mark, semicolons with decimal commas and pieces of 3
// bytes change nothing in the output.
TEST_P(LoggerDialectTest, ConvertsIdentically) {
  const DialectCase& c = GetParam();
  for (const auto format : {RowWriter::Format::Csv, RowWriter::Format::JsonLines}) {
    // Each dialect is compared with the plain file fed whole, in both output formats.
    const Converted plain = Convert(LoggerSettings({}), LoggerFile({}), 0, format);
    const Converted other =
        Convert(LoggerSettings(c.dialect), LoggerFile(c.dialect), c.piece, format);
    ASSERT_FALSE(other.refusal) << *other.refusal;
    EXPECT_EQ(other.text, plain.text);
    EXPECT_EQ(SummaryText(other.summary), SummaryText(plain.summary));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, LoggerDialectTest,
    ::testing::Values(DialectCase{"cr_lf", {.lineEnd = "\r\n"}, 0},
                      DialectCase{"byte_order_mark", {.byteOrderMark = true}, 0},
                      DialectCase{
                          "semicolons_and_decimal_commas", {.semicolonsAndCommas = true}, 0},
                      DialectCase{"pieces_of_3_bytes", {}, 3},
                      DialectCase{"all_at_once_in_pieces_of_1_byte", {"\r\n", true, true}, 1}),
    CaseName{});

const std::string kIsoLog =
    "time,raw,temp\n"
    "2026-03-14T15:20:00Z,1.7,21.5\n"
    "2026-03-14T15:25:00Z,1.8,21.4\n"
    "2026-03-14T15:30:00Z,1.9,21.3\n";

struct BadCase {
  std::string name;
  LogSettings settings;
  std::string text;
  std::string refusal;
  // Under --on-bad-row skip: the rows converted and the bad rows listed, or
  // the same refusal when nothing can be skipped.
  std::uint64_t convertedWhenSkipped;
  // Empty when even BadRows::Skip must end in the same refusal.
  std::vector<std::string> listedWhenSkipped;
};

class BadInputTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInputTest, RefusesOrSkipsWithItsReason) {
  const BadCase& c = GetParam();
  // Pieces of 5 bytes cut lines and fields across Feed calls.
  const Converted stopped = Convert(c.settings, c.text, 5);
  ASSERT_TRUE(stopped.refusal);
  EXPECT_EQ(*stopped.refusal, c.refusal);

  LogSettings skipping = c.settings;
  skipping.onBadRow = LogSettings::BadRows::Skip;
  const Converted skipped = Convert(skipping, c.text, 5);
  if (c.listedWhenSkipped.empty()) {
    ASSERT_TRUE(skipped.refusal);
    EXPECT_EQ(*skipped.refusal, c.refusal);
    return;
  }
  ASSERT_FALSE(skipped.refusal) << *skipped.refusal;
  EXPECT_EQ(skipped.summary.converted, c.convertedWhenSkipped);
  EXPECT_EQ(skipped.summary.badRows, c.listedWhenSkipped.size());
  EXPECT_EQ(skipped.summary.firstBadRows, c.listedWhenSkipped);
}

// A temperature cell that cannot be read is a bad row for a reader that
// needs the temperature (one over temperatures answers NaN so); a reader that
// does not keeps the row's good raw value, its temperature empty.
TEST(LogConverter, AnUnreadableTemperatureIsBadOnlyForAReaderThatNeedsIt) {
  const std::string log = kIsoLog + "2026-03-14T15:35:00Z,2.0,err\n";
  // This reader refuses a NaN temperature, which is how an unreadable temperature cell reaches it.
  const RowReader needing = [reader = PhReader(SampleCalibration())](
                                double raw, std::optional<double> temperature) {
    if (temperature && std::isnan(*temperature)) {
      return RowReading{{.reason = kReasonTemperatureNotANumber}};
    }
    return RowReading{reader.Read(raw)};
  };
  const Converted stopped = Convert({}, log, 5, RowWriter::Format::Csv, needing);
  ASSERT_TRUE(stopped.refusal);
  EXPECT_EQ(*stopped.refusal, "line 5, column 3: 'err' is not a number");
  LogSettings skipping;
  skipping.onBadRow = LogSettings::BadRows::Skip;
  const Converted skipped = Convert(skipping, log, 5, RowWriter::Format::Csv, needing);
  EXPECT_EQ(skipped.summary.badRows, 1u);
  EXPECT_EQ(skipped.rows.size(), 3u);

  const Converted kept = Convert({}, log, 5);
  ASSERT_FALSE(kept.refusal) << *kept.refusal;
  ASSERT_EQ(kept.rows.size(), 4u);
  EXPECT_FALSE(kept.rows[3].temperature);
  EXPECT_EQ(kept.rows[3].raw, 2.0);
  EXPECT_EQ(kept.rows[3].reading.reading.ph, PhReader(SampleCalibration()).Read(2.0).ph);
  EXPECT_EQ(kept.summary.converted + kept.summary.unreadable, 4u);
  EXPECT_EQ(kept.summary.badRows, 0u);
}

// 10 MiB, longer than the 1048576 bytes the refusal names.
const std::string kTenMegabyteLine(10 * 1024 * 1024, '7');

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadCase{
            "not_a_number",
            {},
            "time,raw\n2026-03-14T15:20Z,1.7\n2026-03-14T15:25Z,\"1,2.3\"\n2026-03-14T15:30Z,1\n",
            "line 3, column 2: '1,2.3' is not a number",
            2,
            {"line 3, column 2: '1,2.3' is not a number"}},
        BadCase{"ragged_row",
                {},
                kIsoLog + "2026-03-14T15:35:00Z,2.0\n",
                "line 5 has 2 fields; the header has 3",
                3,
                {"line 5 has 2 fields; the header has 3"}},
        BadCase{"nul_byte",
                {},
                kIsoLog + std::string("2026-03-14T15:35:00Z,2\0,21\n", 27),
                "line 5: a NUL byte (is the file binary, or UTF-16 text?)",
                3,
                {"line 5: a NUL byte (is the file binary, or UTF-16 text?)"}},
        BadCase{"line_of_10_megabytes",
                {},
                kIsoLog + kTenMegabyteLine + "\n2026-03-14T15:35:00Z,2,21\n",
                "line 5: longer than 1048576 bytes",
                4,
                {"line 5: longer than 1048576 bytes"}},
        BadCase{"not_a_time_stamp",
                {},
                "time,raw\n03/14/26 15:20,1.7\n",
                "line 2, column 1: '03/14/26 15:20' is not a time stamp in ISO 8601 "
                "(2026-03-14T15:20:00+01:00); give the log's pattern with --time-format",
                0,
                {"line 2, column 1: '03/14/26 15:20' is not a time stamp in ISO 8601 "
                 "(2026-03-14T15:20:00+01:00); give the log's pattern with --time-format"}},
        BadCase{"quoted_field_with_a_line_break",
                {},
                "time,raw\n2026-03-14T15:20Z,\"1.7\n\"\n",
                "line 2: a quoted field goes on past the end of the line; fields with line "
                "breaks are not read",
                0,
                {}},
        BadCase{"unknown_column",
                {.temperatureColumn = "Temperature"},
                kIsoLog,
                "--temperature 'Temperature': no column of that name. The header's columns: 1 "
                "'time', 2 'raw', 3 'temp'",
                0,
                {}},
        BadCase{"stamp_without_offset",
                {},
                "time,raw\n2026-03-14T15:20,1.7\n",
                "line 2, column 1: '2026-03-14T15:20' has no UTC offset; say where the logger's "
                "clock was with --utc-offset or --time-zone",
                0,
                {}},
        BadCase{"empty_file", {}, "", "the log is empty", 0, {}},
        BadCase{"only_instrument_lines",
                {.skipLines = 2},
                "Plot Title: 7\nSerial: 2\n",
                "the log has 2 lines, all passed over by --skip-lines 2: no header follows",
                0,
                {}},
        BadCase{"utf16",
                {},
                std::string("\xFF\xFEt\0i\0m\0e\0", 10),
                "line 1: the log is UTF-16 text (it starts with a UTF-16 byte order mark); save "
                "it as UTF-8 or plain text",
                0,
                {}},
        BadCase{"decimal_comma_with_comma_delimiter",
                {.delimiter = ',', .decimalComma = true},
                kIsoLog,
                "decimal commas need a delimiter other than ',' (such as ';')",
                0,
                {}},
        BadCase{"unix_seconds_with_other_fields",
                {.timeFormat = "%s %H"},
                kIsoLog,
                "the time format %s (Unix seconds) stands alone, without other fields",
                0,
                {}}),
    CaseName{});

// The first ten bad rows are listed, all are counted.
TEST(LogConverter, ListsTheFirstTenBadRows) {
  std::string text = "time,raw\n";
  for (int k = 0; k < 13; ++k) text += "2026-03-14T15:20Z,x" + std::to_string(k) + "\n";
  text += "2026-03-14T15:20Z,1.5\n";
  const Converted c = Convert({.onBadRow = LogSettings::BadRows::Skip}, text);
  ASSERT_FALSE(c.refusal);
  EXPECT_EQ(c.summary.badRows, 13u);
  ASSERT_EQ(c.summary.firstBadRows.size(), 10u);
  EXPECT_EQ(c.summary.firstBadRows.back(), "line 11, column 2: 'x9' is not a number");
  EXPECT_EQ(c.summary.converted, 1u);
}

struct WindowCase {
  std::string name;
  std::optional<std::string> from;
  std::optional<std::string> to;
  // The line numbers of the rows expected to be kept.
  std::vector<std::uint64_t> lines;  // kept
};

class WindowTest : public ::testing::TestWithParam<WindowCase> {};

// Stamps at 23:30 and 00:30 local (UTC+01:00) on two days, and a row that
// cannot be read after the window, which is skipped with the others.
TEST_P(WindowTest, KeepsTheRowsInTheWindow) {
  const WindowCase& c = GetParam();
  const std::string text =
      "time,raw\n"
      "03/13/26 23:30,1.1\n"
      "03/14/26 00:30,1.2\n"
      "03/14/26 23:30,1.3\n"
      "03/15/26 00:30,1.4\n"
      "03/15/26 09:00,garbage after the retrieval\n";
  // The log's stamps are placed at UTC+01:00, and --from and --to without an offset of their own
  // are placed there too.
  const LogSettings settings{.timeFormat = "%m/%d/%y %H:%M",
                             .placement = {.utcOffset = minutes{60}},
                             .from = c.from,
                             .to = c.to};
  const Converted converted = Convert(settings, text);
  ASSERT_FALSE(converted.refusal) << *converted.refusal;
  std::vector<std::uint64_t> lines;
  for (const ConvertedRow& row : converted.rows) lines.push_back(row.line);
  EXPECT_EQ(lines, c.lines);
  // All five rows are either kept or counted outside the window.
  EXPECT_EQ(converted.summary.outsideWindow, 5 - c.lines.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTest,
    ::testing::Values(
        WindowCase{"a_date_to_keeps_the_whole_day", "2026-03-14", "2026-03-14", {3, 4}},
        WindowCase{"moments_are_kept_themselves", "03/14/26 00:30", "2026-03-14T23:30", {3, 4}},
        WindowCase{
            "own_offset_of_the_bound", "2026-03-13T22:30Z", "2026-03-14T23:30:00+01:00", {2, 3, 4}},
        WindowCase{"to_alone", std::nullopt, "2026-03-13T23:30+01:00", {2}}),
    CaseName{});

TEST(LogConverter, RefusesAWindowItCannotPlace) {
  // The refusal, or an empty string when the conversion succeeded.
  const auto refusal = [](LogSettings settings) {
    return Convert(settings, kIsoLog).refusal.value_or("");
  };
  EXPECT_EQ(refusal({.from = "yesterday"}),
            "--from 'yesterday' is not a time in ISO 8601 (2026-03-14T15:20)");
  // kIsoLog's settings have no placement, so a date without an offset has nowhere to be placed.
  EXPECT_EQ(refusal({.from = "2026-03-14"}),
            "--from '2026-03-14' has no UTC offset; add one (2026-03-14T00:00Z, +01:00) or give "
            "--utc-offset or --time-zone");
  EXPECT_EQ(refusal({.from = "2026-03-15T00:00Z", .to = "2026-03-14T00:00Z"}),
            "--from is not before --to");
}

// Rows in the wall clock of Berlin through the night the clocks go back:
// every row keeps its own moment, 30 minutes after the one before.
TEST(LogConverter, PlacesRowsInATimeZone) {
  // On 2026-10-25 Berlin's clocks go back, so 02:00 and 02:30 each appear twice; the second of
  // each is expected to be the later moment.
  std::string text = "time,raw\n";
  for (const char* wall : {"01:30", "02:00", "02:30", "02:00", "02:30", "03:00"}) {
    text += "2026-10-25 " + std::string(wall) + ",1.5\n";
  }
  // The stamps "2026-10-25 01:30" have no offset and are placed in Europe/Berlin.
  const Converted c = Convert({.placement = {.zone = date::locate_zone("Europe/Berlin")}}, text);
  ASSERT_FALSE(c.refusal) << *c.refusal;
  ASSERT_EQ(c.rows.size(), 6u);
  for (size_t k = 1; k < c.rows.size(); ++k) {
    // 01:30 CEST is 23:30Z, and each row after it is 30 minutes later, up to 03:00 CET at 02:00Z.
    EXPECT_EQ(c.rows[k].time - c.rows[k - 1].time, minutes{30});
  }
  // 02:30 on 2026-03-29 falls in the hour Berlin's clocks skip, so the row is refused.
  EXPECT_EQ(*Convert({.placement = {.zone = date::locate_zone("Europe/Berlin")}},
                     "time,raw\n2026-03-29 02:30,1.5\n")
                 .refusal,
            "line 2, column 1: '2026-03-29 02:30' does not exist in Europe/Berlin (the clocks "
            "skip it)");
}

// Without a header, the columns are numbered and the first row sets the
// number of fields.
TEST(LogConverter, ReadsALogWithoutAHeader) {
  // Without a header the columns are numbered from 1: the time in column 2 and the raw value in
  // column 1.
  const Converted c = Convert({.header = false, .timeColumn = "2", .rawColumn = "1"},
                              "\n1.5,2026-03-14T15:20Z\n1.6,2026-03-14T15:25Z,x\n");
  ASSERT_TRUE(c.refusal);
  EXPECT_EQ(*c.refusal, "line 3 has 3 fields; the first row has 2");
  EXPECT_EQ(c.rows.size(), 1u);
  EXPECT_EQ(c.rows[0].line, 2u);
}

// A header alone converts to nothing, and says so.
TEST(LogConverter, AHeaderWithoutRowsConvertsNothing) {
  const Converted c = Convert({}, "time,raw\n");
  ASSERT_FALSE(c.refusal);
  // The CSV output is just its header line.
  EXPECT_EQ(c.text, kConvertedCsvHeader);
  EXPECT_EQ(c.summary.rowsRead, 0u);
}

}  // namespace
}  // namespace kalvory
