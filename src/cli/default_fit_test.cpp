// SPDX-License-Identifier: GPL-3.0-or-later
// What `--fit` does when told nothing of a method: least squares from the
// table's own start, replicates taken with their lack-of-fit test, and a
// flagged fit's calibration kept only at the user's word.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "cli/batch_fit.h"
#include "cli/fit_history.h"
#include "cli/single_fit.h"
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
using testing::TempFolder;

const std::string kTestData = std::string(KALVORY_TEST_DATA_DIR) + "/";

nlohmann::json JsonOf(const FitRun& run) {
  return nlohmann::json::parse(run.out.substr(0, run.out.find('\n')));
}

bool Near(double value, double expected, double relative) {
  return std::abs(value - expected) <= relative * std::abs(expected);
}

std::vector<std::string> WarningCodes(const nlohmann::json& json) {
  std::vector<std::string> codes;
  for (const auto& warning : json["analysis"]["warnings"]) codes.push_back(warning["code"]);
  return codes;
}

bool HasWarning(const nlohmann::json& json, const std::string& code) {
  const std::vector<std::string> codes = WarningCodes(json);
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The least-squares optimum of each table, computed independently: scipy 1.10
// least_squares (method "lm", tolerances 1e-15) from 60 starts over the
// table's pH range. The derived tables are noise-free, so their optimum is
// zero but for the 8 significant digits they were rounded to. The downhill
// search from the start-up values ended at pH0 -1.0 to -3.1 on the derived
// tables (sum of squares 12.7), at -61,900 on A01-y1 and at 5.2 times the
// optimum on H04-y2.
TEST(DefaultFit, ReachesTheOptimumOfEveryRealAndDerivedTable) {
  const struct {
    const char* table;
    double sumOfSquares;
    double ph0;
  } cases[] = {
      {"real/clophfit-A01-y1.txt", 9536024.689326182, 7.982845031815648},
      {"real/clophfit-A01-y2.txt", 8411.123580928637, 8.11409014980127},
      {"real/clophfit-H04-y2.txt", 660806.6187752734, 6.676683178161053},
      {"derived/dlr-ph-t-model-10C.txt", 2.1262295089397677e-15, 7.131060549212153},
      {"derived/dlr-ph-t-model-20C.txt", 1.4433012722278175e-15, 7.036211401960728},
      {"derived/dlr-ph-t-model-30C.txt", 3.929318608365342e-15, 6.941078755122402},
      {"derived/dlr-ph-t-model-40C.txt", 7.291601284360391e-15, 6.847713233207554},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const FitRun run = SingleFit({kTestData + c.table, "--json"});
    ASSERT_EQ(run.status, kExitDone) << run.err;
    const nlohmann::json json = JsonOf(run);
    EXPECT_EQ(json["method"], "lm");
    // Within 1e-6 of the optimum, or of the rounding floor of a noise-free
    // table.
    const double sumOfSquares = json["sum_of_squares"];
    EXPECT_LE(std::abs(sumOfSquares - c.sumOfSquares), 1e-6 * c.sumOfSquares + 1e-13)
        << sumOfSquares;
    EXPECT_TRUE(Near(json["params"][2], c.ph0, 1e-6)) << json["params"];
    EXPECT_FALSE(HasWarning(json, "better-fit-exists")) << run.out;
  }
}

// The method follows from what was given: the search's own settings ask for
// the search, so that a script written for it gets the numbers it always got.
TEST(DefaultFit, MethodFollowsTheOptionsGiven) {
  const std::string table = kExamples + "p01.txt";
  const struct {
    const char* name;
    std::vector<std::string_view> args;
    FitMethod method;
    bool selfStart;
  } cases[] = {
      {"nothing_given", {table}, FitMethod::LeastSquares, true},
      {"guess_asks_for_the_search", {table, "--guess", "0.3,3,7,0.6"}, FitMethod::Simplex, false},
      {"tolerance_asks_for_the_search", {table, "--tolerance", "0"}, FitMethod::Simplex, false},
      {"max_iters_asks_for_the_search", {table, "--max-iters", "10"}, FitMethod::Simplex, false},
      {"simplex_named", {table, "--method", "simplex"}, FitMethod::Simplex, false},
      {"lm_with_a_guess",
       {table, "--method", "lm", "--guess", "0.3,3,7,0.6"},
       FitMethod::LeastSquares,
       false},
      {"another_model_keeps_the_search",
       {table, "--model", "a/(1+Exp(b-cx))"},
       FitMethod::Simplex,
       false},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseFit(c.args);
    EXPECT_EQ(line.method, c.method) << c.name;
    EXPECT_EQ(line.selfStart, c.selfStart) << c.name;
  }
  const std::vector<std::string_view> refused = {"--fit", table,         "--method",
                                                 "lm",    "--max-iters", "10"};
  EXPECT_EQ(ParseCommandLine(refused).error,
            "--max-iters sets the simplex search; --method lm stops by its own tolerances");
}

// Three wells at each pH: least squares counts every point, and the
// replicates give the lack-of-fit test, against an independent computation
// (testdata/replicates/README.md). The search keeps refusing equal pH values.
TEST(DefaultFit, TakesReplicatesWithTheirLackOfFitTest) {
  const TempFolder folder;
  const std::string table = kTestData + "replicates/plate-falling.txt";
  const std::string report = folder.Path("report.txt");
  const FitRun run = SingleFit({table, "--json", "--report", report});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  EXPECT_EQ(run.err, "");
  const nlohmann::json json = JsonOf(run);
  EXPECT_EQ(json["points"], 27);
  EXPECT_TRUE(Near(json["sum_of_squares"], 2234533.697782391, 1e-6)) << json["sum_of_squares"];
  const nlohmann::json& analysis = json["analysis"];
  EXPECT_EQ(analysis["dof"], 23);
  const nlohmann::json& test = analysis["lack_of_fit"];
  EXPECT_EQ(test["dof_lack_of_fit"], 5);
  EXPECT_EQ(test["dof_pure_error"], 18);
  EXPECT_TRUE(Near(test["sum_of_squares_pure_error"], 1412513.1644666684, 1e-9));
  EXPECT_TRUE(Near(test["f"], 2.0950416565172008, 1e-5)) << test["f"];
  EXPECT_TRUE(Near(test["p_value"], 0.11323935140004901, 1e-5)) << test["p_value"];
  EXPECT_FALSE(HasWarning(json, "lack-of-fit"));
  // The report lists every point, replicates included.
  const std::string bytes = testing::ReadBytes(report);
  EXPECT_NE(bytes.find("09.01                                                3827.49\r\n"),
            std::string::npos)
      << bytes;
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 18 + 27) << bytes;

  const FitRun text = SingleFit({table});
  EXPECT_NE(text.out.find("\nLack of fit: F = 2.095 (5, 18 degrees of freedom), p = 0.113\n"),
            std::string::npos)
      << text.out;

  const nlohmann::json twoSteps =
      JsonOf(SingleFit({kTestData + "replicates/plate-two-steps.txt", "--json"}));
  EXPECT_LT(twoSteps["analysis"]["lack_of_fit"]["p_value"], 0.01);
  EXPECT_TRUE(HasWarning(twoSteps, "lack-of-fit")) << twoSteps["analysis"]["warnings"];

  const FitRun search = SingleFit({table, "--method", "simplex"});
  EXPECT_EQ(search.status, kExitRefused);
  EXPECT_EQ(search.err, table + ": pH value for row  1 and  2 are equal, please change.\n" + table +
                            ": No significant data\n");
}

