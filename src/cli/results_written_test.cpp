// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/results_written.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

#include "base/testing/temp_folder.h"
#include "cli/batch_fit.h"
#include "cli/read_command.h"
#include "cli/single_fit.h"
#include "cli/testing/fit_runs.h"

namespace kalvory {
namespace {

using testing::FullDisk;
using testing::kCreated;
using testing::kExamples;
using testing::kNow;
using testing::ParseFit;

// The single line expected on standard error. Its reason is the system's text for the errno that
// the full-disk stream leaves behind.
constexpr std::string_view kFullDiskMessage =
    "kalvory: cannot write the results: No space left on device\n";

// Results that do not reach standard output are a failure, said once, for
// each command that prints results; before, they exited 0 (--read: 1 without
// a word).
TEST(ResultsWritten, AFullDiskIsAFailureThatSaysWhy) {
  const std::string table = kExamples + "p01.txt";
  // Both the text and the JSON results of a single fit must fail in the same way.
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json);
    FullDisk out;
    std::ostringstream err;
    CommandLine line = ParseFit({table});
    line.json = json;
    EXPECT_EQ(RunSingleFit(line, kNow, kCreated, out, err), kExitFailure);
    EXPECT_EQ(err.str(), kFullDiskMessage);
  }
  {
    FullDisk out;
    std::ostringstream err;
    // The batch's clock is fixed at the epoch, so that its timing cannot change what it prints.
    const auto clock = [] { return std::chrono::steady_clock::time_point{}; };
    EXPECT_EQ(RunBatchFit(ParseFit({table, kExamples + "p02.txt"}), kNow, kCreated, out, err,
                          {false, false, clock}),
              kExitFailure);
    EXPECT_EQ(err.str(), kFullDiskMessage);
  }
  {
    testing::TempFolder dir;
    std::ostringstream unused, fitErr;
    const std::string file = dir.Path("cal.json");
    // The calibration file is made with an ordinary stream first, so that only --read's result
    // meets the full disk.
    ASSERT_EQ(
        RunSingleFit(ParseFit({table, "--calibration", file}), kNow, kCreated, unused, fitErr),
        kExitDone)
        << fitErr.str();
    const std::vector<std::string_view> args = {"--read", file, "1.0", "2.0"};
    const CommandLineParse parse = ParseCommandLine(args);
    ASSERT_TRUE(parse.commandLine) << parse.error;
    FullDisk out;
    std::ostringstream err;
    EXPECT_EQ(RunRead(*parse.commandLine, {}, false, out, err), kExitFailure);
    EXPECT_EQ(err.str(), kFullDiskMessage);
  }
}

TEST(ResultsWritten, WrittenResultsKeepTheirStatus) {
  std::ostringstream out, err;
  // A write that succeeds gives no reason, and the text reaches the stream unchanged.
  EXPECT_EQ(WriteResults(out, "1.0\t5.703\n"), std::nullopt);
  EXPECT_EQ(out.str(), "1.0\t5.703\n");
}

}  // namespace
}  // namespace kalvory
