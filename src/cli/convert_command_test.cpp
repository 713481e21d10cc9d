// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/convert_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "cli/single_fit.h"
#include "cli/testing/terminal_doubles.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::CrLfLines;
using testing::PiecesOf;
using testing::PrintTo;
using testing::ReadBytes;
using testing::TempFolder;

// The example tables sit under the source folder that the build passes in as KALVORY_SOURCE_DIR.
const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// Runs the program as the command line would: it parses args, then runs convert or read with
// `input` given as standard input in pieces of `piece` bytes. A parse failure gives status -1 with
// the parse error in err.
ProgramRun Program(std::vector<std::string_view> args, const std::string& input = "",
                   size_t piece = 3) {
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  if (!parse.commandLine) return {-1, "", parse.error};
  std::ostringstream out, err;
  int status = -1;
  const CommandLine& line = *parse.commandLine;
  if (line.mode == CommandLine::Mode::Convert) {
    // errIsTerminal keeps its false default, so err holds no progress bar, only messages and the
    // summary.
    status = RunConvert(
        line, {.standardInput = PiecesOf(input, piece), .clock = std::chrono::steady_clock::now},
        out, err);
  } else {
    status = RunRead(line, PiecesOf(input, piece), false, out, err);
  }
  return {status, out.str(), err.str()};
}

// A calibration file from example p01, as --fit --calibration writes it, with
// a usable range wide enough that some rows fall inside it.
std::string Calibrate(const TempFolder& dir) {
  const std::string file = dir.Path("cal.json");
  const std::string table = kExamples + "p01.txt";
  const std::vector<std::string_view> args = {"--fit", table,           "--range-threshold",
                                              "0.3",   "--calibration", file};
  std::ostringstream out, err;
  // A fixed creation time and stamp keep the calibration file the same on every run.
  EXPECT_EQ(RunSingleFit(*ParseCommandLine(args).commandLine, {2026, 1, 1, 0, 0},
                         "2026-01-01T00:00:00+01:00", out, err),
            kExitDone)
      << err.str();
  return file;
}

// A logger's file: two instrument lines, the header, local stamps at
// UTC-05:00, event rows, an empty line and a temperature column.
std::string LoggerFile(std::string_view lineEnd = "\n") {
  const std::vector<std::string> lines = {
      "Plot Title: Deployment 7",
      "Serial Number: 20391, Firmware 2.4",
      "\"#\",\"Date Time, GMT-05:00\",\"Raw Signal\",\"Temp, \xC2\xB0"
      "C\",\"Host Connected\"",
      "1,03/14/26 15:20,1.7234,21.52,",
      "2,03/14/26 15:25,0.5,21.49,",
      "3,03/14/26 15:25,,,Logged",
      "",
      "4,03/14/26 23:55,3.1187,20.93,",
      "5,03/15/26 00:00,3.3,20.91,",
      "6,03/15/26 00:05,1.0,,",
      "7,03/15/26 00:10,,,Button Down",
  };
  std::string text;
  // Each line, the last included, ends with lineEnd, so the CR LF case differs only in line ends.
  for (const std::string& line : lines) text += line + std::string(lineEnd);
  return text;
}

// Only outside quotes does a comma become a semicolon and a dot become a comma, so the quoted
// header keeps "Date Time, GMT-05:00". For example 1,03/14/26 15:20,1.7234,21.52, becomes
// 1;03/14/26 15:20;1,7234;21,52;.
std::string WithSemicolonsAndCommas(std::string text) {
  std::string converted;
  bool quoted = false;
  for (const char c : text) {
    // The quote is toggled before the checks, so the quote character itself is copied unchanged.
    if (c == '"') quoted = !quoted;
    if (!quoted && c == ',') {
      converted += ';';
    } else if (!quoted && c == '.') {
      converted += ',';
    } else {
      converted += c;
    }
  }
  return converted;
}

// Skips the two instrument lines and reads stamps such as 03/14/26 15:20 at UTC-05:00, so 15:20
// there is 20:20Z.
std::vector<std::string_view> LoggerArgs(const std::string& cal, std::string_view log) {
  return {"--convert",    cal,     log, "--skip-lines", "2", "--time-format", "%m/%d/%y %H:%M",
          "--utc-offset", "-05:00"};
}

