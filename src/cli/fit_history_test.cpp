// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/fit_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "cli/testing/fit_runs.h"
#include "history/location/history_location.h"

namespace kalvory {
namespace {

using testing::FitRun;
using testing::kCreated;
using testing::kExamples;
using testing::kNow;
using testing::ParseFit;
using testing::SingleFit;

// kCreated in UTC.
const UtcTime kCreatedUtc = std::chrono::sys_days(std::chrono::year(2026) / 12 / 17) +
                            std::chrono::hours(8) + std::chrono::minutes(5);

// Fixed kNow, kCreated and kCreatedUtc date every run alike. The default environment gives no
// history place, so a call without --history finds none.
FitRun FitIntoHistory(const std::vector<std::string_view>& args,
                      const HistoryEnvironment& environment = {}) {
  std::ostringstream out, err;
  const int status =
      RunSingleFitIntoHistory(ParseFit(args), environment, kNow, kCreated, kCreatedUtc, out, err);
  return {status, out.str(), err.str()};
}

TEST(RunSingleFitIntoHistory, KeepsTheFitsOwnCalibrationFileBesideItsResult) {
  const testing::TempFolder folder;
  const std::string table = kExamples + "p01.txt";
  // Both result formats are checked, since the history must not change what either prints.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    // A history each: the two fits make the same file, which one history
    // keeps once.
    const std::string history = folder.Path(json ? "history-json.sqlite" : "history.sqlite");
    const std::string calibration = folder.Path(json ? "p01-json.json" : "p01.json");
    std::vector<std::string_view> args = {table,   "--sensor",      "PSt3-0417", "--operator",
                                          "Ann",   "--note",        "new foil",  "--history",
                                          history, "--calibration", calibration};
    // The same fit without --sensor or the other options. Its output is the baseline that the kept
    // run must match.
    std::vector<std::string_view> plain = {table};
    if (json) {
      args.push_back("--json");
      plain.push_back("--json");
    }
    const FitRun run = FitIntoHistory(args);
    ASSERT_EQ(run.status, kExitDone) << run.err;
    // Standard output is the fit's, byte for byte; the entry is said on
    // standard error.
    EXPECT_EQ(run.out, SingleFit(plain).out);
    // Entry 1, because each format's history file is new.
    EXPECT_EQ(run.err, "Kept as entry 1 in the history file " + history + ".\n");

    // Reopened after the command, so the checks read what reached the file.
    const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = false});
    // The kept file is the one --calibration wrote, made at the fit's moment.
    EXPECT_EQ(store->Export(1), testing::ReadBytes(calibration));
    const std::optional<Entry> entry = store->Show(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->sensor, "PSt3-0417");
    EXPECT_EQ(entry->operatorName, "Ann");
    EXPECT_EQ(entry->note, "new foil");
    // Without --at, the entry takes createdUtc, the moment kCreated names.
    EXPECT_EQ(entry->created, kCreatedUtc);
    EXPECT_EQ(entry->kind, CalibrationKind::Full);
  }
}

// --at dates the entry; the file keeps the moment it was written.
TEST(RunSingleFitIntoHistory, AnEntryMadeAtAGivenMoment) {
  const testing::TempFolder folder;
  const std::string history = folder.Path("history.sqlite");
  // A time with its own offset, so no local time zone is needed.
  const FitRun run = FitIntoHistory({kExamples + "p01.txt", "--sensor", "S1", "--at",
                                     "2026-11-30T15:20:00+01:00", "--history", history});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const std::unique_ptr<HistoryStore> store = OpenHistoryStore(history, {.create = false});
  const std::optional<Entry> entry = store->Show(1);
  ASSERT_TRUE(entry);
  // 15:20 at +01:00 is 14:20 UTC, the time the entry must carry.
  EXPECT_EQ(entry->created, std::chrono::sys_days(std::chrono::year(2026) / 11 / 30) +
                                std::chrono::hours(14) + std::chrono::minutes(20));
  // The file still names kCreated, the moment of the command, not the --at time.
  EXPECT_NE(store->Export(1).value_or("").find(kCreated), std::string::npos);
}

