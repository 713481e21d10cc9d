// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/fit_temperature_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/numbers.h"
#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "buffers/buffer_catalogue.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"
#include "cli/command_line.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::ReadBytes;
using testing::TempFolder;
using Json = nlohmann::json;

// Root folder of the shared test data, built from a macro the build defines; the temperature
// tables and their expected.json are read from below it.
const std::string kShared = std::string(KALVORY_TEST_DATA_DIR);

// One run of the command: its exit status and what it wrote to standard output and to standard
// error. A status of -1 means the command line did not parse and nothing was run.
struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// A fixed moment, passed to every run as its clock, so that time checks such as --at give the same
// answer whenever the tests run.
const UtcTime kNow =
    std::chrono::sys_days(std::chrono::year(2026) / 3 / 5) + std::chrono::hours(13);

// Runs the command as the front end would: it parses the arguments with ParseCommandLine, then
// calls RunFitTemperature with a fixed creation text, kNow and an empty history environment. A
// parse failure is recorded as a test failure and comes back as status -1, with the parser's
// message as err.
CommandRun FitTemperature(std::vector<std::string_view> args) {
  // The mode switch goes first, as a user types it; the cases give only what follows it.
  args.insert(args.begin(), "--fit-temperature");
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  if (!parse.commandLine) return {-1, "", parse.error};
  EXPECT_EQ(parse.commandLine->mode, CommandLine::Mode::FitTemperature);
  std::ostringstream out, err;
  const int status = RunFitTemperature(
      parse.commandLine->fitTemperature,
      {.created = "2026-03-05T14:07:00+01:00", .now = kNow, .history = {}}, out, err);
  return {status, out.str(), err.str()};
}