// The derived table of 10 °C by the search from the start-up values: the
// search stops far from the optimum, and the analysis says so.
const std::string kFlaggedTable = kTestData + "derived/dlr-ph-t-model-10C.txt";

TEST(FlaggedFit, ItsCalibrationFileIsWrittenOnlyAtTheUsersWord) {
  const TempFolder folder;
  const std::string calibration = folder.Path("cal.json");
  const std::string report = folder.Path("report.txt");
  const FitRun held = SingleFit(
      {kFlaggedTable, "--method", "simplex", "--calibration", calibration, "--report", report});
  EXPECT_EQ(held.status, kExitFailure);
  EXPECT_FALSE(std::filesystem::exists(calibration));
  // The result and the report are as always; only the calibration waits.
  EXPECT_NE(held.out.find("Warning (better-fit-exists)"), std::string::npos) << held.out;
  EXPECT_TRUE(std::filesystem::exists(report));
  EXPECT_EQ(held.err,
            "kalvory: " + kFlaggedTable + ": the calibration file " + calibration +
                " was not written: the fit is flagged ill-conditioned, better-fit-exists (the "
                "points cannot tell the parameters apart, and the search stopped short "
                "of the best fit). Fit by least squares (--method lm) or from other "
                "initial values (--guess), or keep it anyway with --keep-flagged.\n");

  const FitRun kept = SingleFit(
      {kFlaggedTable, "--method", "simplex", "--calibration", calibration, "--keep-flagged"});
  EXPECT_EQ(kept.status, kExitDone) << kept.err;
  EXPECT_TRUE(std::filesystem::exists(calibration));

  // Without a file to keep, nothing is held back.
  EXPECT_EQ(SingleFit({kFlaggedTable, "--method", "simplex"}).status, kExitDone);
}

