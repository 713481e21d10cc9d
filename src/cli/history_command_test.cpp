// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/history_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Json = nlohmann::ordered_json;

// The fixed clock for every run, at 08:00 UTC. Retirements are stamped with it, and the limit on
// --at is measured from it.
const UtcTime kNow =
    std::chrono::sys_days(std::chrono::year(2024) / 4 / 30) + std::chrono::hours(8);

// Local time one hour east of UTC.
std::optional<UtcTime> CentralEuropeanWinter(std::chrono::local_seconds local) {
  // Takes local time to be one hour ahead of UTC and subtracts that hour, so local 10:00 becomes
  // 09:00 UTC. It never returns none, so no local time is refused as ambiguous.
  return UtcTime(local.time_since_epoch() - std::chrono::hours(1));
}

// One run's exit status, with everything it wrote to `out` and to `err`.
struct HistoryRun {
  int status;
  std::string out;
  std::string err;
};

// Three calibrations of one sensor, and a history file of their own.
class HistoryCommandTest : public ::testing::Test {
 protected:
  // The three files differ in their parameters and names, so no file is a duplicate of another.
  // Their pH0 falls by 0.021 from each file to the next, which the drift test relies on. All three
  // share the same standard errors.
  HistoryCommandTest() : history_(folder_.Path("history.sqlite")) {
    const SigmoidValues params[] = {{0.4213, 3.1304, 6.8051, 0.8459},
                                    {0.4183, 3.0704, 6.7841, 0.8459},
                                    {0.4153, 3.0104, 6.7631, 0.8459}};
    for (int i = 0; i < 3; ++i) {
      const std::string name = "cal" + std::to_string(i + 1);
      files_.push_back(folder_.File(
          name + ".json", testing::SigmoidCalibrationFile(
                              params[i], SigmoidValues{0.0041, 0.0118, 0.0123, 0.0167}, name)));
    }
  }

  // Runs the command as the program would, with kNow as the clock, the one-hour-east local time,
  // and the given environment standing in for the process's variables.
  HistoryRun History(std::vector<std::string> args, const HistoryEnvironment& environment) {
    std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    const int status = RunHistory(views, environment, kNow, CentralEuropeanWinter, out, err);
    return {status, out.str(), err.str()};
  }
  // With --history naming the test's file.
  HistoryRun History(std::vector<std::string> args) {
    // The option comes after the command's own arguments, so the parser must accept options after
    // positional ones.
    args.push_back("--history");
    args.push_back(history_);
    return History(std::move(args), {});
  }

  // The three calibrations added a week apart; a failed add fails the test.
  void AddThree() {
    // These times end in Z, so they are taken as UTC and the local-time function is never asked.
    const char* times[] = {"2024-04-01T09:00Z", "2024-04-08T09:00Z", "2024-04-15T09:00Z"};
    for (int i = 0; i < 3; ++i) {
      const HistoryRun run =
          History({"add", files_[static_cast<size_t>(i)], "--sensor", "S1", "--at", times[i]});
      ASSERT_EQ(run.status, kExitDone) << run.err;
      // Entry numbers start at 1 and follow the order of the adds. A failed add stops the
      // fixture's caller at once.
      ASSERT_EQ(run.out, std::to_string(i + 1) + "\n");
    }
  }

  testing::TempFolder folder_;
  std::string history_;
  std::vector<std::string> files_;
};