TEST(RunSingleFitIntoHistory, KeepsNothingWithoutACalibration) {
  const testing::TempFolder folder;
  const std::string history = folder.Path("history.sqlite");
  const struct {
    const char* name;
    std::string table;
    int status;
  } cases[] = {
      {"missing_table", folder.Path("none.txt"), kExitRefused},
      {"three_points", folder.File("three.txt", "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n"),
       kExitRefused},
      // Every evaluation overflows: the search ends without a finite result.
      {"failed_fit",
       folder.File("huge.txt", "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n9.4 1e308\r\n10.1 2.9\r\n"),
       kExitFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same history path. Because none keeps anything, each case starts with no
    // file there.
    const FitRun run = FitIntoHistory({c.table, "--sensor", "S1", "--history", history});
    EXPECT_EQ(run.status, c.status) << run.err;
    // No "Kept as entry" line may appear when nothing was added.
    EXPECT_EQ(run.err.find("Kept"), std::string::npos) << run.err;
    // The history file is not even created, so a failed fit leaves no empty database behind.
    EXPECT_FALSE(std::filesystem::exists(history));
  }
}

TEST(RunSingleFitIntoHistory, AHistoryThatFailsFailsTheCommandAfterTheResult) {
  const testing::TempFolder folder;
  const std::string table = kExamples + "p02.txt";
  // The plain fit's output, which must be printed even when the history fails.
  const std::string plain = SingleFit({table}).out;
  // A folder where the history file should be, so opening it as a file fails.
  std::filesystem::create_directory(folder.Path("folder.sqlite"));
  const struct {
    const char* name;
    std::string history;
    int status;
    std::string err;  // the end of standard error
  } cases[] = {
      {"folder", folder.Path("folder.sqlite"), kExitFailure,
       "the history file " + folder.Path("folder.sqlite") + " is a folder, not a file\n"},
      {"missing_folder", folder.Path("none/history.sqlite"), kExitFailure,
       "the folder " + folder.Path("none") + " does not exist\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FitRun run = FitIntoHistory({table, "--sensor", "S1", "--history", c.history});
    // Status 1, the add's failure, although the fit itself succeeded.
    EXPECT_EQ(run.status, c.status);
    // The fit's result is already printed before the history is opened.
    EXPECT_EQ(run.out, plain);
    // Only the end is compared, since the add's message closes standard error.
    EXPECT_TRUE(run.err.ends_with(c.err)) << run.err;
  }

  // The same table fitted twice within one second gives the same file, which
  // the history keeps once.
  const std::string history = folder.Path("history.sqlite");
  // The first fit of the table creates entry 1.
  ASSERT_EQ(FitIntoHistory({table, "--sensor", "S1", "--history", history}).status, kExitDone);
  // kCreated is fixed, so this second fit makes byte-identical text and counts as the same second.
  const FitRun again = FitIntoHistory({table, "--sensor", "S1", "--history", history});
  // A duplicate file is refused with status 2, and its result is printed all the same.
  EXPECT_EQ(again.status, kExitRefused);
  EXPECT_EQ(again.out, plain);
  EXPECT_NE(again.err.find("kalvory: the calibration of " + table + " is in the history file " +
                           history + " already, as entry 1"),
            std::string::npos)
      << again.err;
}

TEST(RunSingleFitIntoHistory, FindsItsHistoryAsTheHistoryCommandsDo) {
  const testing::TempFolder folder;
  const std::string table = kExamples + "p03.txt";
  // The default file, its folders made for the user.
  const FitRun made = FitIntoHistory({table, "--sensor", "S1"},
                                     {std::nullopt, folder.Path("data"), folder.Path("home")});
  EXPECT_EQ(made.status, kExitDone) << made.err;
  // The kalvory folder did not exist before, so the command created it.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path("data/kalvory/history.sqlite")));
  // KALVORY_HISTORY.
  const FitRun variable =
      FitIntoHistory({table, "--sensor", "S1"}, {folder.Path("lab.sqlite"), std::nullopt, {}});
  // Entry 1, because the KALVORY_HISTORY file is new and separate from the default one.
  EXPECT_EQ(variable.err,
            "Kept as entry 1 in the history file " + folder.Path("lab.sqlite") + ".\n");
  // No place at all: nothing is fitted.
  const FitRun nowhere = FitIntoHistory({table, "--sensor", "S1"});
  EXPECT_EQ(nowhere.status, kExitFailure);
  // Empty output, because the place is resolved before the fit and its absence stops the command.
  EXPECT_EQ(nowhere.out, "");
  EXPECT_EQ(nowhere.err, "kalvory: " + std::string(kNoHistoryPlace) + "\n");
}

// The calibration file or the report written over the history itself would
// lose every calibration it keeps: refused before the fit, and the history
// keeps its entry.
TEST(RunSingleFitIntoHistory, NeverWritesAFileOverTheHistory) {
  const testing::TempFolder folder;
  const std::string history = folder.Path("history.sqlite");
  const std::string table = kExamples + "p01.txt";
  // A first entry, so the history holds something a write over it would lose.
  ASSERT_EQ(FitIntoHistory({table, "--sensor", "S1", "--history", history}).status, kExitDone);
  // The history's bytes, compared after each refused run.
  const std::string before = testing::ReadBytes(history);
  for (const std::string_view option : {"--calibration", "--report"}) {
    const FitRun run = FitIntoHistory(
        {kExamples + "p02.txt", "--sensor", "S1", "--history", history, option, history});
    EXPECT_EQ(run.status, kExitRefused) << option;
    EXPECT_EQ(run.err, "kalvory: " + std::string(option) + " " + history +
                           " is the history, which it would replace\n");
    // The bytes are unchanged, because the refusal comes before the fit and before the history is
    // touched.
    EXPECT_EQ(testing::ReadBytes(history), before) << option;
  }
}

}  // namespace
}  // namespace kalvory
