// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/single_fit.h"
#include "report/report.h"

namespace kalvory::testing {

// The example tables of the source tree, and a fixed moment for reports and
// calibration files, so that runs can be compared byte for byte.
inline const std::string kExamples = std::string(KALVORY_SOURCE_DIR) + "/examples/";
inline constexpr ReportDate kNow{2026, 12, 17, 9, 5};
inline constexpr std::string_view kCreated = "2026-12-17T09:05:00+01:00";

// What a run printed and returned.
struct FitRun {
  int status;
  std::string out;
  std::string err;
};

// The command line `kalvory --fit ARGS...`; a refused one fails the test.
inline CommandLine ParseFit(std::vector<std::string_view> args) {
  args.insert(args.begin(), "--fit");
  CommandLineParse parse = ParseCommandLine(args);
  EXPECT_TRUE(parse.commandLine) << parse.error;
  return parse.commandLine.value_or(CommandLine{});
}

// `kalvory --fit ARGS...` of one table, at kNow.
inline FitRun SingleFit(const std::vector<std::string_view>& args) {
  std::ostringstream out, err;
  const int status = RunSingleFit(ParseFit(args), kNow, kCreated, out, err);
  return {status, out.str(), err.str()};
}

// Standard output on a full disk: every write fails with ENOSPC, as one to
// /dev/full does.
class FullDisk : public std::ostream {
 public:
  FullDisk() : std::ostream(&buffer_) {}

 private:
  struct Buffer : std::streambuf {
    int_type overflow(int_type) override { return Fail(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return Fail(); }
    int Fail() {
      errno = ENOSPC;
      return traits_type::eof();
    }
  } buffer_;
};

}  // namespace kalvory::testing
