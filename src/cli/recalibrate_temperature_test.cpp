// SPDX-License-Identifier: GPL-3.0-or-later
// --recalibrate with a calibration over temperatures: buffers in a
// temperature table, each read at its own temperature, and a file that
// --read takes at any temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/numbers.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "calibration/calibration_file.h"
#include "cli/fit_temperature_command.h"
#include "cli/read_command.h"
#include "cli/recalibrate_command.h"
#include "cli/testing/terminal_doubles.h"

namespace kalvory {
namespace {

using testing::TempFolder;

// Exit status and the full text of both streams from one command run, so a test can check each of
// them.
struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// Parses `args` as a real command line. Only two commands are handled: "--read" goes to RunRead
// and any other first argument goes to RunFitTemperature with a fixed creation time and an empty
// history.
CommandRun RunCommand(std::vector<std::string_view> args) {
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  // A command line that does not parse fails the test and gives status -1, which no command
  // returns here. The parser's error becomes the captured standard error.
  if (!parse.commandLine) return {-1, "", parse.error};
  std::ostringstream out, err;
  int status = -1;
  if (args[0] == "--read") {
    status = RunRead(*parse.commandLine, testing::PiecesOf("", 1), false, out, err);
  } else {
    status = RunFitTemperature(parse.commandLine->fitTemperature,
                               {.created = "2026-03-05T14:07:00+01:00", .now = {}, .history = {}},
                               out, err);
  }
  return {status, out.str(), err.str()};
}

// Calls RunRecalibrate directly, without the parser, with a fixed creation time and an empty
// history, so that runs are repeatable.
CommandRun Recalibrate(const RecalibrateRequest& request) {
  std::ostringstream out, err;
  const int status = RunRecalibrate(
      request, {.history = {.history = ""}, .created = "2026-05-02T10:00:00+02:00", .now = {}}, out,
      err);
  return {status, out.str(), err.str()};
}

// The sensor of t01's calibration after its plateaus' values at the
// reference temperature sank by a fifth, at pH `ph` and `t` °C.
double SankRaw(const TemperatureDependence& d, double ph, double t) {
  std::vector<double> joint = d.params;
  // Only the two plateau values, found through ValueIndex, are scaled by 0.8. pH0 and dpH keep
  // their temperature dependence.
  for (int k : {0, 1}) joint[static_cast<std::size_t>(d.model.ValueIndex(k))] *= 0.8;
  const std::array<double, 4> p = d.model.ParamsAt(joint, t);
  // The sigmoid with p[0] and p[1] as plateaus, p[2] as pH0 and p[3] as width. At ph = p[2] the
  // denominator is 2, so the raw value is (p[0] + p[1]) / 2. Far below p[2] it tends to p[0].
  return (p[0] - p[1]) / (1.0 + std::exp((ph - p[2]) / p[3])) + p[1];
}

class RecalibrateOverTemperatures : public ::testing::Test {
 protected:
  // Fits the t01 temperature table into base_ before each test and keeps its dependence, so the
  // buffers can be made from the same model that the base file holds.
  RecalibrateOverTemperatures() {
    const std::string table = std::string(KALVORY_TEST_DATA_DIR) + "/temperature/t01.csv";
    EXPECT_EQ(RunCommand({"--fit-temperature", table, "--calibration", base_}).status, kExitDone);
    dependence_ = *ParseCalibrationFile(testing::ReadBytes(base_)).temperature;
  }

  // Parameter 2 of the model at `t` is the transition midpoint that SankRaw uses.
  double Ph0At(double t) const { return dependence_.model.ParamsAt(dependence_.params, t)[2]; }

  TempFolder folder_;
  // Initialised from folder_, which is declared above it and so is built first.
  std::string base_ = folder_.Path("t01.json");
  TemperatureDependence dependence_;
};

TEST_F(RecalibrateOverTemperatures, TwoPointFileReadsAsPrintedAtEachTemperature) {
  std::string table = "temperature,pH,raw\n";
  // One buffer 1.5 pH below the transition at 14 °C and one 1.5 pH above it at 33 °C. Each lies on
  // the curve of its own temperature.
  for (const auto& [fromPh0, t] : {std::pair{-1.5, 14.0}, std::pair{1.5, 33.0}}) {
    const double ph = Ph0At(t) + fromPh0;
    table += ShortestText(t) + "," + ShortestText(ph) + "," +
             ShortestText(SankRaw(dependence_, ph, t)) + "\n";
  }
  const std::string out = folder_.Path("new.json");
  const CommandRun run = Recalibrate({.base = base_,
                                      .buffers = folder_.File("buffers.csv", table),
                                      .mode = RecalibrationMode::TwoPoint,
                                      .calibration = out,
                                      .json = true});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const nlohmann::json printed = nlohmann::json::parse(run.out);
  ASSERT_EQ(printed["buffers"].size(), 2u);
  // Each buffer, read back from the new file at its own temperature, must give exactly the printed
  // "ph_after" value, not merely a close one.
  for (const nlohmann::json& buffer : printed["buffers"]) {
    const std::string t = ShortestText(buffer["temperature"].get<double>());
    const CommandRun read = RunCommand(
        {"--read", out, "--temperature", t, "--json", ShortestText(buffer["raw"].get<double>())});
    ASSERT_EQ(read.status, kExitDone) << read.err;
    EXPECT_EQ(nlohmann::json::parse(read.out)["ph"], buffer["ph_after"]) << "at " << t << " °C";
  }
  // The file is a recalibration over temperatures: the sensor reads its own
  // pH at temperatures the buffers were not at.
  const CalibrationFileRead file = ReadCalibrationFile(testing::ReadBytes(out));
  ASSERT_TRUE(file.derivation && file.calibration.temperature);
  // The buffers keep their table order, so buffer 1 (from 0) is the 33 °C one.
  EXPECT_EQ(file.derivation->buffers[1].temperature, 33.0);
  // None of 10, 25 or 40 °C is a buffer temperature. Agreement to 1e-9 at pH0 + 0.6 shows that the
  // recalibration undid the 0.8 scaling across the whole temperature dependence.
  for (double t : {10.0, 25.0, 40.0}) {
    const double ph = Ph0At(t) + 0.6;
    const CommandRun read = RunCommand({"--read", out, "--temperature", ShortestText(t), "--json",
                                        ShortestText(SankRaw(dependence_, ph, t))});
    ASSERT_EQ(read.status, kExitDone) << read.err;
    EXPECT_NEAR(nlohmann::json::parse(read.out)["ph"].get<double>(), ph, 1e-9) << t << " °C";
  }
}

// A two-column table, pH and raw, gives no temperature for a base file that depends on
// temperature.
TEST_F(RecalibrateOverTemperatures, ABufferTableWithoutTemperaturesIsRefused) {
  const std::string out = folder_.Path("new.json");
  const CommandRun run = Recalibrate({.base = base_,
                                      .buffers = folder_.File("plain.txt", "5.5 2.9\n8.5 0.9\n"),
                                      .mode = RecalibrationMode::Gain,
                                      .calibration = out});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  // Buffers are counted from 1 in the message, and the first offending one is named with its pH
  // and raw value.
  EXPECT_NE(run.err.find("depends on temperature, and buffer 1 (pH 5.5, raw 2.9) has no "
                         "temperature"),
            std::string::npos)
      << run.err;
  // A refusal writes no calibration file at all, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace kalvory
