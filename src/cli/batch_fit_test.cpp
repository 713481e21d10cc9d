// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_fit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/file_bytes.h"
#include "base/testing/sigmoid_table.h"
#include "base/testing/temp_folder.h"
#include "cli/single_fit.h"
#include "cli/testing/fit_runs.h"

namespace kalvory {
namespace {

using testing::FitRun;
using testing::kCreated;
using testing::kExamples;
using testing::kNow;
using testing::ReadBytes;
using testing::SingleFit;
using testing::TempFolder;

FitRun Batch(const std::vector<std::string_view>& args, bool terminal = false) {
  std::ostringstream out, err;
  const auto clock = [] { return std::chrono::steady_clock::time_point{}; };
  const int status =
      RunBatchFit(testing::ParseFit(args), kNow, kCreated, out, err, {terminal, false, clock});
  return {status, out.str(), err.str()};
}

// A table of `count` points of the sigmoid, a little noisy.
std::string SigmoidTableText(int count) {
  std::string text;
  for (const testing::Point& point : testing::SigmoidTable(count, 0.01)) {
    char line[64];
    std::snprintf(line, sizeof line, "%.4f\t%.5f\r\n", point.x, point.y);
    text += line;
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(IsBatch, OneTableWithoutBatchFitRunIsNot) {
  EXPECT_FALSE(IsBatch(testing::ParseFit({kExamples + "p01.txt"})));
  EXPECT_FALSE(IsBatch(testing::ParseFit({kExamples + "p01.txt", "--report", "r.txt", "--json"})));
  EXPECT_TRUE(IsBatch(testing::ParseFit({kExamples + "p01.txt", kExamples + "p02.txt"})));
  EXPECT_TRUE(IsBatch(testing::ParseFit({kExamples})));
  EXPECT_TRUE(IsBatch(testing::ParseFit({kExamples + "p01.txt", "--summary", "s.csv"})));
  EXPECT_TRUE(IsBatch(testing::ParseFit({kExamples + "p01.txt", "--out-dir", "out"})));
}

// A long table first and short ones after it: with two jobs the short ones
// are done first, yet every table's block comes in input order and is
// exactly what a one-table fit prints, by the search or by least squares.
TEST(RunBatchFit, PrintsInInputOrderWhateverFinishesFirst) {
  TempFolder dir;
  const std::vector<std::string> tables = {
      dir.File("long.txt", SigmoidTableText(400)), kExamples + "p03.txt", kExamples + "p01.txt",
      dir.File("short.dat", SigmoidTableText(6)), kExamples + "p07.txt"};
  const std::vector<std::vector<std::string_view>> methods = {{"--max-iters", "2000"},
                                                              {"--method", "lm"}};
  for (const auto& [json, method] : {std::pair{false, methods[0]}, std::pair{true, methods[0]},
                                     std::pair{false, methods[1]}, std::pair{true, methods[1]}}) {
    std::vector<std::string_view> args(tables.begin(), tables.end());
    args.insert(args.end(), {"--jobs", "2"});
    args.insert(args.end(), method.begin(), method.end());
    if (json) args.push_back("--json");
    const FitRun batch = Batch(args);
    EXPECT_EQ(batch.status, kExitDone) << batch.err;
    EXPECT_EQ(batch.err, "");

    std::string expected;
    for (const std::string& table : tables) {
      std::vector<std::string_view> single = {table};
      single.insert(single.end(), method.begin(), method.end());
      if (json) single.push_back("--json");
      const FitRun one = SingleFit(single);
      if (json) {
        // The one-table object with the table's path first.
        expected += "{\"file\":" + nlohmann::json(table).dump() + "," + one.out.substr(1);
      } else {
        expected += (expected.empty() ? "" : "\n") + ("==> " + table + " <==\n") + one.out;
      }
    }
    EXPECT_EQ(batch.out, expected) << (json ? "json " : "text ") << method[1];
  }
}

// A table that cannot be fitted is reported, as text or as JSON, on both
// streams, and the tables after it are fitted all the same.
TEST(RunBatchFit, ARefusedTableNeverStopsTheBatch) {
  TempFolder dir;
  const std::string few = dir.File("few.txt", "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n");
  const std::string missing = dir.Path("missing.txt");
  const std::string first = kExamples + "p01.txt";
  const std::string last = kExamples + "p02.txt";

  const FitRun text = Batch({first, few, missing, last, "--jobs", "2"});
  EXPECT_EQ(text.status, kExitRefused);
  EXPECT_EQ(text.err, few + ": No significant data\nCannot read the data file \"" + missing +
                          "\": No such file or directory.\n");
  const std::vector<std::string> lines = Lines(text.out);
  const auto at = [&](const std::string& header) {
    return std::find(lines.begin(), lines.end(), header) - lines.begin();
  };
  ASSERT_LT(at("==> " + last + " <=="), static_cast<std::ptrdiff_t>(lines.size()));
  EXPECT_EQ(lines[at("==> " + few + " <==") + 1], "Not fitted: No significant data");
  EXPECT_EQ(
      lines[at("==> " + missing + " <==") + 1],
      "Not fitted: Cannot read the data file \"" + missing + "\": No such file or directory.");
  EXPECT_EQ(lines[at("==> " + last + " <==") + 1].rfind("I(R,min): ", 0), 0U);

  const FitRun json = Batch({first, few, last, "--json"});
  EXPECT_EQ(json.status, kExitRefused);
  const std::vector<std::string> objects = Lines(json.out);
  ASSERT_EQ(objects.size(), 3U);
  EXPECT_EQ(objects[1],
            "{\"file\":" + nlohmann::json(few).dump() + ",\"error\":\"No significant data\"}");
  EXPECT_TRUE(nlohmann::json::parse(objects[2]).contains("params"));
}

// What a batch writes per table is what --report and --calibration write for
// that table alone, byte for byte.
TEST(RunBatchFit, OutputFolderHoldsTheOneTableFiles) {
  TempFolder dir;
  const std::string outDir = dir.Path("made/by/the/batch");
  const FitRun batch =
      Batch({kExamples + "p01.txt", kExamples + "p05.txt", "--out-dir", outDir, "--jobs", "2"});
  ASSERT_EQ(batch.status, kExitDone) << batch.err;
  for (const std::string name : {"p01", "p05"}) {
    const std::string table = kExamples + name + ".txt";
    const std::string report = dir.Path(name + "-alone.txt");
    const std::string calibration = dir.Path(name + "-alone.json");
    ASSERT_EQ(SingleFit({table, "--report", report, "--calibration", calibration}).status,
              kExitDone);
    EXPECT_EQ(ReadBytes(outDir + "/" + name + "-report.txt"), ReadBytes(report)) << name;
    EXPECT_EQ(ReadBytes(outDir + "/" + name + ".json"), ReadBytes(calibration)) << name;
  }
}

// Refusals up front write nothing and fit nothing; an output folder or a
// summary that cannot be written is a failure, not a refusal, also found
// before the first fit.
TEST(RunBatchFit, WholeBatchRefusalsAndFailures) {
  TempFolder dir;
  const std::string p01 = kExamples + "p01.txt";
  std::filesystem::create_directory(dir.Path("other"));
  const std::string twin = dir.File("other/p01.txt", ReadBytes(p01));
  const std::string blocker = dir.File("blocker", "a file where a folder should be");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errPart;
    bool fits;  // whether the tables were fitted and printed
  };
  const std::vector<Case> cases = {
      {"report_option",
       {p01, twin, "--report", dir.Path("r.txt")},
       kExitRefused,
       "--out-dir",
       false},
      // Every table would be kept as a calibration of one sensor, made now.
      {"sensor_option",
       {p01, twin, "--sensor", "S1", "--history", dir.Path("history.sqlite")},
       kExitRefused,
       "--sensor keeps the calibration of one table",
       false},
      {"same_name_in_two_folders",
       {p01, twin, "--out-dir", dir.Path("out")},
       kExitRefused,
       "would both be written as p01-report.txt",
       false},
      {"output_folder_blocked",
       {p01, "--out-dir", blocker + "/out"},
       kExitFailure,
       "cannot make the output folder",
       false},
      {"summary_in_a_missing_folder",
       {p01, "--summary", dir.Path("no/such/folder/s.csv")},
       kExitFailure,
       "cannot write the summary",
       false},
      {"summary_is_a_folder",
       {p01, "--summary", dir.Path("other")},
       kExitFailure,
       "cannot write the summary",
       false},
      // Two outputs of one run that are one file: the summary would replace
      // p01's calibration file.
      {"summary_over_a_calibration_file",
       {p01, "--out-dir", dir.Path("out"), "--summary", dir.Path("out/../out/p01.json")},
       kExitRefused,
       "and the calibration file of",
       false},
      // An output folder that exists but cannot be written, even by root.
      {"output_folder_not_writable",
       {p01, "--out-dir", "/proc"},
       kExitFailure,
       "cannot write to the output folder /proc",
       false},
  };
  for (const Case& c : cases) {
    const FitRun run = Batch(std::vector<std::string_view>(c.args.begin(), c.args.end()));
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.find("pH0: ") != std::string::npos, c.fits) << c.name << ": " << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("out")));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("history.sqlite")));
}