TEST_F(HistoryCommandTest, ASensorsLifeFromAddToTheLatestFile) {
  // The first add makes the history; its number alone is printed.
  const HistoryRun first = History({"add", files_[0], "--sensor", "S1", "--operator", "Ann",
                                    "--note", "new foil", "--at", "2024-04-01T10:00"});
  ASSERT_EQ(first.status, kExitDone) << first.err;
  EXPECT_EQ(first.out, "1\n");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(History({"add", files_[1], "--sensor", "S1", "--at", "2024-04-08T09:00Z"}).out, "2\n");

  // `list --json` prints JSON lines, one object per entry in number order, not one array.
  const HistoryRun list = History({"list", "--json"});
  ASSERT_EQ(list.status, kExitDone) << list.err;
  std::istringstream lines(list.out);
  std::string line;
  std::getline(lines, line);
  const Json entry = Json::parse(line);
  // The documented shape, in its order; local 10:00 at +01:00 is 09:00 UTC.
  EXPECT_EQ(entry.dump(), R"({"id":1,"sensor":"S1","created":"2024-04-01T09:00:00Z","kind":"full",)"
                          R"("operator":"Ann","note":"new foil","status":"active","base":null,)"
                          R"("params":[0.4213,3.1304,6.8051,0.8459],)"
                          R"("standard_errors":[0.0041,0.0118,0.0123,0.0167]})");
  std::getline(lines, line);
  EXPECT_EQ(Json::parse(line)["id"], 2);
  // Exactly two lines: one for each entry added.
  EXPECT_FALSE(std::getline(lines, line));

  // The latest is the second until it is retired, then the first again.
  ASSERT_EQ(History({"latest", "--sensor", "S1", folder_.Path("latest.json")}).status, kExitDone);
  EXPECT_EQ(testing::ReadBytes(folder_.Path("latest.json")), testing::ReadBytes(files_[1]));
  const HistoryRun retire = History({"retire", "2", "--reason", "wrong buffer"});
  EXPECT_EQ(retire.status, kExitDone) << retire.err;
  ASSERT_EQ(History({"latest", "--sensor", "S1", folder_.Path("latest.json")}).status, kExitDone);
  EXPECT_EQ(testing::ReadBytes(folder_.Path("latest.json")), testing::ReadBytes(files_[0]));
  // A retired entry can still be exported by its number.
  ASSERT_EQ(History({"export", "2", folder_.Path("second.json")}).status, kExitDone);
  EXPECT_EQ(testing::ReadBytes(folder_.Path("second.json")), testing::ReadBytes(files_[1]));

  const Json shown = Json::parse(History({"show", "2", "--json"}).out);
  EXPECT_EQ(shown["status"], "retired");
  EXPECT_EQ(shown["retired"]["reason"], "wrong buffer");
  EXPECT_EQ(shown["retired"]["at"], "2024-04-30T08:00:00Z");
  // The hash is 64 characters, the hex length of a SHA-256 digest; the text view labels it
  // SHA-256.
  EXPECT_EQ(shown["content_hash"].get<std::string>().size(), 64u);
  EXPECT_NE(History({"show", "2"}).out.find("retired 2024-04-30T08:00:00Z: wrong buffer"),
            std::string::npos);
}

TEST_F(HistoryCommandTest, TheCsvHoldsEveryNumberExactly) {
  AddThree();
  // Each number must read back exactly, so the cells hold the shortest round-trip text. Captions
  // that contain a comma are quoted, and records end with CR LF.
  const HistoryRun csv = History({"list", "--sensor", "S1", "--csv"});
  ASSERT_EQ(csv.status, kExitDone) << csv.err;
  const std::string header =
      "id,sensor,created,kind,status,base,operator,note,\"I(R,min)\",\"I(R,max)\",pH0,dpH,"
      "\"SE(I(R,min))\",\"SE(I(R,max))\",SE(pH0),SE(dpH)\r\n";
  EXPECT_EQ(csv.out.substr(0, header.size()), header);
  // Entry 3 has no base, operator or note, so those cells stay empty between the commas.
  EXPECT_NE(csv.out.find("\r\n3,S1,2024-04-15T09:00:00Z,full,active,,,,0.4153,3.0104,6.7631,"
                         "0.8459,0.0041,0.0118,0.0123,0.0167\r\n"),
            std::string::npos)
      << csv.out;
}