// The JSON of t01 gives the independent fit's joint parameters and standard
// errors (test data, expected.json), the groups and no warning but the
// unreadable points; the text says the same numbers.
TEST(RunFitTemperature, PrintsTheJointFitOfASharedTable) {
  // expected.json holds one object for each table; t01's has the parameters, the standard errors,
  // the dof and the covariance order.
  const Json expected = Json::parse(ReadBytes(kShared + "/temperature/expected.json")).at("t01");
  const CommandRun run = FitTemperature({kShared + "/temperature/t01.csv", "--json"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  // The JSON result is one object on one line, so the output holds exactly one newline.
  ASSERT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one JSON line";
  const Json json = Json::parse(run.out);
  EXPECT_EQ(json.at("reference_temperature"), 25.0);
  for (const auto& [name, value] : expected.at("params").items()) {
    for (const char* part : {"value", "per_degree"}) {
      const double want = value.at(part);
      const double got = json.at("params").at(name).at(part);
      const double se = expected.at("standard_errors").at(name).at(part);
      // The tolerance is the larger of 1e-6 of the value and a thousandth of its standard error.
      // For pH0 = 6.9905 with a standard error of 0.00296, that is max(6.99e-6, 2.96e-6) =
      // 6.99e-6.
      EXPECT_NEAR(got, want, std::max(1e-6 * std::fabs(want), 1e-3 * se)) << name << part;
      // Standard errors must agree to within 1e-4 of themselves.
      EXPECT_NEAR(json.at("standard_errors").at(name).at(part).get<double>(), se, 1e-4 * se)
          << name << part;
    }
  }
  EXPECT_EQ(json.at("dof"), expected.at("dof"));
  EXPECT_EQ(json.at("covariance").at("order"), expected.at("order"));
  // t01 has four temperature groups of 13 points each, and each group must report a usable range.
  ASSERT_EQ(json.at("groups").size(), 4u);
  for (const Json& group : json.at("groups")) {
    EXPECT_EQ(group.at("points"), 13);
    EXPECT_FALSE(group.at("usable_range").is_null());
  }
  std::vector<std::string> codes;
  for (const Json& warning : json.at("warnings")) codes.push_back(warning.at("code"));
  // The warning codes are compared as a whole list, so any other warning also fails the test.
  EXPECT_EQ(codes, std::vector<std::string>{"unreadable-points"});

  const CommandRun text = FitTemperature({kShared + "/temperature/t01.csv"});
  ASSERT_EQ(text.status, kExitDone) << text.err;
  // rfind at position 0 returns 0 only when the text starts with the heading, so this checks a
  // prefix.
  EXPECT_EQ(text.out.rfind("Reference temperature: 25.0 \u00B0C\n", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("pH0: 6.9905 +- 0.00296, per \u00B0C: -0.00911057 +- 0.000265\n"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("Least squares converged after"), std::string::npos);
  // Each group's heading is indented two spaces and gives the temperature to one decimal.
  EXPECT_NE(text.out.find("  40.0 \u00B0C, 13 points:\n"), std::string::npos) << text.out;
}

// A parameter held constant is one value in the JSON, and three groups of
// t03 give no warning of two temperatures; two groups do.
TEST(RunFitTemperature, HoldsNamedParametersConstant) {
  const CommandRun run =
      FitTemperature({kShared + "/temperature/t03.csv", "--json", "--constant", "dpH"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const Json json = Json::parse(run.out);
  // A constant parameter has only a "value"; a fitted one also has "per_degree".
  EXPECT_FALSE(json.at("params").at("dpH").contains("per_degree"));
  EXPECT_TRUE(json.at("params").at("pH0").contains("per_degree"));
  // With dpH held constant, the covariance order lists 7 parameters.
  EXPECT_EQ(json.at("covariance").at("order").size(), 7u);

  // The second half builds a two-temperature table from t01's rows below 25 °C.
  TempFolder dir;
  std::string two = "temperature,pH,raw\n";
  const std::string t01 = ReadBytes(kShared + "/temperature/t01.csv");
  std::istringstream lines(t01);
  std::string line;
  // Skips t01's header line.
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    // std::stod reads the temperature in the first column and stops at the first comma.
    if (std::stod(line) < 25.0) two += line + "\n";  // the groups at 10 and 20 °C
  }
  // dir.File writes the text and gives back the file's path.
  const CommandRun twoRun = FitTemperature({dir.File("two.csv", two), "--json"});
  ASSERT_EQ(twoRun.status, kExitDone) << twoRun.err;
  bool warned = false;
  const Json twoJson = Json::parse(twoRun.out);
  for (const Json& warning : twoJson.at("warnings")) {
    warned = warned || warning.at("code").get<std::string>() == "two-temperatures";
  }
  EXPECT_TRUE(warned) << twoRun.out;
}

// --calibration writes a calibration file of version 2 and kind
// "temperature", which the calibration reader takes as a temperature
// calibration at its reference temperature.
TEST(RunFitTemperature, WritesACalibrationFileOfVersionTwo) {
  TempFolder dir;
  // dir.Path only names a file; the command is expected to create it.
  const std::string file = dir.Path("t02.json");
  const CommandRun run = FitTemperature(
      {kShared + "/temperature/t02.csv", "--calibration", file, "--reference-temperature", "20"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::string text = ReadBytes(file);
  const Json json = Json::parse(text);
  EXPECT_EQ(json.at("version"), 2);
  EXPECT_EQ(json.at("kind"), "temperature");
  EXPECT_EQ(json.at("created"), "2026-03-05T14:07:00+01:00");
  EXPECT_EQ(json.at("temperature").at("reference_temperature"), 20.0);
  const Calibration calibration = ParseCalibrationFile(text);
  ASSERT_TRUE(calibration.temperature);
  EXPECT_EQ(calibration.temperature->model.referenceTemperature, 20.0);
  EXPECT_EQ(calibration.temperature->params, json.at("temperature").at("params"));
  // The table's points all come along, each [temperature, pH, raw].
  EXPECT_EQ(json.at("table").at("points").size(), 44u);
}

// A table that names its buffers fits exactly as the table of the pH values
// the catalogue gives them: six buffers (the four primary standards, Tris and
// AMP at salinity 35) at four temperatures, a sensor whose pH0 falls by 0.009
// pH per °C.
TEST(RunFitTemperature, ATableOfBufferNamesFitsAsTheTableOfTheirPhValues) {
  TempFolder dir;
  std::string named = "temperature,buffer,salinity,raw\n";
  std::string typed = "temperature,pH,raw\n";
  int row = 0;
  // A made-up sensor: pH0 = 7 - 0.009 (t - 25), so 7.135 at 10 °C. The signal falls from 3.2 to
  // 0.9 along a sigmoid of width 0.45 pH, so a buffer at pH0 reads 2.3 / 2 + 0.9 = 2.05, plus the
  // ripple.
  for (double t : {10.0, 20.0, 30.0, 40.0}) {
    for (const char* buffer : {"phthalate", "phosphate", "borax", "carbonate", "tris", "amp"}) {
      // buffer is a const char*; comparing it as a string_view compares the text, not the pointer.
      const bool seawater = buffer == std::string_view("tris") || buffer == std::string_view("amp");
      // Only Tris and AMP are seawater buffers with a salinity; the other buffers leave the
      // salinity column empty.
      const std::optional<double> salinity = seawater ? std::optional(35.0) : std::nullopt;
      const BufferPhLookup lookup =
          LookUpBufferPh({.name = buffer, .temperature = t, .salinity = salinity});
      ASSERT_TRUE(lookup.value) << lookup.error;
      const double ph = lookup.value->ph;
      const double ph0 = 7.0 - 0.009 * (t - 25.0);
      const double raw =
          (3.2 - 0.9) / (1.0 + std::exp((ph - ph0) / 0.45)) + 0.9 + 0.002 * std::sin(1.7 * ++row);
      // Both tables write the temperature and the signal as the same text, so the two fits differ
      // only in how the pH is given.
      named += ShortestText(t) + "," + buffer + "," + (seawater ? "35" : "") + "," +
               ShortestText(raw) + "\n";
      // The typed table holds the catalogue's pH itself, at the text ShortestText gives it.
      typed += ShortestText(t) + "," + ShortestText(ph) + "," + ShortestText(raw) + "\n";
    }
  }
  const std::string namedFile = dir.File("named.csv", named);
  const std::string typedFile = dir.File("typed.csv", typed);
  const std::string namedCalibration = dir.Path("named.json");
  const std::string typedCalibration = dir.Path("typed.json");
  const CommandRun byName =
      FitTemperature({namedFile, "--json", "--calibration", namedCalibration});
  const CommandRun byPh = FitTemperature({typedFile, "--json", "--calibration", typedCalibration});
  ASSERT_EQ(byName.status, kExitDone) << byName.err;
  ASSERT_EQ(byPh.status, kExitDone) << byPh.err;
  // The same parameters; the standard errors with the buffers' uncertainty
  // (temperature_fit_test.cpp tests how much) never smaller.
  const Json a = Json::parse(byName.out);
  const Json b = Json::parse(byPh.out);
  // Exact equality: naming the buffers may change the standard errors only, not the fitted values
  // or the residual SD.
  EXPECT_EQ(a.at("params"), b.at("params"));
  EXPECT_EQ(a.at("residual_sd"), b.at("residual_sd"));
  for (const auto& [name, error] : b.at("standard_errors").items()) {
    for (const auto& [part, value] : error.items()) {
      EXPECT_GE(a.at("standard_errors").at(name).at(part).get<double>(), value.get<double>())
          << name << " " << part;
    }
  }
  // The fit must recover the made-up slope of -0.009 pH per °C to within 0.001.
  EXPECT_NEAR(a.at("params").at("pH0").at("per_degree").get<double>(), -0.009, 0.001);

  // The calibration file records each point's buffer beside its pH, with
  // the pH's uncertainty and the source with its year; the typed table's
  // file is as it always was, and both read back as the same calibration.
  const Json file = Json::parse(ReadBytes(namedCalibration));
  const Json& buffers = file.at("table").at("buffers");
  // 6 buffers times 4 temperatures. The entries follow the table's rows: six for each temperature,
  // in the order of the buffer list.
  ASSERT_EQ(buffers.size(), 24u);
  const Json& first = buffers.at(0);  // phthalate at 10 °C
  EXPECT_EQ(first.at("buffer"), "phthalate");
  EXPECT_EQ(first.at("equation"), "table");
  EXPECT_EQ(first.at("ph"), 3.997);
  // Element 1 of each [temperature, pH, raw] point is the pH, so the buffer record and the point
  // carry the same pH.
  EXPECT_EQ(first.at("ph"), file.at("table").at("points").at(0).at(1));
  EXPECT_EQ(first.at("u"), 0.0025);
  EXPECT_TRUE(first.at("salinity").is_null());
  EXPECT_NE(first.at("source").get<std::string>().find("2002"), std::string::npos);
  // Index 4 is the fifth buffer of the first temperature: Tris at 10 °C.
  const Json& tris = buffers.at(4);
  EXPECT_EQ(tris.at("buffer"), "tris");
  EXPECT_EQ(tris.at("salinity"), 35.0);
  EXPECT_NE(tris.at("source").get<std::string>().find("(2018)"), std::string::npos);
  const std::string typedText = ReadBytes(typedCalibration);
  // A table given by pH values writes no buffers section.
  EXPECT_FALSE(Json::parse(typedText).at("table").contains("buffers"));
  EXPECT_EQ(ParseCalibrationFile(ReadBytes(namedCalibration)).temperature->params,
            ParseCalibrationFile(typedText).temperature->params);
  // Read back, a sample's U95 with the buffers' share is at least as large.
  const PhReader withBuffers(ParseCalibrationFile(ReadBytes(namedCalibration)));
  const PhReader without(ParseCalibrationFile(typedText));
  for (const double raw : {1.2, 2.0, 2.8}) {
    const PhReading x = withBuffers.Read(raw, {.celsius = 22.0});
    const PhReading y = without.Read(raw, {.celsius = 22.0});
    ASSERT_TRUE(x.u95 && y.u95) << raw;
    // Strictly greater: the buffers' own uncertainty must add to the U95 of each reading.
    EXPECT_GT(*x.u95, *y.u95) << raw;
  }
}

// One refused input. errorPart is a piece of text the message must contain. status is the expected
// exit code, kExitRefused unless a case says otherwise.
struct BadCase {
  std::string name;
  std::string table;  // the file's text; empty: no file
  std::vector<std::string_view> extra;
  std::string errorPart;
  int status = kExitRefused;
};
// Lets googletest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.name;
}

class FitTemperatureRefusalTest : public ::testing::TestWithParam<BadCase> {};

// Bad input is refused with exit 2 and one line naming the culprit; nothing is
// printed on standard output and no calibration file is written.
TEST_P(FitTemperatureRefusalTest, SaysWhyAndWritesNothing) {
  const BadCase& c = GetParam();
  TempFolder dir;
  // Only missing_file gets a path with no file behind it; an_empty_file writes an empty file, so
  // the two cases reach different errors.
  const std::string table = c.table.empty() && c.name == "missing_file"
                                ? dir.Path("none.csv")
                                : dir.File("table.csv", c.table);
  const std::string cal = dir.Path("cal.json");
  std::vector<std::string_view> args = {table, "--calibration", cal};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  args.insert(args.begin(), "--fit-temperature");
  const CommandLineParse parse = ParseCommandLine(args);
  // Some cases, such as an option of another mode or a bad --at, are already refused by the
  // parser; then only the parser's message is checked.
  if (!parse.commandLine) {
    EXPECT_NE(parse.error.find(c.errorPart), std::string::npos) << parse.error;
    return;
  }
  std::ostringstream out, err;
  const int status = RunFitTemperature(parse.commandLine->fitTemperature,
                                       {.created = "x", .now = kNow, .history = {}}, out, err);
  const std::string said = err.str();
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(said.find(c.errorPart), std::string::npos) << said;
  // Exactly one line on standard error.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // Refusal comes before anything is written, so the calibration file must not exist.
  EXPECT_FALSE(std::filesystem::exists(cal));
}

// Two groups of five points each, at 10 and 30 °C, that fit.
std::string TwoGroups(std::string_view header, std::string_view badRow = "") {
  std::string text = std::string(header) + "\n";
  const double ph[] = {4.1, 5.3, 6.6, 7.4, 8.9};
  const double raw10[] = {3.19, 3.02, 2.21, 1.40, 0.93};
  const double raw30[] = {3.18, 2.95, 1.93, 1.21, 0.95};
  for (int k = 0; k < 5; ++k) {
    // std::to_string writes six decimals, such as "4.100000"; the parser must read these as plain
    // numbers.
    text += "10," + std::to_string(ph[k]) + "," + std::to_string(raw10[k]) + "\n";
    if (k == 2 && !badRow.empty()) text += std::string(badRow) + "\n";
    text += "30," + std::to_string(ph[k]) + "," + std::to_string(raw30[k]) + "\n";
  }
  return text;
}

// CaseName() names each instance after its BadCase's name field.
INSTANTIATE_TEST_SUITE_P(
    BadInput, FitTemperatureRefusalTest,
    ::testing::Values(
        BadCase{"header_without_a_temperature", "pH,raw,note\n7.0,1.5,a\n", {}, "temperature"},
        BadCase{"one_temperature",
                "T,pH,raw\n20,4.1,3.19\n20,5.3,3.02\n20,6.6,2.21\n20,7.4,1.40\n20,8.9,0.93\n",
                {},
                "two"},
        BadCase{"a_value_that_is_no_number",
                TwoGroups("temperature,pH,raw", "30,abc,1.5"),
                {},
                "line 7, column 2: 'abc' is not a number"},
        BadCase{"a_nan_temperature",
                TwoGroups("temperature,pH,raw", "NaN,6.0,1.5"),
                {},
                "line 7, column 1: 'NaN' is not a number"},
        BadCase{"a_temperature_in_kelvin",
                TwoGroups("temperature,pH,raw", "303.15,6.0,1.5"),
                {},
                "line 7, column 1: the temperature '303.15' lies outside -50 to 150 \u00B0C "
                "(temperatures "
                "are read in \u00B0C)."},
        BadCase{"a_reference_temperature_of_1e308",
                TwoGroups("T,pH,raw"),
                {"--reference-temperature", "1e308"},
                "--reference-temperature needs a temperature from -50 to 150 \u00B0C, not '1e308'"},
        BadCase{"a_tolerance_of_1e308",
                TwoGroups("T,pH,raw"),
                {"--temperature-tolerance", "1e308"},
                "--temperature-tolerance needs a number of \u00B0C from 0 to 200, not '1e308'"},
        BadCase{"an_empty_file", "", {}, "empty"}, BadCase{"missing_file", "", {}, "none.csv"},
        BadCase{"an_unknown_constant",
                TwoGroups("T,pH,raw"),
                {"--constant", "pH0,slope"},
                "--constant: 'slope' is not a parameter of the sigmoid"},
        BadCase{"columns_not_in_the_header",
                TwoGroups("T,pH,raw"),
                {"--columns", "t,ph,signal"},
                "signal"},
        BadCase{"history_without_a_sensor",
                TwoGroups("T,pH,raw"),
                {"--history", "h.sqlite"},
                "--history needs --sensor ID"},
        BadCase{"a_time_without_a_sensor",
                TwoGroups("T,pH,raw"),
                {"--at", "2026-03-01T08:30Z"},
                "--at needs --sensor ID"},
        BadCase{"a_time_that_is_no_date",
                TwoGroups("T,pH,raw"),
                {"--sensor", "S1", "--at", "2026-02-30"},
                "--at: '2026-02-30' is not a date"},
        BadCase{"an_option_of_another_mode",
                TwoGroups("T,pH,raw"),
                {"--method", "lm"},
                "--method cannot be used with --fit-temperature"}),
    CaseName());

// --sensor keeps the calibration file's very text in the sensor's history,
// as a temperature calibration with its parameters at the reference
// temperature, and the result ends with the entry's number.
TEST(RunFitTemperature, KeepsTheCalibrationInTheSensorsHistory) {
  TempFolder dir;
  const std::string history = dir.Path("history.sqlite");
  const std::string cal = dir.Path("t01.json");
  const CommandRun run = FitTemperature(
      {kShared + "/temperature/t01.csv", "--calibration", cal, "--sensor", "foil-7", "--history",
       history, "--operator", "Ana", "--note", "bath 2", "--at", "2026-03-01T08:30Z", "--json"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const Json json = Json::parse(run.out);
  // The first entry in a fresh history is number 1.
  EXPECT_EQ(json.at("history_entry"), 1);

  std::ostringstream out, err;
  const std::vector<std::string_view> show = {"show", "1", "--json", "--history", history};
  // History commands are run as the front end runs them; the local-time converter returns nothing,
  // since show and export read no time.
  ASSERT_EQ(RunHistory(
                show, {}, kNow, [](auto) { return std::nullopt; }, out, err),
            kExitDone)
      << err.str();
  const Json entry = Json::parse(out.str());
  EXPECT_EQ(entry.at("kind"), "temperature");
  EXPECT_EQ(entry.at("sensor"), "foil-7");
  EXPECT_EQ(entry.at("operator"), "Ana");
  EXPECT_EQ(entry.at("note"), "bath 2");
  // The --at time was given in UTC and comes back in UTC, with seconds.
  EXPECT_EQ(entry.at("created"), "2026-03-01T08:30:00Z");
  // The entry lists its parameters as an array in which pH0 stands third.
  EXPECT_EQ(entry.at("params").at(2), json.at("params").at("pH0").at("value"));
  EXPECT_EQ(entry.at("standard_errors").at(2), json.at("standard_errors").at("pH0").at("value"));

  std::ostringstream exported, exportErr;
  const std::string copy = dir.Path("copy.json");
  const std::vector<std::string_view> exportArgs = {"export", "1", copy, "--history", history};
  ASSERT_EQ(RunHistory(
                exportArgs, {}, kNow, [](auto) { return std::nullopt; }, exported, exportErr),
            kExitDone)
      << exportErr.str();
  // The history keeps the calibration file byte for byte, so the export equals the file written by
  // --calibration.
  EXPECT_EQ(ReadBytes(copy), ReadBytes(cal));

  // The same calibration again is refused by the history, with its entry.
  const CommandRun again = FitTemperature(
      {kShared + "/temperature/t01.csv", "--sensor", "foil-7", "--history", history});
  EXPECT_EQ(again.status, kExitRefused);
  // The check only asks that the refusal mentions entry 1, the entry already holding this
  // calibration.
  EXPECT_NE(again.err.find("1"), std::string::npos) << again.err;

  // The calibration file never replaces the history it is to be kept in.
  const std::string before = ReadBytes(history);
  // --calibration names the history's own path, so the command must refuse before fitting, with
  // exactly this message, and leave the history unchanged.
  const CommandRun over = FitTemperature({kShared + "/temperature/t01.csv", "--calibration",
                                          history, "--sensor", "foil-7", "--history", history});
  EXPECT_EQ(over.status, kExitRefused);
  EXPECT_EQ(over.err,
            "kalvory: --calibration " + history + " is the history, which it would replace\n");
  EXPECT_EQ(ReadBytes(history), before);
}

}  // namespace
}  // namespace kalvory
