// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/single_fit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "cli/testing/fit_runs.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::FitRun;
using testing::kCreated;
using testing::kExamples;
using testing::kNow;
using testing::ReadBytes;
using testing::SingleFit;
using testing::TempFolder;

// The search (--method simplex) is the window's Least Square Fit.
TEST(RunSingleFit, PrintsTheWindowsResultTexts) {
  const std::string table = kExamples + "p01.txt";
  const FitRun run = SingleFit({table, "--method", "simplex"});
  EXPECT_EQ(run.status, kExitDone);
  // Today's lines come first, byte for byte; the analysis follows them.
  EXPECT_EQ(run.out.substr(0, run.out.find("Standard errors:\n")),
            "I(R,min): 0.421\n"
            "I(R,max): 3.13\n"
            "pH0: 6.805\n"
            "dpH: 0.846\n"
            "RMS Error: 2.4987E-02\n"
            "Number of Iterations: 10000\n"
            "No conversion after Max Iters\n");
  EXPECT_EQ(run.err, "");
}

TEST(RunSingleFit, PrintsJsonAtFullPrecision) {
  const std::string table = kExamples + "p10.txt";
  const FitRun run = SingleFit({table, "--json", "--method", "simplex"});
  EXPECT_EQ(run.status, kExitDone);
  // The fields of before keep their bytes, the method said among them; the
  // analysis object follows them.
  EXPECT_EQ(run.out.substr(0, run.out.find(",\"analysis\":")) + "}\n",
            "{\"params\":[0.30725666194170459,2.1880881125274243,7.0695487372489296,"
            "1.9154154865787056],\"sum_of_squares\":0.0047318983948974273,"
            "\"rms\":0.024320511905841505,\"method\":\"simplex\",\"evaluations\":50000,"
            "\"iterations\":10000,"
            "\"message\":\"No conversion after Max Iters\",\"points\":12}\n");
}

TEST(RunSingleFit, ConvergesWithATolerance) {
  const std::string table = kExamples + "p02.txt";
  const FitRun run = SingleFit({table, "--tolerance", "1e-6", "--json"});
  EXPECT_EQ(run.status, kExitDone);
  EXPECT_NE(run.out.find("\"message\":\"\""), std::string::npos) << run.out;
}

// Least squares prints the lines of the search with its own iteration count
// and message, its JSON says "method", and its calibration file records the
// method with the self-start it began from.
TEST(RunSingleFit, LeastSquaresSaysItsMethodWhereTheSearchSaysItsMessage) {
  TempFolder dir;
  const std::string table = kExamples + "p02.txt";
  const FitRun text = SingleFit({table, "--method", "lm"});
  EXPECT_EQ(text.status, kExitDone) << text.err;
  const std::string head = text.out.substr(0, text.out.find("Standard errors:\n"));
  EXPECT_TRUE(head.ends_with(" iterations\n")) << head;
  const size_t iterationsAt = head.find("Number of Iterations: ");
  ASSERT_NE(iterationsAt, std::string::npos) << head;
  const std::string count =
      head.substr(iterationsAt + 22, head.find('\n', iterationsAt) - iterationsAt - 22);
  EXPECT_NE(head.find("\nLeast squares converged after " + count + " iterations\n"),
            std::string::npos)
      << head;
  EXPECT_EQ(text.out.find("better-fit-exists"), std::string::npos) << text.out;

  const std::string calibration = dir.Path("cal.json");
  const FitRun json = SingleFit({table, "--method", "lm", "--json", "--calibration", calibration});
  ASSERT_EQ(json.status, kExitDone) << json.err;
  const auto printed = nlohmann::json::parse(json.out);
  EXPECT_EQ(printed["method"], "lm");
  EXPECT_EQ(printed["iterations"].get<int>(), std::stoi(count));
  EXPECT_EQ(printed["message"], "Least squares converged after " + count + " iterations");
  const auto file = nlohmann::json::parse(ReadBytes(calibration));
  EXPECT_EQ(file["fit"]["method"], "lm");
  EXPECT_EQ(file["fit"]["tolerance"], 1e-12);
  EXPECT_TRUE(file["fit"].contains("max_evaluations"));
  EXPECT_FALSE(file["fit"].contains("max_iterations"));
  EXPECT_EQ(file["params"], printed["params"]);
  EXPECT_EQ(file["fit"]["initial_values"].size(), 4U);

  // Least squares is the sigmoid's default; the search says so too.
  EXPECT_EQ(SingleFit({table, "--method", "lm", "--json"}).out, SingleFit({table, "--json"}).out);
  const FitRun simplex = SingleFit({table, "--json", "--method", "simplex"});
  EXPECT_NE(simplex.out.find(",\"method\":\"simplex\","), std::string::npos);
}