// Names and notes are kept as typed; only their CSV cells are guarded, so
// that a spreadsheet never takes them as formulas. Numbers keep their sign.
TEST_F(HistoryCommandTest, TheCsvNeverHandsASpreadsheetAFormula) {
  // A negative first parameter checks that number columns are left unguarded, so -0.5 keeps its
  // sign.
  const std::string negative = folder_.File(
      "negative.json",
      testing::SigmoidCalibrationFile({-0.5, 3.1304, 6.8051, 0.8459},
                                      SigmoidValues{0.0041, 0.0118, 0.0123, 0.0167}, "negative"));
  // Sensor, operator and note each begin with a character a spreadsheet treats as the start of a
  // formula.
  ASSERT_EQ(History({"add", negative, "--sensor", "=HYPERLINK(\"http://x\")", "--operator", "+1",
                     "--note", "-2", "--at", "2024-04-01T09:00Z"})
                .status,
            kExitDone);
  ASSERT_EQ(History({"add", files_[0], "--sensor", "@SUM(A1)", "--operator", "Ann", "--note",
                     "\tindented", "--at", "2024-04-02T09:00Z"})
                .status,
            kExitDone);
  const HistoryRun csv = History({"list", "--csv"});
  ASSERT_EQ(csv.status, kExitDone) << csv.err;
  // A guarded cell gains a leading apostrophe. A cell that holds quotes is then wrapped in quotes,
  // with its inner quotes doubled.
  EXPECT_NE(csv.out.find("\r\n1,\"'=HYPERLINK(\"\"http://x\"\")\",2024-04-01T09:00:00Z,full,"
                         "active,,'+1,'-2,-0.5,3.1304,"),
            std::string::npos)
      << csv.out;
  // The tab stays inside the note's cell: only the text tables replace tabs with blanks.
  EXPECT_NE(csv.out.find("\r\n2,'@SUM(A1),2024-04-02T09:00:00Z,full,active,,Ann,'\tindented,"),
            std::string::npos)
      << csv.out;
  // Kept as typed, and shown so everywhere else.
  const std::string json = History({"list", "--json"}).out;
  EXPECT_NE(json.find(R"j("sensor":"=HYPERLINK(\"http://x\")")j"), std::string::npos) << json;
}

TEST_F(HistoryCommandTest, DriftPrintsItsShapeAndFewCalibrationsSaySo) {
  AddThree();
  // With entry 3 retired, two active calibrations are left. That is too few for parameters, which
  // become null, and a few-calibrations flag is raised. The next date falls thirty days, the
  // default interval, after the latest active entry.
  History({"retire", "3", "--reason", "wrong buffer"});
  Json two = Json::parse(History({"drift", "--sensor", "S1", "--json"}).out);
  EXPECT_EQ(two["calibrations"], 2);
  EXPECT_TRUE(two["parameters"].is_null());
  EXPECT_EQ(two["flags"].back()["code"], "few-calibrations");
  EXPECT_EQ(two["latest"], "2024-04-08T09:00:00Z");
  EXPECT_EQ(two["next_due"], "2024-05-08T09:00:00Z");

  // 6.8051, 6.7841, 6.7631 a week apart: 0.003 pH a day.
  History({"add", files_[2], "--sensor", "S2"});  // the same file: refused, nothing added
  // Same parameters as cal3 under a different name, so the file is new to the history and is
  // accepted.
  const std::string third = folder_.File(
      "cal4.json",
      testing::SigmoidCalibrationFile({0.4153, 3.0104, 6.7631, 0.8459},
                                      SigmoidValues{0.0041, 0.0118, 0.0123, 0.0167}, "cal4"));
  ASSERT_EQ(History({"add", third, "--sensor", "S1", "--at", "2024-04-15T09:00Z"}).out, "4\n");
  // The measured rate of 0.003 a day exceeds --max-drift 0.0029, which raises the drift flag.
  // --now lies one second past fourteen days after the latest entry, so the fourteen-day interval
  // has run out and the expired flag follows.
  const HistoryRun drift = History({"drift", "--sensor", "S1", "--json", "--max-drift", "0.0029",
                                    "--interval", "14", "--now", "2024-04-29T09:00:01Z"});
  ASSERT_EQ(drift.status, kExitDone) << drift.err;
  const Json report = Json::parse(drift.out);
  std::vector<std::string> keys;
  // The order of the report's keys is part of its documented shape, so it is checked exactly.
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"sensor", "calibrations", "parameters", "flags",
                                            "latest", "next_due"}));
  std::vector<std::string> names;
  for (const auto& [key, value] : report["parameters"].items()) names.push_back(key);
  EXPECT_EQ(names, (std::vector<std::string>{"I(R,min)", "I(R,max)", "pH0", "dpH"}));
  // The active entries 1, 2 and 4 lie 0, 7 and 14 days apart with pH0 6.8051, 6.7841 and 6.7631.
  // That is -0.021 every seven days, or -0.003 a day.
  EXPECT_NEAR(report["parameters"]["pH0"]["per_day"].get<double>(), -0.003, 1e-12);
  EXPECT_EQ(report["parameters"]["pH0"]["ci95"].size(), 2u);
  std::vector<std::string> codes;
  for (const Json& flag : report["flags"]) codes.push_back(flag["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"drift", "expired"}));
  // 0.05 pH at 0.003 a day is 16.7 days, beyond the 14 allowed.
  EXPECT_EQ(report["next_due"], "2024-04-29T09:00:00Z");
  // No options: the default drift limit and interval apply, and the fixture's clock is used as
  // now.
  const HistoryRun text = History({"drift", "--sensor", "S1"});
  EXPECT_NE(text.out.find("\n  pH0       -0.003 "), std::string::npos) << text.out;
  // 16.7 days after the latest, within the default 30.
  EXPECT_NE(text.out.find("Next calibration due: 2024-05-02T0"), std::string::npos) << text.out;
}

// One refused input: its arguments, the exit status it must end with, and a part of its message.
struct RefusalCase {
  std::string name;
  std::vector<std::string> args;  // after "history"; the test's --history is added
  int status;
  std::string said;  // a part of the message
};

class HistoryRefusalTest : public HistoryCommandTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal leaves `out` empty and puts its message on `err`, beginning with "kalvory: ".
TEST_P(HistoryRefusalTest, SaysWhyWithItsExitStatusAndPrintsNothing) {
  AddThree();
  const RefusalCase& c = GetParam();
  std::vector<std::string> args = c.args;
  for (std::string& arg : args) {
    // The paths exist only once the fixture is built, so the cases name them with these
    // placeholders.
    if (arg == "CAL") arg = files_[0];
    if (arg == "FOLDER") arg = folder_.Root().string();
    if (arg == "HISTORY") arg = history_;
  }
  // A case that names its own --history runs with an empty environment, and the fixture's history
  // is not appended to it.
  const bool ownHistory = std::find(args.begin(), args.end(), "--history") != args.end();
  const HistoryRun run = ownHistory ? History(args, {}) : History(args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  EXPECT_EQ(run.err.rfind("kalvory: ", 0), 0u) << run.err;
}

// Status 2 is for input the program refuses; status 1 is for what it cannot do, such as writing
// into a folder or opening a file that is not a history. The not_a_calibration_file case passes
// the history database as the calibration file.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HistoryRefusalTest,
    ::testing::Values(
        RefusalCase{"the_same_file_again",
                    {"add", "CAL", "--sensor", "S9"},
                    2,
                    "already, as entry 1 (sensor 'S1', 2024-04-01T09:00:00Z)"},
        RefusalCase{
            "not_a_calibration_file", {"add", "HISTORY", "--sensor", "S1"}, 2, "not valid JSON"},
        RefusalCase{"a_sensor_with_a_trailing_blank",
                    {"add", "CAL", "--sensor", "S1 "},
                    2,
                    "begins or ends with a blank"},
        RefusalCase{"a_bad_time",
                    {"add", "CAL", "--sensor", "S1", "--at", "2024-04-31"},
                    2,
                    "'2024-04-31' is not a date"},
        RefusalCase{"a_time_in_the_future",
                    {"add", "CAL", "--sensor", "S1", "--at", "2052-04-30T08:00Z"},
                    2,
                    "--at: '2052-04-30T08:00Z' (2052-04-30T08:00:00Z) is more than a day ahead "
                    "of the clock (2024-04-30T08:00:00Z)"},
        RefusalCase{
            "an_unknown_entry", {"show", "4"}, 2, "there is no entry 4 in the history file"},
        RefusalCase{"an_unknown_sensor",
                    {"drift", "--sensor", "S2"},
                    2,
                    "has no calibration of the sensor 'S2'"},
        RefusalCase{"a_second_retirement",
                    {"retire", "1", "--reason", "x", "--reason", "y"},
                    2,
                    "--reason is given twice"},
        RefusalCase{"an_option_of_another_command",
                    {"sensors", "--json"},
                    2,
                    "history sensors takes no --json"},
        RefusalCase{
            "an_export_over_the_history", {"export", "1", "HISTORY"}, 2, "is the history itself"},
        RefusalCase{"an_export_into_a_folder", {"export", "1", "FOLDER"}, 1, "cannot write"},
        RefusalCase{
            "a_folder_as_history", {"list", "--history", "FOLDER"}, 1, "is a folder, not a file"},
        RefusalCase{"a_calibration_as_history",
                    {"list", "--history", "CAL"},
                    1,
                    "is not an SQLite database"}),
    testing::CaseName());

TEST_F(HistoryCommandTest, TheHistoryOptionBeatsTheVariableWhichBeatsTheDefault) {
  const std::string option = folder_.Path("option.sqlite");
  const std::string variable = folder_.Path("variable.sqlite");
  // The fields are the variable's value, a data folder and a home, in that order, as the later
  // cases show.
  const HistoryEnvironment environment{variable, folder_.Path("data"), folder_.Path("home")};
  EXPECT_EQ(History({"add", files_[0], "--sensor", "S1", "--history", option}, environment).out,
            "1\n");
  // Without --history, the variable's file is used. Each file here is a new history, so each add
  // prints 1.
  EXPECT_EQ(History({"add", files_[0], "--sensor", "S1"}, environment).out, "1\n");
  EXPECT_TRUE(std::filesystem::exists(option));
  EXPECT_TRUE(std::filesystem::exists(variable));
  // While the variable names a file, the data folder is not made.
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("data")));

  // Without the variable (or with it empty): the default file, in a folder
  // made for the user alone.
  const HistoryEnvironment defaults{"", folder_.Path("data"), folder_.Path("home")};
  EXPECT_EQ(History({"add", files_[0], "--sensor", "S1"}, defaults).out, "1\n");
  // The default's folder is made with mode 0700, readable only by its owner.
  struct stat status {};
  ASSERT_EQ(stat(folder_.Path("data/kalvory").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(folder_.Path("data/kalvory/history.sqlite")));
  // Without a data folder, the default lies under home in .local/share/kalvory.
  const HistoryEnvironment home{std::nullopt, std::nullopt, folder_.Path("home")};
  EXPECT_EQ(History({"add", files_[0], "--sensor", "S1"}, home).out, "1\n");
  EXPECT_TRUE(std::filesystem::exists(folder_.Path("home/.local/share/kalvory/history.sqlite")));

  // Nothing named and no home: there is nowhere to look, and the run fails with status 1.
  const HistoryRun nowhere = History({"list"}, {});
  EXPECT_EQ(nowhere.status, kExitFailure);
  EXPECT_NE(nowhere.err.find("HOME is not set"), std::string::npos) << nowhere.err;
}

