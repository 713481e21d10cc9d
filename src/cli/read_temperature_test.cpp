// SPDX-License-Identifier: GPL-3.0-or-later
// Reading with a calibration over temperatures: --read at a temperature or
// with pairs, and --convert reading each row of a log at its own temperature.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/numbers.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "calibration/ph_reader.h"
#include "cli/convert_command.h"
#include "cli/fit_temperature_command.h"
#include "cli/read_command.h"
#include "cli/single_fit.h"
#include "cli/testing/terminal_doubles.h"
#include "temperature/temperature_fit.h"
#include "temperature/temperature_table.h"

namespace kalvory {
namespace {

using testing::PiecesOf;
using testing::ReadBytes;
using testing::TempFolder;

const std::string kTable = std::string(KALVORY_TEST_DATA_DIR) + "/temperature/t01.csv";

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

CommandRun Read(std::vector<std::string_view> args, const std::string& input = "",
                size_t piece = 3) {
  args.insert(args.begin(), "--read");
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  if (!parse.commandLine) return {-1, "", parse.error};
  std::ostringstream out, err;
  const int status = RunRead(*parse.commandLine, PiecesOf(input, piece), false, out, err);
  return {status, out.str(), err.str()};
}

// The calibration file of t01 as --fit-temperature writes it.
std::string CalibrateOverTemperatures(const TempFolder& dir) {
  const std::string file = dir.Path("t01.json");
  const std::vector<std::string_view> args = {"--fit-temperature", kTable, "--calibration", file};
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  EXPECT_EQ(RunFitTemperature(parse.commandLine->fitTemperature,
                              {.created = "2026-03-05T14:07:00+01:00", .now = {}, .history = {}},
                              out, err),
            kExitDone)
      << err.str();
  return file;
}

// A calibration of one table, for the refusals.
std::string CalibrateOneTable(const TempFolder& dir) {
  const std::string file = dir.Path("p01.json");
  const std::string table = std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt";
  const std::vector<std::string_view> args = {"--fit", table, "--calibration", file};
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  EXPECT_EQ(
      RunSingleFit(*parse.commandLine, {2026, 1, 1, 0, 0}, "2026-01-01T00:00:00+01:00", out, err),
      kExitDone)
      << err.str();
  return file;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

// The file written by --fit-temperature reads every point of its table, at
// the point's own temperature, as the fit itself read it back: pH and U95 bit
// for bit. Pairs cut into 3-byte pieces read as whole lines do, and
// --temperature T reads a value as its pair does.
TEST(ReadAtTemperature, ReadsBackTheFitsOwnReadingsBitForBit) {
  TempFolder dir;
  const std::string file = CalibrateOverTemperatures(dir);
  const TemperatureTableRead table = ReadTemperatureTableFile(kTable, {});
  ASSERT_TRUE(table.table) << table.error;
  const TemperatureFitOutcome fitted = FitTemperatureCalibration(*table.table);
  ASSERT_TRUE(fitted.fit) << fitted.error;
  const TemperatureFit& fit = *fitted.fit;

  std::string pairs;
  for (const TemperaturePoint& point : table.table->points) {
    pairs += ShortestText(point.raw) + " " + ShortestText(point.temperature) + "\r\n";
  }
  const CommandRun run = Read({file, "--with-temperature", "--json"}, pairs);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::vector<nlohmann::json> lines = JsonLines(run.out);
  ASSERT_EQ(lines.size(), fit.points.size());
  size_t unreadable = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TemperaturePointFit& point = fit.points[i];
    EXPECT_EQ(lines[i].at("temperature").get<double>(), table.table->points[i].temperature);
    if (!point.phRead) {
      ++unreadable;
      EXPECT_TRUE(lines[i].at("ph").is_null()) << i;
      EXPECT_EQ(lines[i].at("reason").get<std::string>(), point.reason) << i;
      continue;
    }
    EXPECT_EQ(lines[i].at("ph").get<double>(), *point.phRead) << "row " << i + 1;
    EXPECT_EQ(lines[i].at("u95").get<double>(), *point.u95) << "row " << i + 1;
  }
  EXPECT_GT(unreadable, 0u) << "t01 has points beyond the curve's limits";
  EXPECT_LT(unreadable, lines.size() / 4);

  EXPECT_EQ(Read({file, "--with-temperature", "--json"}, pairs, 1 << 20).out, run.out);
  const TemperaturePoint& middle = table.table->points[20];
  const std::string t = ShortestText(middle.temperature);
  const CommandRun single = Read({file, "--temperature", t, "--json", ShortestText(middle.raw)});
  EXPECT_EQ(nlohmann::json::parse(single.out), lines[20]);
}

// The text line carries the temperature after the raw value; beyond 2 °C
// outside the table's 9.89 to 40.14 °C a reading is flagged and not usable.
TEST(ReadAtTemperature, FlagsATemperatureBeyondTheTable) {
  TempFolder dir;
  const std::string file = CalibrateOverTemperatures(dir);
  const CommandRun run =
      Read({file, "--with-temperature"}, "2.1 42.1\n2.1 42.2\n2.1 7.8\n2.1 7.95\n");
  ASSERT_EQ(run.status, kExitDone) << run.err;
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0].rfind("2.1\t42.1\t", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find("temperature-extrapolated"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("\toutside usable range\ttemperature-extrapolated"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("temperature-extrapolated"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].find("temperature-extrapolated"), std::string::npos) << lines[3];

  const std::vector<nlohmann::json> json =
      JsonLines(Read({file, "--temperature", "42.5", "--json", "2.1"}).out);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_TRUE(json[0].at("temperature_extrapolated").get<bool>());
  EXPECT_FALSE(json[0].at("usable").get<bool>());
}

// --temperature-u U adds (dpH/dT)^2 U^2 to the variance inside the U95: the
// U95 with it squared is the U95 without it squared plus (t dpH/dT U)^2, with
// dpH/dT measured by reading at neighbouring temperatures.
TEST(ReadAtTemperature, TheTemperaturesUncertaintyWidensTheU95) {
  TempFolder dir;
  const std::string file = CalibrateOverTemperatures(dir);
  const double t975 = nlohmann::json::parse(ReadBytes(file)).at("analysis").at("t_975");
  const auto reading = [&](std::string_view t, std::string_view u) {
    std::vector<std::string_view> args = {file, "--json", "--temperature", t};
    if (!u.empty()) args.insert(args.end(), {"--temperature-u", u});
    args.push_back("2.0");
    const std::vector<nlohmann::json> lines = JsonLines(Read(args).out);
    EXPECT_EQ(lines.size(), 1u);
    return lines.at(0);
  };
  const double h = 1e-3;
  const double dphdt = (reading("31.301", "").at("ph").get<double>() -
                        reading("31.299", "").at("ph").get<double>()) /
                       (2 * h);
  EXPECT_LT(dphdt, 0.0) << "pH0 falls with temperature";
  const double without = reading("31.3", "").at("u95");
  EXPECT_EQ(reading("31.3", "0").at("u95").get<double>(), without);
  const double with = reading("31.3", "0.8").at("u95");
  EXPECT_NEAR(with * with, without * without + std::pow(t975 * dphdt * 0.8, 2), 1e-6 * with * with);
}

// Nothing is read when the calibration and the temperature options disagree
// or a pair cannot be read; the reason is one line and names the culprit.
TEST(ReadAtTemperature, RefusesWhatCannotBeReadAtATemperature) {
  TempFolder dir;
  const std::string overTemperatures = CalibrateOverTemperatures(dir);
  const std::string oneTable = CalibrateOneTable(dir);
  struct Case {
    std::string name;
    std::vector<std::string_view> args;
    std::string input;
    std::string errorPart;
    size_t linesOut = 0;
  };
  const std::vector<Case> cases = {
      {"no_temperature_for_a_calibration_over_temperatures",
       {overTemperatures, "1.5"},
       "",
       "is a calibration over temperatures: give the sample's temperature with --temperature T"},
      {"no_temperature_and_values_on_standard_input",
       {overTemperatures},
       "1.5\n",
       "is a calibration over temperatures"},
      {"a_temperature_for_a_calibration_of_one_table",
       {oneTable, "--temperature", "20", "1.5"},
       "",
       "is a calibration at one temperature and cannot read at another: leave out --temperature"},
      {"pairs_for_a_calibration_of_one_table",
       {oneTable, "--with-temperature"},
       "1.5 20\n",
       "leave out --with-temperature"},
      {"a_pair_without_its_temperature",
       {overTemperatures, "--with-temperature"},
       "1.5 20\n2.5\n",
       "kalvory: --read --with-temperature: line 2: expected a raw value and a temperature, "
       "found 1 value\n",
       1},
      {"a_temperature_that_is_no_number",
       {overTemperatures, "--with-temperature"},
       "\n1.5 20\n1.7 nan\n",
       "line 3: 'nan' is not a number\n",
       1},
  };
  for (const Case& c : cases) {
    const CommandRun run = Read(c.args, c.input);
    EXPECT_EQ(run.status, kExitRefused) << c.name;
    EXPECT_EQ(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.linesOut)
        << c.name << ": " << run.out;
    EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
  }
}

// A pair's temperature that no sample can have gives no pH, with the reason:
// -300 °C lies below absolute zero, 1e308 °C is a typing slip.
TEST(ReadAtTemperature, ATemperatureNoSampleCanHaveReadsNoPh) {
  TempFolder dir;
  const std::string overTemperatures = CalibrateOverTemperatures(dir);
  const CommandRun run =
      Read({overTemperatures, "--with-temperature"}, "1.5 20\n1.5 -300\n1.5 1e308\n1.5 150.5\n");
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.find(kReasonTemperatureOutsideRange), std::string::npos) << line;
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NE(line.find(std::string("\t-\t-\t") + std::string(kReasonTemperatureOutsideRange)),
              std::string::npos)
        << line;
  }
}

CommandRun Convert(std::vector<std::string_view> args) {
  args.insert(args.begin(), "--convert");
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  if (!parse.commandLine) return {-1, "", parse.error};
  std::ostringstream out, err;
  const int status = RunConvert(
      *parse.commandLine,
      {.standardInput = PiecesOf("", 3), .clock = std::chrono::steady_clock::now}, out, err);
  return {status, out.str(), err.str()};
}

// A log with a temperature column; the last row has no temperature.
constexpr char kLog[] =
    "time,raw,temp\n"
    "2026-03-14T15:20:00Z,1.7234,21.52\n"
    "2026-03-14T15:25:00Z,2.95,35.1\n"
    "2026-03-14T15:30:00Z,1.05,44.5\n"
    "2026-03-14T15:35:00Z,2.2,\n";

// Each row of a log is read at its own temperature, as --read --temperature
// reads its raw value there, bit for bit; a row without a temperature has no
// pH and says why. --temperature-value reads every row at one temperature.
TEST(ConvertAtTemperature, ReadsEachRowAtItsTemperatureAsReadDoes) {
  TempFolder dir;
  const std::string cal = CalibrateOverTemperatures(dir);
  const std::string log = dir.File("log.csv", kLog);
  struct Case {
    std::vector<std::string_view> extra;
    std::vector<std::string> temperatures;  // at which each row must read; empty: none
  };
  const std::vector<Case> cases = {
      {{}, {"21.52", "35.1", "44.5", ""}},
      {{"--temperature-value", "12.5"}, {"12.5", "12.5", "12.5", "12.5"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args = {cal, log, "--json"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const CommandRun run = Convert(args);
    ASSERT_EQ(run.status, kExitDone) << run.err;
    const std::vector<nlohmann::json> rows = JsonLines(run.out);
    ASSERT_EQ(rows.size(), 4u) << run.out;
    for (size_t k = 0; k < rows.size(); ++k) {
      const std::string& t = c.temperatures[k];
      if (t.empty()) {
        EXPECT_TRUE(rows[k].at("ph").is_null()) << rows[k];
        EXPECT_EQ(rows[k].at("reason").get<std::string>(), kReasonTemperatureNeeded);
        continue;
      }
      const std::string raw = ShortestText(rows[k].at("raw").get<double>());
      const nlohmann::json read =
          nlohmann::json::parse(Read({cal, "--json", "--temperature", t, raw}).out);
      EXPECT_EQ(rows[k].at("ph"), read.at("ph")) << rows[k];
      EXPECT_EQ(rows[k].at("u95"), read.at("u95")) << rows[k];
      const bool flagged = rows[k].at("flags").get<std::string>().find(
                               "temperature-extrapolated") != std::string::npos;
      EXPECT_EQ(flagged, read.at("temperature_extrapolated").get<bool>()) << rows[k];
    }
  }
  EXPECT_NE(JsonLines(Convert({cal, log, "--json"}).out)[2].at("flags").get<std::string>().find(
                "temperature-extrapolated"),
            std::string::npos)
      << "44.5 °C lies beyond the table's 40.14 °C by more than 2 °C";
}

// A calibration over temperatures needs the row's temperature: a cell that
// cannot be read stays a bad row, also with --temperature-value.
TEST(ConvertAtTemperature, AnUnreadableTemperatureIsABadRow) {
  TempFolder dir;
  const std::string cal = CalibrateOverTemperatures(dir);
  const std::string log = dir.File("log.csv", std::string(kLog) + "2026-03-14T15:40:00Z,2.2,--\n");
  for (const std::vector<std::string_view>& extra :
       {std::vector<std::string_view>{}, {"--temperature-value", "20"}}) {
    std::vector<std::string_view> args = {cal, log};
    args.insert(args.end(), extra.begin(), extra.end());
    const CommandRun run = Convert(args);
    EXPECT_EQ(run.status, kExitRefused);
    EXPECT_NE(run.err.find("line 6, column 3: '--' is not a number"), std::string::npos) << run.err;
  }
}

// A calibration of one table converts as it always did, and refuses a
// temperature it cannot honour.
TEST(ConvertAtTemperature, RefusesATemperatureForACalibrationOfOneTable) {
  TempFolder dir;
  const std::string cal = CalibrateOneTable(dir);
  const std::string log = dir.File("log.csv", kLog);
  const CommandRun plain = Convert({cal, log});
  EXPECT_EQ(plain.status, kExitDone) << plain.err;
  const CommandRun fixed = Convert({cal, log, "--temperature-value", "20"});
  EXPECT_EQ(fixed.status, kExitRefused);
  EXPECT_EQ(fixed.out, "");
  EXPECT_NE(fixed.err.find("is a calibration at one temperature and cannot read at another"),
            std::string::npos)
      << fixed.err;
  const std::vector<std::string_view> both = {
      "--convert", cal, log, "--temperature", "temp", "--temperature-value", "20"};
  EXPECT_EQ(ParseCommandLine(both).error,
            "--temperature and --temperature-value cannot be given together");
}

}  // namespace
}  // namespace kalvory