// A table in fluorescence counts fits from the self-start as the same table
// in units does, to the digits the fit reaches.
TEST(RunSingleFit, LeastSquaresStartsInAnyUnits) {
  TempFolder dir;
  const std::string units =
      "3.02 0.3521\r\n4.11 0.4107\r\n5.05 0.6630\r\n5.98 1.3125\r\n"
      "6.71 2.0174\r\n7.49 2.6412\r\n8.53 2.9580\r\n9.87 3.0611\r\n";
  std::string counts;
  for (std::string_view line : {"3.02 3521", "4.11 4107", "5.05 6630", "5.98 13125", "6.71 20174",
                                "7.49 26412", "8.53 29580", "9.87 30611"}) {
    counts += std::string(line) + "\r\n";
  }
  const FitRun small = SingleFit({dir.File("units.txt", units), "--method", "lm", "--json"});
  const FitRun large = SingleFit({dir.File("counts.txt", counts), "--method", "lm", "--json"});
  ASSERT_EQ(small.status, kExitDone) << small.err;
  ASSERT_EQ(large.status, kExitDone) << large.err;
  const auto a = nlohmann::json::parse(small.out)["params"];
  const auto b = nlohmann::json::parse(large.out)["params"];
  EXPECT_NEAR(b[0].get<double>(), 1e4 * a[0].get<double>(), 1e-6 * 1e4);
  EXPECT_NEAR(b[1].get<double>(), 1e4 * a[1].get<double>(), 1e-6 * 1e4);
  EXPECT_NEAR(b[2].get<double>(), a[2].get<double>(), 1e-8);
  EXPECT_NEAR(b[3].get<double>(), a[3].get<double>(), 1e-8);
}

// Points that show no transition give least squares no start: refused as
// input that cannot be used, the reason said last, each line naming the
// table (the plot's own message on such points comes first, as for any
// refused table).
TEST(RunSingleFit, LeastSquaresRefusesATableWithoutATransition) {
  TempFolder dir;
  const std::string table =
      dir.File("flat.txt", "3.1 0.52\r\n4.7 0.52\r\n6.2 0.52\r\n7.9 0.52\r\n9.3 0.52\r\n");
  const FitRun run = SingleFit({table, "--method", "lm"});
  EXPECT_EQ(run.status, kExitRefused);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.ends_with(table + ": All raw values are equal: the table shows no "
                                        "transition\n"))
      << run.err;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(line.starts_with(table + ": "));
}

TEST(RunSingleFit, InputThatCannotBeFitted) {
  TempFolder dir;
  const std::string points = "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n9.4 2.7\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;  // the whole of standard error, or a part of it when it names a path
    bool exact;
  };
  const std::vector<Case> cases = {
      {"missing_file", {dir.Path("nothing.txt")}, "nothing.txt", false},
      {"folder", {dir.Path("")}, "", false},
      {"three_points",
       {dir.File("three.txt", "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n")},
       dir.Path("three.txt") + ": No significant data\n",
       true},
      // The search refuses equal pH values (least squares takes them as
      // replicates).
      {"duplicate_ph",
       {dir.File("dup.txt", "4.0 0.35\r\n6.2 0.9\r\n4.00 1.8\r\n9.4 2.7\r\n"), "--method",
        "simplex"},
       dir.Path("dup.txt") + ": pH value for row  1 and  3 are equal, please change.\n" +
           dir.Path("dup.txt") + ": No significant data\n",
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args(c.args.begin(), c.args.end());
    const FitRun run = SingleFit(args);
    EXPECT_EQ(run.status, kExitRefused) << c.name;
    EXPECT_EQ(run.out, "") << c.name;
    if (c.exact) {
      EXPECT_EQ(run.err, c.err) << c.name;
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.name << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    }
  }
}