TEST(RunBatchFit, SummaryHasARowPerTableWithItsStatus) {
  TempFolder dir;
  const std::string few = dir.File("few.txt", "4.1 0.35\r\n6.2 0.9\r\n7.3 1.8\r\n");
  const std::string summary = dir.Path("summary.csv");
  const FitRun run = Batch({kExamples + "p01.txt", few, "--summary", summary});
  EXPECT_EQ(run.status, kExitRefused);
  const std::vector<std::string> rows = Lines(ReadBytes(summary));
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].rfind("file,points,\"I(R,min)\",\"I(R,max)\",pH0,dpH,\"SE(I(R,min))\",", 0), 0U)
      << rows[0];
  EXPECT_EQ(rows[1].rfind(kExamples + "p01.txt,6,0.42", 0), 0U) << rows[1];
  EXPECT_TRUE(rows[1].ends_with(",fitted,lm\r")) << rows[1];
  EXPECT_TRUE(rows[2].ends_with(",refused: No significant data,\r")) << rows[2];
}

// The bar goes to a terminal only; a log or a pipe gets the messages alone.
TEST(RunBatchFit, ProgressOnlyOnATerminal) {
  const std::string p01 = kExamples + "p01.txt", p02 = kExamples + "p02.txt";
  const std::vector<std::string_view> args = {p01, p02};
  EXPECT_EQ(Batch(args, false).err, "");
  const FitRun shown = Batch(args, true);
  EXPECT_NE(shown.err.find("\r[........................]  0/2"), std::string::npos) << shown.err;
  EXPECT_NE(shown.err.find("2/2"), std::string::npos) << shown.err;
}

}  // namespace
}  // namespace kalvory
