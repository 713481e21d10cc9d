// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature a calibration at one temperature was made at: recorded by
// --fit, checked by --read and --convert.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "cli/convert_command.h"
#include "cli/read_command.h"
#include "cli/single_fit.h"
#include "cli/testing/terminal_doubles.h"

namespace kalvory {
namespace {

using testing::PiecesOf;
using testing::ReadBytes;
using testing::TempFolder;

const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

ProgramRun Program(std::vector<std::string_view> args, const std::string& input = "") {
  const CommandLineParse parse = ParseCommandLine(args);
  if (!parse.commandLine) return {kExitRefused, "", parse.error};
  std::ostringstream out, err;
  const CommandLine& line = *parse.commandLine;
  int status = -1;
  if (line.mode == CommandLine::Mode::Convert) {
    status = RunConvert(
        line, {.standardInput = PiecesOf(input, 5), .clock = std::chrono::steady_clock::now}, out,
        err);
  } else if (line.mode == CommandLine::Mode::Read) {
    status = RunRead(line, PiecesOf(input, 5), false, out, err);
  } else {
    status = RunSingleFit(line, {2026, 1, 1, 0, 0}, "2026-01-01T00:00:00+01:00", out, err);
  }
  return {status, out.str(), err.str()};
}

// Example p01's calibration file, made at `celsius` when one is given.
std::string Calibrate(const TempFolder& dir, std::optional<std::string_view> celsius) {
  const std::string file = dir.Path(celsius ? "at.json" : "plain.json");
  const std::string table = kExamples + "p01.txt";
  std::vector<std::string_view> args = {"--fit", table, "--calibration", file};
  if (celsius) {
    args.push_back("--calibration-temperature");
    args.push_back(*celsius);
  }
  const ProgramRun run = Program(args);
  EXPECT_EQ(run.status, kExitDone) << run.err;
  return file;
}

TEST(CalibrationTemperature, IsKeptInTheFileAndOnlyWhenGiven) {
  TempFolder dir;
  const nlohmann::json at = nlohmann::json::parse(ReadBytes(Calibrate(dir, "25")));
  EXPECT_EQ(at.at("calibration_temperature"), 25.0);
  const std::string plain = ReadBytes(Calibrate(dir, std::nullopt));
  EXPECT_EQ(plain.find("calibration_temperature"), std::string::npos);
  // Otherwise the two files are the same: the member is the one difference.
  nlohmann::json without = at;
  without.erase("calibration_temperature");
  EXPECT_EQ(without, nlohmann::json::parse(plain));
}

// A reading 1 °C from the calibration's 25 is not flagged, one 11 °C away
// is, in text and JSON; the allowed difference can be widened.
TEST(CalibrationTemperature, ReadFlagsATemperatureFarFromIt) {
  TempFolder dir;
  const std::string cal = Calibrate(dir, "25");
  const struct {
    std::vector<std::string_view> extra;
    bool differs;
  } cases[] = {
      {{"--temperature", "26"}, false},
      {{"--temperature", "14"}, true},
      {{"--temperature", "36"}, true},
      {{"--temperature", "36", "--max-temperature-difference", "11.5"}, false},
      {{"--temperature", "27", "--max-temperature-difference", "1.5"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.extra[1]) + (c.extra.size() > 2 ? " within " : "") +
                 std::string(c.extra.size() > 2 ? c.extra[3] : ""));
    std::vector<std::string_view> args = {"--read", cal, "1.7"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramRun text = Program(args);
    ASSERT_EQ(text.status, kExitDone) << text.err;
    EXPECT_EQ(text.out.find("temperature-differs") != std::string::npos, c.differs) << text.out;
    args.push_back("--json");
    const ProgramRun json = Program(args);
    ASSERT_EQ(json.status, kExitDone) << json.err;
    const nlohmann::json reading = nlohmann::json::parse(json.out);
    EXPECT_EQ(reading.value("temperature_differs", false), c.differs) << json.out;
    // The temperature changes nothing but the flag.
    const ProgramRun bare = Program({"--read", cal, "1.7", "--json"});
    EXPECT_EQ(reading.at("ph"), nlohmann::json::parse(bare.out).at("ph"));
  }
}

TEST(CalibrationTemperature, APlainCalibrationWithoutOneRefusesATemperatureAsBefore) {
  TempFolder dir;
  const ProgramRun run = Program({"--read", Calibrate(dir, std::nullopt), "1.7", "--temperature",
                                  "25"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_NE(run.err.find("is a calibration at one temperature and cannot read at another"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Program({"--read", "c.json", "1.7", "--max-temperature-difference", "3"}).err,
            "--max-temperature-difference needs --temperature T or --with-temperature");
}

// A log with a temperature column read with the calibration made at 25 °C:
// rows 26 and 24.5 °C pass, 36 °C is flagged and counted; a cell that is no
// temperature keeps its row, with an empty temperature, flagged where the
// calibration's temperature would have been checked.
const std::string kLog =
    "time,raw,temp\n"
    "2026-03-14T15:20:00Z,1.7234,26\n"
    "2026-03-14T15:25:00Z,1.7234,36\n"
    "2026-03-14T15:30:00Z,1.7234,--\n"
    "2026-03-14T15:35:00Z,1.7234,24.5\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(CalibrationTemperature, ConvertFlagsAndCountsRowsFarFromIt) {
  TempFolder dir;
  const ProgramRun run = Program({"--convert", Calibrate(dir, "25"), "-"}, kLog);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  EXPECT_EQ(rows[1].find("temperature-"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find(",36,"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("temperature-differs"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find(",1.7234,,"), std::string::npos) << rows[3];
  EXPECT_NE(rows[3].find("temperature-unknown"), std::string::npos) << rows[3];
  EXPECT_EQ(rows[4].find("temperature-"), std::string::npos) << rows[4];
  EXPECT_NE(run.err.find("Converted:   4\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Temperature: 1 row read far from the calibration temperature"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Temperature: 1 row with a temperature that cannot be read"),
            std::string::npos)
      << run.err;

  const ProgramRun wide = Program(
      {"--convert", Calibrate(dir, "25"), "-", "--max-temperature-difference", "12"}, kLog);
  ASSERT_EQ(wide.status, kExitDone) << wide.err;
  EXPECT_EQ(wide.out.find("temperature-differs"), std::string::npos) << wide.out;
}

// Without a recorded temperature the calibration uses none: the row whose
// temperature cell reads "--" keeps its good raw value, unflagged, and the
// summary says nothing of temperatures.
TEST(CalibrationTemperature, ConvertKeepsARowWhoseTemperatureCannotBeRead) {
  TempFolder dir;
  const ProgramRun run = Program({"--convert", Calibrate(dir, std::nullopt), "-"}, kLog);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::vector<std::string> rows = Lines(run.out);
  ASSERT_EQ(rows.size(), 5u) << run.out;
  EXPECT_EQ(rows[3].rfind("4,2026-03-14T15:30:00Z,1.7234,,", 0), 0u) << rows[3];
  EXPECT_EQ(run.out.find("temperature-"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Converted:   4\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Temperature:"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kalvory