// Splits a row on commas outside quotes and drops the quote characters; an empty row gives one
// empty field.
std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : row) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Each pH and U95 is, byte for byte, what --read --json prints for the same
// raw value; each time is the stamp plus five hours; the summary counts the
// events and the empty line.
TEST(RunConvert, ReadsEachRowAsReadDoes) {
  TempFolder dir;
  const std::string cal = Calibrate(dir);
  const std::string log = dir.File("deployment.csv", LoggerFile());
  const ProgramRun run = Program(LoggerArgs(cal, log));
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::vector<std::string> rows = CrLfLines(run.out);
  ASSERT_EQ(rows.size(), 6u) << run.out;
  EXPECT_EQ(rows[0], "line,time,raw,temperature,ph,u95,flags,reason");
  const std::vector<std::vector<std::string>> expected = {
      {"4", "2026-03-14T20:20:00Z", "1.7234", "21.52"},
      {"5", "2026-03-14T20:25:00Z", "0.5", "21.49"},
      {"8", "2026-03-15T04:55:00Z", "3.1187", "20.93"},
      {"9", "2026-03-15T05:00:00Z", "3.3", "20.91"},
      {"10", "2026-03-15T05:05:00Z", "1", ""},
  };
  for (size_t k = 0; k < expected.size(); ++k) {
    const std::vector<std::string> fields = Fields(rows[k + 1]);
    ASSERT_EQ(fields.size(), 8u) << rows[k + 1];
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 4), expected[k]);
    // Each raw text is read again through --read --json, so both paths must agree byte for byte.
    const ProgramRun readingRun = Program({"--read", cal, "--json", fields[2]});
    ASSERT_EQ(readingRun.status, kExitDone) << readingRun.err;
    const nlohmann::json reading = nlohmann::json::parse(readingRun.out);
    // The number's text as --read printed it; empty for null.
    const auto printed = [&](const std::string& name) {
      // The value starts after the name, its two quotes and the colon (hence +3) and ends at the
      // next comma. For example "ph":7.01, gives 7.01.
      const size_t start = readingRun.out.find("\"" + name + "\":") + name.size() + 3;
      const std::string text =
          readingRun.out.substr(start, readingRun.out.find(',', start) - start);
      return text == "null" ? std::string() : text;
    };
    EXPECT_EQ(fields[4], printed("ph")) << rows[k + 1];
    EXPECT_EQ(fields[5], printed("u95")) << rows[k + 1];
    EXPECT_EQ(fields[7], reading["reason"].is_null() ? "" : reading["reason"].get<std::string>());
    std::string flags;
    // Flags are expected only for a reading with a pH: "extrapolated" comes first, then
    // "outside-usable-range", joined by a semicolon.
    if (!reading["ph"].is_null()) {
      if (reading["extrapolated"].get<bool>()) flags = "extrapolated";
      if (!reading["usable"].get<bool>())
        flags += flags.empty() ? "outside-usable-range" : ";outside-usable-range";
    }
    EXPECT_EQ(fields[6], flags) << rows[k + 1];
  }
  // The rows cover every kind of reading.
  EXPECT_EQ(Fields(rows[2])[6], "outside-usable-range");
  EXPECT_EQ(Fields(rows[3])[6], "extrapolated;outside-usable-range");
  EXPECT_EQ(Fields(rows[5])[6], "");
  EXPECT_EQ(run.err,
            "Rows read:   8\n"
            "Converted:   4\n"
            "Unreadable:  1 (written without a pH, with the reason)\n"
            "Skipped:     3 (1 empty line, 2 events without a raw value)\n"
            "Time span:   2026-03-14T20:20:00Z to 2026-03-15T05:05:00Z\n" +
                run.err.substr(run.err.find("pH:")));
}

struct DialectCase {
  std::string name;
  std::function<std::string(std::string)> change;
  std::vector<std::string_view> extra;
  // When true, the log is named "-" and the changed text arrives through standard input.
  bool standardInput;
};

class ConvertDialectTest : public ::testing::TestWithParam<DialectCase> {};

