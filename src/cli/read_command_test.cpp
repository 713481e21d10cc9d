// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/read_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "calibration/ph_reader.h"
#include "calibration/reading_text.h"
#include "cli/single_fit.h"
#include "cli/testing/terminal_doubles.h"

namespace kalvory {
namespace {

using testing::PiecesOf;
using testing::ReadBytes;
using testing::TempFolder;

const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";

struct ReadRun {
  int status;
  std::string out;
  std::string err;
};

ReadRun Read(std::vector<std::string_view> args, const std::string& input = "") {
  args.insert(args.begin(), "--read");
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  const int status = RunRead(*parse.commandLine, PiecesOf(input, 3), false, out, err);
  return {status, out.str(), err.str()};
}

// Fits p01 with --calibration and returns the file and the fit's analysis.
struct Calibrated {
  std::string file;
  nlohmann::json analysis;
};

Calibrated Calibrate(TempFolder& dir) {
  const std::string file = dir.Path("cal.json");
  const std::string table = kExamples + "p01.txt";
  const std::vector<std::string_view> args = {
      "--fit", table, "--json", "--range-threshold", "0.3", "--calibration", file};
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  EXPECT_EQ(
      RunSingleFit(*parse.commandLine, {2026, 1, 1, 0, 0}, "2026-01-01T00:00:00+01:00", out, err),
      kExitDone)
      << err.str();
  return {file, nlohmann::json::parse(out.str()).at("analysis")};
}

// The file read back gives, bit for bit, the pH that the analysis read from
// the table's own raw values.
TEST(RunRead, ReadsBackTheAnalysisPhFromTheCalibrationFile) {
  TempFolder dir;
  const Calibrated calibrated = Calibrate(dir);
  std::string input;
  for (const auto& point : calibrated.analysis.at("data")) {
    input += nlohmann::json(point.at("raw").get<double>()).dump() + ",\n";
  }
  const ReadRun run = Read({calibrated.file, "--json"}, input);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  size_t k = 0;
  while (std::getline(lines, line)) {
    const nlohmann::json reading = nlohmann::json::parse(line);
    const auto& point = calibrated.analysis.at("data").at(k++);
    EXPECT_EQ(reading.at("ph"), point.at("ph_read")) << line;
    EXPECT_EQ(reading.at("u95"), point.at("u95")) << line;
  }
  EXPECT_EQ(k, calibrated.analysis.at("data").size());
  EXPECT_NE(ReadBytes(calibrated.file).find("\"created\": \"2026-01-01T00:00:00+01:00\""),
            std::string::npos);
}

TEST(RunRead, PrintsTextWithFlagsOrTheReason) {
  TempFolder dir;
  const Calibrated calibrated = Calibrate(dir);
  const ReadRun run = Read({calibrated.file, "1.0", "-0.2", "0.5"});
  EXPECT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.out,
            "1\t5.703\t±0.267\n"
            "-0.2\t-\t-\t" +
                std::string(kReasonOutsideLimits) +
                "\n"
                "0.5\t3.841\t±1.500\toutside usable range\n");
}

// A value that is no number stops the reading with exit 2 and names it and
// its place; the readings before it stay printed.
TEST(RunRead, StopsAtAValueThatIsNoNumber) {
  TempFolder dir;
  const Calibrated calibrated = Calibrate(dir);
  const ReadRun run = Read({calibrated.file}, "1.0 2.0,\n0.3x 3");
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << run.out;
  EXPECT_EQ(run.err, "kalvory: --read: value 3 \"0.3x\" is not a number\n");
}

// A calibration whose readings run to 1e100 pH (a dpH of 1e100, which the
// file may hold): every digit of the pH and of its U95 is printed, and
// nothing after them. (A fixed buffer of 64 bytes once cut the number and
// printed the stack bytes that followed it.)
TEST(RunRead, PrintsReadingsOfAnySizeWhole) {
  TempFolder dir;
  nlohmann::json file = nlohmann::json::parse(ReadBytes(Calibrate(dir).file));
  file["params"][3] = 1e100;
  const std::string huge = dir.File("huge.json", file.dump());
  const ReadRun run = Read({huge, "0.5"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::vector<std::string> fields;
  std::istringstream line(run.out.substr(0, run.out.find('\n')));
  for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
  ASSERT_GE(fields.size(), 3u) << run.out;
  EXPECT_GT(fields[1].size(), 100u);
  const double ph = std::stod(fields[1]);
  EXPECT_EQ(fields[1], FormatReadingNumber(ph));
  EXPECT_EQ(fields[2].rfind("\u00b1", 0), 0u) << fields[2];
  EXPECT_EQ(fields[2].find_first_not_of("0123456789.", 2), std::string::npos) << fields[2];
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
}

TEST(RunRead, RefusesABadCalibrationFile) {
  TempFolder dir;
  const Calibrated calibrated = Calibrate(dir);
  std::string otherVersion = ReadBytes(calibrated.file);
  otherVersion.replace(otherVersion.find("\"version\": 1"), 12, "\"version\": 2");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"missing", dir.Path("nothing.json")},
      {"folder", dir.Path("")},
      {"not_json", dir.File("text.json", "{\"format\": ")},
      {"other_format", dir.File("other.json", "{\"format\": \"something\", \"version\": 1}")},
      {"other_version", dir.File("v2.json", otherVersion)},
      {"a_table", kExamples + "p01.txt"},
  };
  for (const auto& [name, file] : cases) {
    const ReadRun run = Read({file, "1.0"});
    EXPECT_EQ(run.status, kExitRefused) << name;
    EXPECT_EQ(run.out, "") << name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << ": " << run.err;
  }
}

}  // namespace
}  // namespace kalvory