TEST(FlaggedFit, ABatchWritesTheOtherTablesAndSaysWhatItHeldBack) {
  const TempFolder folder;
  const std::string outDir = folder.Path("out");
  const std::string summary = folder.Path("summary.csv");
  const std::string good = kExamples + "p01.txt";
  const std::string missing = folder.Path("missing.txt");
  // The search is flagged on the derived table and not on p01.
  const std::string flagged = folder.Path("flagged.txt");
  std::filesystem::copy_file(kFlaggedTable, flagged);
  const auto searchBatch = [&](std::vector<std::string_view> tables) {
    std::vector<std::string_view> args = tables;
    for (const std::string_view arg :
         {std::string_view("--method"), std::string_view("simplex"), std::string_view("--out-dir"),
          std::string_view(outDir), std::string_view("--summary"), std::string_view(summary)}) {
      args.push_back(arg);
    }
    std::ostringstream out, err;
    const auto clock = [] { return std::chrono::steady_clock::time_point{}; };
    const int status = RunBatchFit(ParseFit(args), kNow, kCreated, out, err, {false, false, clock});
    return FitRun{status, out.str(), err.str()};
  };
  const FitRun run = searchBatch({flagged, good});
  EXPECT_EQ(run.status, kExitFailure) << run.err;
  EXPECT_FALSE(std::filesystem::exists(outDir + "/flagged.json"));
  EXPECT_TRUE(std::filesystem::exists(outDir + "/flagged-report.txt"));
  EXPECT_TRUE(std::filesystem::exists(outDir + "/p01.json"));
  const std::string csv = testing::ReadBytes(summary);
  EXPECT_NE(csv.find(",held back: ill-conditioned;better-fit-exists,simplex\r\n"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find(",fitted,simplex\r\n"), std::string::npos) << csv;
  EXPECT_NE(run.err.find("flagged.json was not written: the fit is flagged ill-conditioned, "
                         "better-fit-exists"),
            std::string::npos)
      << run.err;

  // A refused table comes before a held-back one.
  EXPECT_EQ(searchBatch({flagged, missing}).status, kExitRefused);
}

TEST(FlaggedFit, NothingIsKeptInTheHistoryWithoutTheUsersWord) {
  const TempFolder folder;
  const std::string history = folder.Path("history.sqlite");
  const UtcTime createdUtc = std::chrono::sys_days(std::chrono::year(2026) / 12 / 17) +
                             std::chrono::hours(8) + std::chrono::minutes(5);
  const auto keep = [&](std::vector<std::string_view> extra) {
    std::vector<std::string_view> args = {kFlaggedTable, "--method",  "simplex", "--sensor",
                                          "PSt3-0417",   "--history", history};
    args.insert(args.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    const int status =
        RunSingleFitIntoHistory(ParseFit(args), {}, kNow, kCreated, createdUtc, out, err);
    return FitRun{status, out.str(), err.str()};
  };
  const FitRun held = keep({});
  EXPECT_EQ(held.status, kExitFailure);
  EXPECT_EQ(held.err, "kalvory: " + kFlaggedTable +
                          ": nothing was kept in the history: the fit is flagged "
                          "ill-conditioned, better-fit-exists (the points cannot tell the "
                          "parameters apart, and the search stopped short of the best fit). Fit "
                          "by least squares (--method lm) or from other initial values (--guess), "
                          "or keep it anyway with --keep-flagged.\n");
  EXPECT_FALSE(std::filesystem::exists(history));

  const FitRun kept = keep({"--keep-flagged"});
  EXPECT_EQ(kept.status, kExitDone) << kept.err;
  EXPECT_EQ(kept.err, "Kept as entry 1 in the history file " + history + ".\n");
}

}  // namespace
}  // namespace kalvory
