// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/recalibrate_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/numbers.h"
#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "calibration/calibration_file.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Every run's clock: 2024-05-02 08:00 UTC. It is `now` for both commands, so retirements and
// undated recalibrations read 2024-05-02T08:00:00Z.
const UtcTime kMay2 =
    std::chrono::sys_days(std::chrono::year(2024) / 5 / 2) + std::chrono::hours(8);
// Raw tends to p[0] at low pH and to p[1] at high pH; p[2] is the midpoint pH and p[3] the width.
// Since p[0] > p[1], the curve falls.
constexpr SigmoidValues kBase{3.1304, 0.4213, 6.8051, 0.8459};  // falling: acid side high

double Raw(const SigmoidValues& p, double ph) {
  return (p[0] - p[1]) / (1.0 + std::exp((ph - p[2]) / p[3])) + p[1];
}

struct CommandRun {
  int status;
  std::string out;
  std::string err;
};

// A sensor S1 with one calibration in a history of the test's own, and
// buffers of that sensor after its signal sank by a fifth.
class RecalibrateCommandTest : public ::testing::Test {
 protected:
  // The second SigmoidValues goes to SigmoidCalibrationFile with the base parameters, and "p01" is
  // its last argument.
  RecalibrateCommandTest() {
    baseText_ = testing::SigmoidCalibrationFile(
        kBase, SigmoidValues{0.0041, 0.0118, 0.0123, 0.0167}, "p01");
    base_ = folder_.File("base.json", baseText_);
    // Both plateaus are scaled by 0.8 while the midpoint and width stay, which is the signal
    // sinking by a fifth.
    const SigmoidValues sank{0.8 * kBase[0], 0.8 * kBase[1], kBase[2], kBase[3]};
    std::string table;
    for (double ph : {5.3, 8.3})
      table += std::to_string(ph) + "\t" + std::to_string(Raw(sank, ph)) + "\n";
    buffers_ = folder_.File("buffers.txt", table);
  }

  // Every run shares the fixture's history file, the fixed `created` text and kMay2.
  CommandRun Recalibrate(RecalibrateRequest request) {
    std::ostringstream out, err;
    const int status = RunRecalibrate(
        request,
        {.history = {.history = history_}, .created = "2024-05-02T10:00:00+02:00", .now = kMay2},
        out, err);
    return {status, out.str(), err.str()};
  }

  CommandRun History(std::vector<std::string> args) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    const int status = RunHistory(
        views, {.history = history_}, kMay2,
        [](std::chrono::local_seconds) { return std::optional<UtcTime>(); }, out, err);
    return {status, out.str(), err.str()};
  }

  testing::TempFolder folder_;
  // Only a path in the test's folder; the first add makes the file.
  std::string history_ = folder_.Path("history.sqlite");
  std::string baseText_;
  std::string base_;
  std::string buffers_;
};

TEST_F(RecalibrateCommandTest, ARoundTripThroughTheHistoryKeepsTheLinkAndThePrintedCalibration) {
  // The base is dated April 1, before the recalibration's April 30, so the history accepts the
  // link.
  ASSERT_EQ(History({"add", base_, "--sensor", "S1", "--at", "2024-04-01T09:00Z"}).status,
            kExitDone);
  const std::string file = folder_.Path("new.json");
  const CommandRun run =
      Recalibrate({.base = "sensor:S1",
                   .buffers = buffers_,
                   .mode = RecalibrationMode::TwoPoint,
                   .calibration = file,
                   .sensor = "S1",
                   .facts = {.operatorName = "Ann",
                             .note = "buffers 5.3 and 8.3",
                             .at = std::chrono::sys_days(std::chrono::year(2024) / 4 / 30) +
                                   std::chrono::hours(7)},
                   .json = true});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::json printed = nlohmann::json::parse(run.out);
  EXPECT_EQ(printed["base"]["entry"], 1);
  EXPECT_EQ(printed["history_entry"], 2);
  // Two-point solves only the two plateaus, params 0 and 1; pH0 and dpH stay the base's.
  EXPECT_EQ(printed["changed"], nlohmann::json({"I(R,min)", "I(R,max)"}));
  // 0.8 × 3.1304 = 2.50432.
  EXPECT_NEAR(printed["params"][0].get<double>(), 0.8 * kBase[0], 1e-5);

  const CommandRun list = History({"list", "--sensor", "S1", "--json"});
  ASSERT_EQ(list.status, kExitDone) << list.err;
  // list --json prints one object per line; skipping the first line leaves entry 2.
  const std::string second = list.out.substr(list.out.find('\n') + 1);
  const nlohmann::json entry = nlohmann::json::parse(second);
  EXPECT_EQ(entry["id"], 2);
  EXPECT_EQ(entry["kind"], "recalibration");
  EXPECT_EQ(entry["base"], 1);
  // Who and when, as given: not "-" and the moment of the command.
  EXPECT_EQ(entry["operator"], "Ann");
  EXPECT_EQ(entry["note"], "buffers 5.3 and 8.3");
  // The entry carries the --at moment, April 30 07:00, not kMay2.
  EXPECT_EQ(entry["created"], "2024-04-30T07:00:00Z");

  const std::string exported = folder_.Path("exported.json");
  ASSERT_EQ(History({"export", "2", exported}).status, kExitDone);
  EXPECT_EQ(testing::ReadBytes(exported), testing::ReadBytes(file));
  const Calibration back = ParseCalibrationFile(testing::ReadBytes(exported));
  // Exact equality: the JSON and the file both keep the numbers at full precision.
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(back.params[k], printed["params"][k].get<double>()) << k;
  ASSERT_TRUE(back.covariance);
  // The printed standard error is the square root of the covariance's diagonal term.
  EXPECT_EQ(std::sqrt((*back.covariance)[0][0]), printed["standard_errors"][0].get<double>());
}

