#include "cli/single_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::ReadBytes;
using testing::TempFolder;

const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";
constexpr ReportDate kNow{2026, 12, 17, 9, 5};
constexpr std::string_view kCreated = "2026-12-17T09:05:00+01:00";

struct FitRun {
  int status;
  std::string out;
  std::string err;
};

FitRun Fit(std::vector<std::string_view> args) {
  args.insert(args.begin(), "--fit");
  const CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  std::ostringstream out, err;
  const int status = RunSingleFit(*parse.commandLine, kNow, kCreated, out, err);
  return {status, out.str(), err.str()};
}

TEST(RunSingleFit, PrintsTheWindowsResultTexts) {
  const std::string table = kExamples + "p01.txt";
  const FitRun run = Fit({table});
  EXPECT_EQ(run.status, kExitFitted);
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
  const FitRun run = Fit({table, "--json"});
  EXPECT_EQ(run.status, kExitFitted);
  // The fields of before keep their bytes; the analysis object follows them.
  EXPECT_EQ(run.out.substr(0, run.out.find(",\"analysis\":")) + "}\n",
            "{\"params\":[0.30725666194170459,2.1880881125274243,7.0695487372489296,"
            "1.9154154865787056],\"sum_of_squares\":0.0047318983948974273,"
            "\"rms\":0.024320511905841505,\"evaluations\":50000,\"iterations\":10000,"
            "\"message\":\"No conversion after Max Iters\",\"points\":12}\n");
}

TEST(RunSingleFit, ConvergesWithATolerance) {
  const std::string table = kExamples + "p02.txt";
  const FitRun run = Fit({table, "--tolerance", "1e-6", "--json"});
  EXPECT_EQ(run.status, kExitFitted);
  EXPECT_NE(run.out.find("\"message\":\"\""), std::string::npos) << run.out;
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
       "No significant data\nNo significant data\nNo significant data\n",
       true},
      {"duplicate_ph",
       {dir.File("dup.txt", "4.0 0.35\r\n6.2 0.9\r\n4.00 1.8\r\n9.4 2.7\r\n")},
       "pH value for row  1 and  3 are equal, please change.\nNo significant data\n",
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> args(c.args.begin(), c.args.end());
    const FitRun run = Fit(args);
    EXPECT_EQ(run.status, kExitNotFittable) << c.name;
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
  const FitRun run = Fit({kExamples + "p01.txt", "--report", report});
  EXPECT_EQ(run.status, kExitFitted);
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
  EXPECT_EQ(RunSingleFit(*parse.commandLine, {2026, 1, 1, 0, 0}, kCreated, out, err), kExitFitted);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(ReadBytes(report),
            ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/src/report/testdata/report_p01.txt"));
}

TEST(RunSingleFit, AReportThatCannotBeWrittenFailsAfterPrinting) {
  TempFolder dir;
  const FitRun run = Fit({kExamples + "p01.txt", "--report", dir.Path("no/such/folder/r.txt")});
  EXPECT_EQ(run.status, kExitFailure);
  EXPECT_NE(run.out.find("pH0: 6.805"), std::string::npos);
  EXPECT_EQ(run.err, "Error : No such file or directory\n");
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

}  // namespace
}  // namespace kalvory