TEST_F(HistoryCommandTest, AReadingCommandMakesNoHistory) {
  const HistoryEnvironment defaults{std::nullopt, folder_.Path("data"), std::nullopt};
  // A reading command finds no default file and fails (status 1), without making one.
  for (const char* command : {"list", "sensors"}) {
    const HistoryRun run = History({command}, defaults);
    EXPECT_EQ(run.status, kExitFailure) << command;
    EXPECT_NE(run.err.find("there is no history file"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("data")));
  // A refused add makes none either.
  EXPECT_EQ(History({"add", history_, "--sensor", "S1"}, defaults).status, kExitRefused);
  EXPECT_FALSE(std::filesystem::exists(folder_.Path("data")));
}

// The help lists every command, within 80 columns.
TEST(HistoryUsage, HelpListsEveryCommand) {
  std::ostringstream out, err;
  // --help after a command still prints the whole help. The environment is empty, which shows that
  // help needs no place for the history.
  const std::vector<std::string_view> args = {"drift", "--help"};
  EXPECT_EQ(RunHistory(args, {}, kNow, CentralEuropeanWinter, out, err), kExitDone);
  for (const char* command : {"add ", "list ", "show ", "export ", "latest ", "retire ", "sensors ",
                              "drift ", "--history", "KALVORY_HISTORY"}) {
    EXPECT_NE(out.str().find(command), std::string::npos) << command;
  }
  std::istringstream lines(out.str());
  // Each help line must fit in 80 columns, so the help reads on a plain terminal.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80U) << line;
}

}  // namespace
}  // namespace kalvory