// A two-point recalibration measured the plateaus; its pH0 and dpH are its
// base's, and the drift counts it only where it measured.
TEST_F(RecalibrateCommandTest, TheDriftCountsARecalibrationOnlyForWhatItMeasured) {
  // Three calibrations a week apart, with pH0 falling by 0.021 each time: 0.021 / 7 days = 0.003
  // pH a day.
  for (const auto& [ph0, at] :
       {std::pair{6.8051, "2024-04-01T09:00Z"}, std::pair{6.7841, "2024-04-08T09:00Z"},
        std::pair{6.7631, "2024-04-15T09:00Z"}}) {
    const std::string file = folder_.File(
        std::string(at).substr(0, 10) + ".json",
        testing::SigmoidCalibrationFile({kBase[0], kBase[1], ph0, kBase[3]},
                                        SigmoidValues{0.0041, 0.0118, 0.0123, 0.0167}, at));
    ASSERT_EQ(History({"add", file, "--sensor", "S1", "--at", at}).status, kExitDone);
  }
  // Drift before the recalibration, to compare with after.
  const CommandRun alone = History({"drift", "--sensor", "S1", "--json"});
  const CommandRun run = Recalibrate({.base = "sensor:S1",
                                      .buffers = buffers_,
                                      .mode = RecalibrationMode::TwoPoint,
                                      .sensor = "S1"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const CommandRun drift = History({"drift", "--sensor", "S1", "--json"});
  ASSERT_EQ(drift.status, kExitDone) << drift.err;
  const nlohmann::json before = nlohmann::json::parse(alone.out);
  const nlohmann::json after = nlohmann::json::parse(drift.out);
  // Four calibrations count for the plateaus, but only three for pH0 and dpH, which the two-point
  // run copied.
  EXPECT_EQ(after["calibrations"], 4);
  EXPECT_EQ(after["parameters"]["I(R,min)"]["entries"], 4);
  EXPECT_EQ(after["parameters"]["I(R,max)"]["entries"], 4);
  EXPECT_EQ(after["parameters"]["pH0"]["entries"], 3);
  EXPECT_EQ(after["parameters"]["dpH"]["entries"], 3);
  EXPECT_EQ(after["parameters"]["pH0"], before["parameters"]["pH0"]);
  // 0.05 pH at 0.003 a day runs 16.7 days from the last pH0 measured, April
  // 15th: early on May 2nd, before the recalibration, which kept pH0.
  EXPECT_EQ(after["next_due"], before["next_due"]);
  // Twelve characters pin the day and the first digit of the hour.
  EXPECT_EQ(after["next_due"].get<std::string>().substr(0, 12), "2024-05-02T0");
}

// The base is given as a path, not as a history name; it is found in the history by its content.
TEST_F(RecalibrateCommandTest, ABaseFileOfTheHistoryIsLinkedByItsContent) {
  ASSERT_EQ(History({"add", base_, "--sensor", "S1"}).status, kExitDone);
  const CommandRun run = Recalibrate(
      {.base = base_, .buffers = buffers_, .mode = RecalibrationMode::Gain, .sensor = "S1"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  // Entry 1 is the base added just before; the new entry is 2.
  EXPECT_NE(run.out.find("History: entry 2 of the sensor 'S1', derived from entry 1\n"),
            std::string::npos)
      << run.out;
}

// A recalibration file written without --sensor and added later is linked to
// its base as one added at once, by the base its file names, and only to a
// base of the sensor it is added to.
TEST_F(RecalibrateCommandTest, ARecalibrationFileAddedLaterIsLinkedToItsBase) {
  ASSERT_EQ(History({"add", base_, "--sensor", "S1", "--at", "2024-04-01T09:00Z"}).status,
            kExitDone);
  const std::string file = folder_.Path("new.json");
  // Written without --sensor and with a file base, so the run adds nothing to the history.
  ASSERT_EQ(Recalibrate({.base = base_,
                         .buffers = buffers_,
                         .mode = RecalibrationMode::Gain,
                         .calibration = file})
                .status,
            kExitDone);
  // S2 is refused because the file names entry 1, of S1, as its base.
  const CommandRun other = History({"add", file, "--sensor", "S2"});
  EXPECT_EQ(other.status, kExitRefused);
  EXPECT_EQ(other.err, "kalvory: a recalibration is kept with its base's sensor: the base of \"" +
                           file + "\", entry 1 of the history file " + history_ +
                           ", is of the sensor 'S1'\n");
  EXPECT_EQ(other.out, "");
  // add prints the new entry's number and a newline.
  ASSERT_EQ(History({"add", file, "--sensor", "S1"}).out, "2\n");
  const CommandRun list = History({"list", "--sensor", "S1", "--json"});
  const nlohmann::json entry = nlohmann::json::parse(list.out.substr(list.out.find('\n') + 1));
  EXPECT_EQ(entry["kind"], "recalibration");
  EXPECT_EQ(entry["base"], 1);
}

// A buffers' table that names its buffers recalibrates exactly as the table
// of the pH values the catalogue gives them (phthalate 4.005 and borax 9.18
// at 25 °C), with the buffers' uncertainty added; a buffer outside its range
// is refused with its line.
TEST_F(RecalibrateCommandTest, BuffersNamedInTheTableRecalibrateAsTheirPhValues) {
  // The same sunk curve as the fixture, read at the two catalogue pH values.
  const SigmoidValues sank{0.8 * kBase[0], 0.8 * kBase[1], kBase[2], kBase[3]};
  const std::string low = ShortestText(Raw(sank, 4.005));
  // Both tables carry the same raw texts, so only the way each buffer's pH is given differs.
  const std::string high = ShortestText(Raw(sank, 9.18));
  const std::string named = folder_.File(
      "named.csv", "temperature,buffer,raw\n25,phthalate," + low + "\n25,borax," + high + "\n");
  const std::string typed = folder_.File("typed.txt", "4.005\t" + low + "\n9.18\t" + high + "\n");
  // The named table must match the typed one in both modes.
  for (RecalibrationMode mode : {RecalibrationMode::TwoPoint, RecalibrationMode::Gain}) {
    const CommandRun byName =
        Recalibrate({.base = base_, .buffers = named, .mode = mode, .json = true});
    const CommandRun byPh =
        Recalibrate({.base = base_, .buffers = typed, .mode = mode, .json = true});
    ASSERT_EQ(byName.status, kExitDone) << byName.err;
    ASSERT_EQ(byPh.status, kExitDone) << byPh.err;
    const nlohmann::json a = nlohmann::json::parse(byName.out);
    const nlohmann::json b = nlohmann::json::parse(byPh.out);
    EXPECT_EQ(a["params"], b["params"]);
    // The buffers' reference uncertainty widens the new parameters' errors
    // (recalibration_test.cpp tests how much), and each buffer's U95.
    for (size_t k = 0; k < 4; ++k) {
      // Added uncertainty never narrows an error, and it must widen the first parameter's.
      EXPECT_GE(a["standard_errors"][k].get<double>(), b["standard_errors"][k].get<double>()) << k;
    }
    EXPECT_GT(a["standard_errors"][0].get<double>(), b["standard_errors"][0].get<double>());
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_GT(a["buffers"][i]["u95_after"].get<double>(),
                b["buffers"][i]["u95_after"].get<double>());
    }
    EXPECT_EQ(a["buffers"][1]["ph"], 9.18);
    EXPECT_EQ(a["buffers"][1]["temperature"], 25.0);
    // Exact raw texts, unlike the fixture's six decimals, allow a 1e-9 tolerance.
    EXPECT_NEAR(a["params"][0].get<double>(), sank[0], 1e-9);
  }
  // The new calibration file records each buffer's name, uncertainty and
  // source in its derivation.
  const std::string file = folder_.Path("new.json");
  ASSERT_EQ(Recalibrate({.base = base_,
                         .buffers = named,
                         .mode = RecalibrationMode::TwoPoint,
                         .calibration = file})
                .status,
            kExitDone);
  // Read back from the written file, not from the printed report.
  const nlohmann::json derivation = nlohmann::json::parse(testing::ReadBytes(file))["derivation"];
  EXPECT_EQ(derivation["buffers"][0]["buffer"], "phthalate");
  EXPECT_EQ(derivation["buffers"][0]["ph"], 4.005);
  EXPECT_EQ(derivation["buffers"][0]["u"], 0.0025);
  EXPECT_NE(derivation["buffers"][1]["source"].get<std::string>().find("2002"), std::string::npos);

  const CommandRun hot =
      Recalibrate({.base = base_,
                   .buffers = folder_.File("hot.csv", "T,buffer,raw\n25,phthalate,1\n60,borax,2\n"),
                   .mode = RecalibrationMode::Gain});
  EXPECT_EQ(hot.status, kExitRefused);
  EXPECT_NE(
      hot.err.find("line 3, column 2: borax (table) is valid from 0 to 50 \u00B0C, not at 60"),
      std::string::npos)
      << hot.err;
}

// --json gives what gain and offset solved, at full precision: the signal
// that sank by a fifth gives the gain 0.8, a transition moved by 0.1 pH the
// offset 0.1; each is null in the other modes.
TEST_F(RecalibrateCommandTest, JsonGivesTheSolvedGainAndOffset) {
  const CommandRun gain = Recalibrate(
      {.base = base_, .buffers = buffers_, .mode = RecalibrationMode::Gain, .json = true});
  ASSERT_EQ(gain.status, kExitDone) << gain.err;
  const nlohmann::json g = nlohmann::json::parse(gain.out);
  ASSERT_TRUE(g["gain"].is_number()) << gain.out;
  // buffers_ hold six decimals of the raw values: the gain to about 1e-6.
  EXPECT_NEAR(g["gain"].get<double>(), 0.8, 1e-5);
  // The new upper plateau is the gain times the base's, to the last bits.
  EXPECT_DOUBLE_EQ(g["gain"].get<double>() * kBase[0], g["params"][0].get<double>());
  EXPECT_TRUE(g["offset"].is_null());

  // Only the midpoint moves, by 0.1 pH; the table reads the curve at pH 6 and 7.5.
  const SigmoidValues moved{kBase[0], kBase[1], kBase[2] + 0.1, kBase[3]};
  const std::string table =
      folder_.File("moved.txt", "6\t" + ShortestText(Raw(moved, 6.0)) + "\n7.5\t" +
                                    ShortestText(Raw(moved, 7.5)) + "\n");
  const CommandRun offset = Recalibrate(
      {.base = base_, .buffers = table, .mode = RecalibrationMode::Offset, .json = true});
  ASSERT_EQ(offset.status, kExitDone) << offset.err;
  const nlohmann::json o = nlohmann::json::parse(offset.out);
  ASSERT_TRUE(o["offset"].is_number()) << offset.out;
  EXPECT_NEAR(o["offset"].get<double>(), 0.1, 1e-9);
  // The offset is exactly the new midpoint minus the base's.
  EXPECT_EQ(o["offset"].get<double>(), o["params"][2].get<double>() - kBase[2]);
  EXPECT_TRUE(o["gain"].is_null());

  const CommandRun twoPoint = Recalibrate(
      {.base = base_, .buffers = buffers_, .mode = RecalibrationMode::TwoPoint, .json = true});
  const nlohmann::json t = nlohmann::json::parse(twoPoint.out);
  EXPECT_TRUE(t["gain"].is_null());
  EXPECT_TRUE(t["offset"].is_null());
}

// A recalibration dated before its base is refused by the history's rule,
// and the history keeps the base as the sensor's latest; the same command
// after the base's moment adds it.
TEST_F(RecalibrateCommandTest, ARecalibrationIsNotAddedBeforeItsBase) {
  // The recalibration is made at 08:00 UTC; the base an hour later.
  ASSERT_EQ(History({"add", base_, "--sensor", "S1", "--at", "2024-05-02T09:00Z"}).status,
            kExitDone);
  // Without --at the recalibration is dated kMay2, 08:00, an hour before its base.
  const CommandRun run = Recalibrate(
      {.base = "sensor:S1", .buffers = buffers_, .mode = RecalibrationMode::Gain, .sensor = "S1"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_NE(run.err.find("a recalibration is not dated before its base: it is dated "
                         "2024-05-02T08:00:00Z, and its base, entry 1, was made "
                         "2024-05-02T09:00:00Z"),
            std::string::npos)
      << run.err;
  const CommandRun list = History({"list", "--sensor", "S1", "--json"});
  // One line: only the base is listed.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
}

// `request` builds the run from the fixture's base path, its buffers' path and its folder;
// `message` must appear in standard error.
struct RefusalCase {
  std::string name;
  std::function<RecalibrateRequest(const std::string& base, const std::string& buffers,
                                   const testing::TempFolder& folder)>
      request;
  std::string message;  // a part of standard error
};

class RecalibrateRefusals : public RecalibrateCommandTest,
                            public ::testing::WithParamInterface<RefusalCase> {};

// In every case the history holds entry 1 of S1, and the run must refuse, print nothing on out,
// write no file and add no recalibration.
TEST_P(RecalibrateRefusals, ExitTwoWithThePlainReasonAndWriteNothing) {
  ASSERT_EQ(History({"add", base_, "--sensor", "S1"}).status, kExitDone);
  RecalibrateRequest request = GetParam().request(base_, buffers_, folder_);
  // A default output path, so each case also shows that nothing is written there.
  if (!request.calibration) request.calibration = folder_.Path("out.json");
  const CommandRun run = Recalibrate(request);
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("out.json")));
  EXPECT_EQ(History({"list"}).out.find("recalibration"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecalibrateRefusals,
    ::testing::Values(
        RefusalCase{"too_few_buffers",
                    [](const std::string& base, const std::string&, const testing::TempFolder& f) {
                      // One buffer, separated by a space, for a mode that needs two.
                      return RecalibrateRequest{.base = base,
                                                .buffers = f.File("one.txt", "7 1.2\n"),
                                                .mode = RecalibrationMode::TwoPoint};
                    },
                    "kalvory: two-point needs at least 2 buffers; 1 given.\n"},
        RefusalCase{"offset_with_a_raw_value_the_base_cannot_read",
                    [](const std::string& base, const std::string&, const testing::TempFolder& f) {
                      // Raw 3.5 is above the base's acid plateau 3.1304, so the base has no pH for
                      // it.
                      return RecalibrateRequest{.base = base,
                                                .buffers = f.File("high.txt", "4 3.5\n"),
                                                .mode = RecalibrationMode::Offset};
                    },
                    "cannot read buffer 1 (pH 4, raw 3.5)"},
        RefusalCase{
            "a_model_that_is_not_the_sigmoid",
            [](const std::string&, const std::string& buffers, const testing::TempFolder& f) {
              return RecalibrateRequest{
                  .base = f.File("exp.json", testing::ExponentialCalibrationFile(0.1, 0.3, "e")),
                  .buffers = buffers,
                  .mode = RecalibrationMode::Gain};
            },
            "defined for the sigmoid model"},
        RefusalCase{"a_damaged_table",
                    [](const std::string& base, const std::string&, const testing::TempFolder& f) {
                      // "x" is no number.
                      return RecalibrateRequest{.base = base,
                                                .buffers = f.File("bad.txt", "7 x\n"),
                                                .mode = RecalibrationMode::Gain};
                    },
                    "the buffers' table "},
        RefusalCase{"no_such_entry",
                    [](const std::string&, const std::string& buffers, const testing::TempFolder&) {
                      // The history holds only entry 1.
                      return RecalibrateRequest{
                          .base = "history:5", .buffers = buffers, .mode = RecalibrationMode::Gain};
                    },
                    "there is no entry 5 in the history file"},
        RefusalCase{"another_sensor_than_the_bases",
                    [](const std::string&, const std::string& buffers, const testing::TempFolder&) {
                      // history:1 is of S1, so --sensor S2 contradicts the base.
                      return RecalibrateRequest{.base = "history:1",
                                                .buffers = buffers,
                                                .mode = RecalibrationMode::Gain,
                                                .sensor = "S2"};
                    },
                    "--sensor 'S2' is not the sensor of the base"},
        RefusalCase{
            "a_base_file_of_another_sensor",
            [](const std::string& base, const std::string& buffers, const testing::TempFolder&) {
              // The file is entry 1 of S1 by content, so the history's link rule refuses S2.
              return RecalibrateRequest{.base = base,
                                        .buffers = buffers,
                                        .mode = RecalibrationMode::Gain,
                                        .sensor = "S2"};
            },
            "kalvory: a recalibration is kept with its base's sensor: the base \""},
        RefusalCase{
            "a_sensor_name_the_history_refuses",
            [](const std::string& base, const std::string& buffers, const testing::TempFolder&) {
              return RecalibrateRequest{
                  .base = base, .buffers = buffers, .mode = RecalibrationMode::Gain, .sensor = ""};
            },
            "kalvory: --sensor: the sensor's name is empty"},
        RefusalCase{
            "writing_over_the_base",
            [](const std::string& base, const std::string& buffers, const testing::TempFolder&) {
              // The output path is the base file itself, which counts as an input because it is
              // not from the history.
              return RecalibrateRequest{.base = base,
                                        .buffers = buffers,
                                        .mode = RecalibrationMode::Gain,
                                        .calibration = base};
            },
            "is the base calibration, which it would replace"},
        RefusalCase{
            "writing_over_the_buffers_through_a_link",
            [](const std::string&, const std::string& buffers, const testing::TempFolder& f) {
              const std::string link = f.Path("link.txt");
              std::filesystem::create_symlink(buffers, link);
              // The output is a symlink to the buffers' table, and the refusal still names the
              // table.
              return RecalibrateRequest{.base = "history:1",
                                        .buffers = buffers,
                                        .mode = RecalibrationMode::Gain,
                                        .calibration = link};
            },
            "is the buffers' table, which it would replace"}),
    CaseName());

// No history exists here; the table must still not be overwritten.
TEST_F(RecalibrateCommandTest, TheBuffersAreNeverReplacedByTheResult) {
  const std::string before = testing::ReadBytes(buffers_);
  const CommandRun run = Recalibrate({.base = base_,
                                      .buffers = buffers_,
                                      .mode = RecalibrationMode::Gain,
                                      .calibration = buffers_});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.err, "kalvory: --calibration " + buffers_ +
                         " is the buffers' table, which it would replace\n");
  EXPECT_EQ(testing::ReadBytes(buffers_), before);
}

TEST_F(RecalibrateCommandTest, ARetiredEntryIsNoBaseHoweverItIsNamed) {
  ASSERT_EQ(History({"add", base_, "--sensor", "S1", "--at", "2024-04-01T09:00Z"}).status,
            kExitDone);
  // Retired at kMay2, so the messages show 2024-05-02T08:00:00Z.
  ASSERT_EQ(History({"retire", "1", "--reason", "wrong buffer"}).status, kExitDone);
  struct Named {
    std::string base;
    std::optional<std::string> sensor;
    std::string said;
  };
  // Retired entry 1 is named as a history entry, as a file with a sensor, and as the sensor's
  // active calibration.
  for (const Named& named : std::vector<Named>{
           {"history:1", std::nullopt,
            "kalvory: entry 1 of the history file " + history_ +
                " was retired 2024-05-02T08:00:00Z (wrong buffer), and a retired calibration is "
                "no base for a recalibration\n"},
           // The same calibration as a file, to be added to the sensor's history.
           {base_, "S1",
            "kalvory: the base \"" + base_ + "\", entry 1 of the history file " + history_ +
                ", was retired 2024-05-02T08:00:00Z (wrong buffer)"},
           {"sensor:S1", std::nullopt, "has no active calibration of the sensor 'S1'"}}) {
    const CommandRun run = Recalibrate({.base = named.base,
                                        .buffers = buffers_,
                                        .mode = RecalibrationMode::Gain,
                                        .calibration = folder_.Path("new.json"),
                                        .sensor = named.sensor});
    EXPECT_EQ(run.status, kExitRefused) << named.base;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(named.said), std::string::npos) << run.err;
    // Each refusal leaves no output file.
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("new.json")));
  }
  // No run added a recalibration.
  EXPECT_EQ(History({"list"}).out.find("recalibration"), std::string::npos);
}

}  // namespace
}  // namespace kalvory