TEST(RunSingleFit, WritesTheReport) {
  TempFolder dir;
  const std::string report = dir.Path("report.txt");
  const FitRun run = SingleFit({kExamples + "p01.txt", "--report", report});
  EXPECT_EQ(run.status, kExitDone);
  const std::string written = ReadBytes(report);
  EXPECT_NE(written.find("I(R,min):      0.421\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Date : 17.12.2026\r\n"), std::string::npos);
  EXPECT_NE(written.find("03.12" + std::string(48, ' ') + "00.45\r\n"), std::string::npos);
}

// The window writes the same golden report from the same table
// (window/frm_kurvo_fit_test.cpp).
TEST(RunSingleFit, TheReportIsTheWindowsByteForByte) {
  TempFolder dir;
  const std::string table = kExamples + "p01.txt";
  const std::string report = dir.Path("report.txt");
  const std::vector<std::string_view> args = {"--fit", table, "--report", report};
  const CommandLineParse parse = ParseCommandLine(args);
  ASSERT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  EXPECT_EQ(RunSingleFit(*parse.commandLine, {2026, 1, 1, 0, 0}, kCreated, out, err), kExitDone);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(ReadBytes(report),
            ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/src/report/testdata/report_p01.txt"));
}

TEST(RunSingleFit, AReportThatCannotBeWrittenFailsAfterPrinting) {
  TempFolder dir;
  const FitRun run =
      SingleFit({kExamples + "p01.txt", "--report", dir.Path("no/such/folder/r.txt")});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_NE(run.out.find("pH0: 6.805"), std::string::npos);
  EXPECT_EQ(run.err,
            "Error : " + dir.Path("no/such/folder/r.txt") + ": No such file or directory\n");
}

// The option parser keeps its own defaults; they must be the window's
// start-up settings.
TEST(RunSingleFit, DefaultsAreTheWindowsStartUpSettings) {
  const CommandLine line;
  const auto startUp = StartUpInitialValueTexts(".");
  EXPECT_TRUE(std::equal(line.guess.begin(), line.guess.end(), startUp.begin(), startUp.end()));
  EXPECT_EQ(line.tolerance, kDefaultToleranceText);
  EXPECT_EQ(line.maxIters, kDefaultMaxItersText);
}

nlohmann::json ParseJson(const std::string& text) {
  return nlohmann::json::parse(text);
}

TEST(RunSingleFit, JsonCarriesTheAnalysis) {
  const FitRun run = SingleFit({kExamples + "p01.txt", "--json", "--range-threshold", "0.3"});
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const nlohmann::json json = ParseJson(run.out);
  const nlohmann::json& analysis = json.at("analysis");
  for (const char* key :
       {"dof", "residual_sd", "r_squared", "adjusted_r_squared", "t_975", "standard_errors", "ci95",
        "covariance", "correlation", "condition", "usable_range", "refined", "warnings", "data"}) {
    EXPECT_TRUE(analysis.contains(key)) << key;
  }
  EXPECT_EQ(analysis.at("dof"), 2);
  EXPECT_EQ(analysis.at("data").size(), 6u);
  EXPECT_EQ(analysis.at("usable_range").at("threshold"), 0.3);
}

// NIST's Ratkowsky 2 table with the catalogue's logistic: the refinement
// reaches the certified optimum, and the text names the parameters a, b, c.
TEST(RunSingleFit, AnotherModelReachesNistsCertifiedOptimum) {
  const std::string table =
      std::string(KALVORY_SOURCE_DIR) + "/src/analysis/testdata/nist-rat42.txt";
  const std::vector<std::string_view> model = {table, "--model", "a/(1+Exp(b-cx))", "--guess",
                                               "100,1,0.1"};
  std::vector<std::string_view> json = model;
  json.push_back("--json");
  const FitRun run = SingleFit(json);
  ASSERT_EQ(run.status, kExitDone) << run.err;
  const nlohmann::json refined = ParseJson(run.out).at("analysis").at("refined");
  const std::array<double, 3> certified = {7.2462237576E+01, 2.6180768402E+00, 6.7359200066E-02};
  ASSERT_EQ(refined.at("params").size(), 3u);
  for (size_t k = 0; k < certified.size(); ++k) {
    EXPECT_NEAR(refined.at("params")[k].get<double>(), certified[k], 1e-7 * certified[k]) << k;
  }
  EXPECT_NEAR(refined.at("sum_of_squares").get<double>(), 8.0565229338, 1e-8);

  const FitRun text = SingleFit(model);
  EXPECT_EQ(text.out.rfind("a: ", 0), 0u) << text.out;
  EXPECT_NE(text.out.find("\nb: "), std::string::npos);
  EXPECT_NE(text.out.find("\nc: "), std::string::npos);
  EXPECT_EQ(text.out.find("pH0"), std::string::npos);
}

// A report or calibration file over the table, by its own name or a link,
// would destroy the measurement: refused before the fit, naming both paths.
TEST(RunSingleFit, RefusesToWriteOverTheTable) {
  TempFolder dir;
  const std::string points = ReadBytes(kExamples + "p01.txt");
  const std::string table = dir.File("table.txt", points);
  const std::string link = dir.Path("link.txt");
  ASSERT_EQ(symlink(table.c_str(), link.c_str()), 0);
  for (const char* option : {"--report", "--calibration"}) {
    for (const std::string& target : {table, link}) {
      const FitRun run = SingleFit({table, option, target});
      EXPECT_EQ(run.status, kExitRefused) << option << " " << target;
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(target), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(" over the table " + table), std::string::npos) << run.err;
      EXPECT_EQ(ReadBytes(table), points);
    }
  }
}