// CR LF, a byte order mark, semicolons with decimal commas, and the file
// coming on standard input in pieces of 3 bytes convert identically.
TEST_P(ConvertDialectTest, ConvertsIdentically) {
  const DialectCase& c = GetParam();
  TempFolder dir;
  const std::string cal = Calibrate(dir);
  const std::string plainLog = dir.File("plain.csv", LoggerFile());
  const ProgramRun plain = Program(LoggerArgs(cal, plainLog));
  ASSERT_EQ(plain.status, kExitDone) << plain.err;
  const std::string text = c.change(LoggerFile());
  // Only files need a name on disk; standard input gets the text from Program's input instead.
  const std::string otherLog = c.standardInput ? "-" : dir.File("other.csv", text);
  std::vector<std::string_view> args = LoggerArgs(cal, otherLog);
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const ProgramRun other = Program(args, text, 3);
  ASSERT_EQ(other.status, kExitDone) << other.err;
  // Standard error is compared too, so the summary's counts must not depend on the dialect.
  EXPECT_EQ(other.out, plain.out);
  EXPECT_EQ(other.err, plain.err);
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, ConvertDialectTest,
    ::testing::Values(
        DialectCase{"cr_lf", [](std::string) { return LoggerFile("\r\n"); }, {}, false},
        DialectCase{
            "byte_order_mark", [](std::string text) { return "\xEF\xBB\xBF" + text; }, {}, false},
        DialectCase{
            "semicolons_and_decimal_commas", WithSemicolonsAndCommas, {"--decimal-comma"}, false},
        DialectCase{
            "standard_input_in_3_byte_pieces", [](std::string text) { return text; }, {}, true}),
    CaseName{});