// Each message once; none that refuses a table which was then fitted.
// The report and the calibration file of one run in one file: the second
// would replace the first. Refused before the fit, naming both.
TEST(RunSingleFit, RefusesTwoOutputsInOneFile) {
  TempFolder dir;
  const std::string table = kExamples + "p01.txt";
  const std::string same = dir.Path("out.txt");
  for (const std::string& calibration :
       {same, dir.Path("./../" + dir.Root().filename().string() + "/out.txt")}) {
    const FitRun run = SingleFit({table, "--report", same, "--calibration", calibration});
    EXPECT_EQ(run.status, kExitRefused) << calibration;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("the report " + same + " and the calibration file " + calibration),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(same));
  }
}

TEST(RunSingleFit, SaysEachMessageOnce) {
  TempFolder dir;
  const FitRun tabs = SingleFit({dir.File("tabs.txt", "\t1 2\n\t3 4\n\t5 6\n\t7 8\n")});
  EXPECT_EQ(tabs.status, kExitDone);
  EXPECT_EQ(tabs.err, "");
  const FitRun report = SingleFit({kExamples + "p01.txt", "--report", dir.Path("no/r.txt")});
  EXPECT_EQ(report.err, "Error : " + dir.Path("no/r.txt") + ": No such file or directory\n");
}

// A fit whose every evaluation failed, or whose parameters are not finite,
// calibrates nothing: exit 1, and the JSON says fit-failed.
TEST(RunSingleFit, AFailedFitIsNotASuccess) {
  TempFolder dir;
  const std::string table =
      dir.File("huge.txt", "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n9.4 1e308\r\n10.1 2.9\r\n");
  const FitRun text = SingleFit({table});
  EXPECT_EQ(text.status, kExitFailure);
  EXPECT_NE(text.err.find("The fit failed"), std::string::npos) << text.err;
  const FitRun json = SingleFit({table, "--json"});
  EXPECT_EQ(json.status, kExitFailure);
  const nlohmann::json parsed = ParseJson(json.out);
  EXPECT_TRUE(parsed.contains("params"));
  bool flagged = false;
  for (const auto& warning : parsed.at("analysis").at("warnings")) {
    flagged = flagged || warning.at("code") == "fit-failed";
  }
  EXPECT_TRUE(flagged) << json.out;
}

}  // namespace
}  // namespace kalvory