// A day on which Berlin's clocks go back, in the logger's wall clock every
// 30 minutes: the UTC times follow each other 30 minutes apart.
TEST(RunConvert, PlacesADaylightSavingDayInItsTimeZone) {
  TempFolder dir;
  const std::string cal = Calibrate(dir);
  std::string log = "time,raw\n";
  // Hour 2 is written twice because clocks go back, and there are two stamps an hour, so 25 hours
  // give 50 rows.
  for (int h = 0; h < 24; ++h) {
    for (int repeat = 0; repeat < (h == 2 ? 2 : 1); ++repeat) {
      for (const char* m : {"00", "30"}) {
        log += "25.10.2026 " + std::to_string(h) + ":" + m + ",1.5\n";
      }
    }
  }
  const ProgramRun run =
      Program({"--convert", cal, dir.File("berlin.csv", log), "--json", "--time-format",
               "%d.%m.%Y %H:%M", "--time-zone", "Europe/Berlin"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> times;
  for (std::string line; std::getline(lines, line);) {
    times.push_back(nlohmann::json::parse(line)["time"].get<std::string>());
  }
  ASSERT_EQ(times.size(), 50u);
  // Midnight in Berlin at UTC+02:00 is 22:00Z the day before; 23:30 at UTC+01:00 after the change
  // is 22:30Z.
  EXPECT_EQ(times.front(), "2026-10-24T22:00:00Z");
  EXPECT_EQ(times.back(), "2026-10-25T22:30:00Z");
  for (size_t k = 1; k < times.size(); ++k) {
    // Minutes from day, hour and minute; counting the day as 1440 minutes is enough here because
    // both days fall in one month.
    const auto minutes = [](const std::string& t) {
      return std::stoi(t.substr(8, 2)) * 1440 + std::stoi(t.substr(11, 2)) * 60 +
             std::stoi(t.substr(14, 2));
    };
    // The repeated 02:00 to 02:30 must be placed first at UTC+02:00 and then at UTC+01:00, or a
    // step here would be 90 or -30 minutes.
    EXPECT_EQ(minutes(times[k]) - minutes(times[k - 1]), 30) << times[k];
  }
}

struct BadCase {
  std::string name;
  std::string log;  // the file's text
  std::vector<std::string_view> extra;
  std::string message;  // the end of standard error's one line
};

class ConvertBadInputTest : public ::testing::TestWithParam<BadCase> {};

// Each is refused with exit 2 and one line naming the culprit, and --out is
// left as it was: neither replaced nor half-written, no temporary file left.
TEST_P(ConvertBadInputTest, RefusesAndLeavesTheOutputAlone) {
  const BadCase& c = GetParam();
  TempFolder dir;
  const std::string cal = Calibrate(dir);
  const std::string log = dir.File("log.csv", c.log);
  // The output already holds text, so the test can see whether a refusal touched it.
  const std::string out = dir.File("out.csv", "the previous conversion\n");
  std::vector<std::string_view> args = {"--convert", cal, log, "--out", out};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const ProgramRun run = Program(args);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  // Exactly one newline means the refusal is one line with no summary after it.
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(run.err.ends_with(c.message + "\n")) << run.err;
  EXPECT_EQ(ReadBytes(out), "the previous conversion\n");
  // Only cal.json, log.csv and out.csv remain, so no temporary file was left beside --out.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Root()), {}), 3);
}

const std::string kIsoLog =
    "time,raw,temp\n2026-03-14T15:20:00Z,1.7,21.5\n2026-03-14T15:25:00Z,1.8,21.4\n";

// The NUL case passes the length 25 so that the string keeps its embedded NUL byte; 10 << 20
// commas make a line of over 10 megabytes, well past the 1048576-byte limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertBadInputTest,
    ::testing::Values(
        BadCase{"unknown_column",
                kIsoLog,
                {"--raw", "Signal"},
                "--raw 'Signal': no column of that name. The header's columns: 1 'time', 2 "
                "'raw', 3 'temp'"},
        BadCase{"ragged_row",
                kIsoLog + "2026-03-14T15:30:00Z,1.9\n",
                {},
                "log.csv: line 4 has 2 fields; the header has 3"},
        BadCase{"quoted_field_with_a_line_break",
                kIsoLog + "2026-03-14T15:30:00Z,\"1.9\n\",2\n",
                {},
                "log.csv: line 4: a quoted field goes on past the end of the line; fields with "
                "line breaks are not read"},
        BadCase{"nul_byte",
                kIsoLog + std::string("2026-03-14T15:30:00Z,1\0,2\n", 25),
                {},
                "log.csv: line 4: a NUL byte (is the file binary, or UTF-16 text?)"},
        BadCase{"line_of_10_megabytes",
                kIsoLog + std::string(10 << 20, ',') + "\n",
                {},
                "log.csv: line 4: longer than 1048576 bytes"},
        BadCase{"empty_file", "", {}, "log.csv: the log is empty"},
        BadCase{"not_a_number",
                kIsoLog + "2026-03-14T15:30:00Z,\"1,2.3\",2\n",
                {},
                "log.csv: line 4, column 2: '1,2.3' is not a number"},
        BadCase{"unknown_time_zone",
                kIsoLog,
                {"--time-zone", "Europe/Berln"},
                "--time-zone: Europe/Berln not found in timezone database (an IANA name such as "
                "Europe/Berlin or America/New_York)"}),
    CaseName{});

TEST(RunConvert, RefusesAnOutputThatWouldReplaceItsInputs) {
  TempFolder dir;
  const std::string cal = Calibrate(dir);
  const std::string log = dir.File("log.csv", kIsoLog);
  // Writing over the log or over the calibration is refused before anything is opened, so the log
  // keeps its bytes.
  const ProgramRun overLog = Program({"--convert", cal, log, "--out", log});
  EXPECT_EQ(overLog.status, kExitRefused);
  EXPECT_EQ(overLog.err, "kalvory: --out " + log + " is the log itself, which it would replace\n");
  const ProgramRun overCalibration = Program({"--convert", cal, log, "--out", cal});
  EXPECT_EQ(overCalibration.status, kExitRefused);
  EXPECT_EQ(overCalibration.err,
            "kalvory: --out " + cal + " is the calibration file, which it would replace\n");
  EXPECT_EQ(ReadBytes(log), kIsoLog);

  const ProgramRun missing = Program({"--convert", cal, dir.Path("missing.csv")});
  EXPECT_EQ(missing.status, kExitRefused);
  EXPECT_EQ(missing.err, "kalvory: the log " + dir.Path("missing.csv") +
                             " cannot be read: No such file or directory\n");
  // A calibration file that does not exist is refused, not treated as a failure.
  EXPECT_EQ(Program({"--convert", dir.Path("none.json"), log}).status, kExitRefused);
  EXPECT_EQ(Program({"--convert", cal, dir.Path("")}).status, kExitRefused);

  const ProgramRun noFolder =
      Program({"--convert", cal, log, "--out", dir.Path("no/such/out.csv")});
  // An --out in a folder that does not exist gets past the checks but cannot be opened for
  // writing, which is a failure (exit 1), not a refusal.
  EXPECT_EQ(noFolder.status, kExitFailure);
}

// Written whole to --out; bad rows skipped on request are listed and the
// conversion succeeds.
// Standard output that cannot be written is said once, with the reason.
TEST(RunConvert, StandardOutputThatCannotBeWrittenIsSaidOnce) {
  const TempFolder dir;
  const std::string calibration = Calibrate(dir);
  const std::string log = dir.File("log.csv", kIsoLog);
  const CommandLineParse parse =
      ParseCommandLine(std::vector<std::string_view>{"--convert", calibration, log});
  ASSERT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  // With badbit set every write fails; the write lambda gives only a reason and writeFailed names
  // standard output, so the phrase appears once.
  out.setstate(std::ios::badbit);
  const int status = RunConvert(
      *parse.commandLine,
      {.standardInput = PiecesOf("", 3), .clock = std::chrono::steady_clock::now}, out, err);
  EXPECT_EQ(status, kExitFailure);
  const std::string said = err.str();
  EXPECT_EQ(said.rfind("kalvory: standard output cannot be written: ", 0), 0u) << said;
  size_t count = 0;
  // Counts each "cannot be written" in err, starting the next search one past the last match.
  for (size_t at = said.find("cannot be written"); at != std::string::npos;
       at = said.find("cannot be written", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 1u) << said;
}

TEST(RunConvert, WritesTheOutputFileAndListsSkippedRows) {
  TempFolder dir;
  const std::string cal = Calibrate(dir);
  const std::string log = dir.File("log.csv", kIsoLog + "2026-03-14T15:30:00Z,x,2\n");
  const std::string out = dir.Path("out.jsonl");
  const ProgramRun run =
      Program({"--convert", cal, log, "--out", out, "--json", "--on-bad-row", "skip"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string written = ReadBytes(out);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2);
  EXPECT_TRUE(written.starts_with("{\"line\":2,\"time\":\"2026-03-14T15:20:00Z\",\"raw\":1.7,"))
      << written;
  EXPECT_NE(run.err.find("Skipped:     1 (1 bad row)\nBad rows:\n  line 4, column 2: 'x' is not "
                         "a number\n"),
            std::string::npos)
      << run.err;
}

// CAL named through the history converts as the file does; the history
// itself is no output.
TEST(RunConvert, TakesACalibrationOfTheHistoryAndKeepsTheHistoryAsItIs) {
  const TempFolder dir;
  const std::string calibration = Calibrate(dir);
  const std::string log = dir.File("deployment.csv", LoggerFile());
  const std::string history = dir.Path("history.sqlite");
  std::ostringstream added, addErr;
  // Adds the calibration as the history's first entry for sensor S1, so "history:1" and
  // "sensor:S1" both name it.
  ASSERT_EQ(AddToHistory({history, false},
                         {.fileText = ReadBytes(calibration),
                          .sensor = "S1",
                          .created = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1)},
                         "cal.json", added, addErr),
            kExitDone)
      << addErr.str();
  const auto convert = [&](const std::string& cal, std::vector<std::string_view> more = {}) {
    std::vector<std::string_view> args = LoggerArgs(cal, log);
    args.insert(args.end(), more.begin(), more.end());
    std::ostringstream out, err;
    const int status = RunConvert(*ParseCommandLine(args).commandLine,
                                  {.standardInput = PiecesOf("", 3),
                                   .clock = std::chrono::steady_clock::now,
                                   .history = {.history = history}},
                                  out, err);
    return ProgramRun{status, out.str(), err.str()};
  };
  const ProgramRun byFile = convert(calibration);
  ASSERT_EQ(byFile.status, kExitDone) << byFile.err;
  // Both ways of naming the entry must give exactly the rows that the file itself gives.
  for (const std::string name : {"history:1", "sensor:S1"}) {
    const ProgramRun byName = convert(name);
    EXPECT_EQ(byName.status, kExitDone) << byName.err;
    EXPECT_EQ(byName.out, byFile.out) << name;
  }
  const std::string before = ReadBytes(history);
  // The history counts as an input here, so --out on it is refused and its bytes stay the same.
  const ProgramRun over = convert("history:1", {"--out", history});
  EXPECT_EQ(over.status, kExitRefused);
  EXPECT_NE(over.err.find("is the history, which it would replace"), std::string::npos) << over.err;
  EXPECT_EQ(ReadBytes(history), before);
  // The history holds one entry, so entry 7 is refused.
  const ProgramRun missing = convert("history:7");
  EXPECT_EQ(missing.status, kExitRefused);
  EXPECT_NE(missing.err.find("there is no entry 7 in the history file"), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace kalvory
