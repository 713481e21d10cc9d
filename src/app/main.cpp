// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/batch_fit.h"
#include "cli/command_line.h"
#include "cli/read_command.h"
#include "cli/single_fit.h"
#include "report/report.h"
#include "window/run_window.h"

namespace {

// The program's one clock, for both front ends: the local time.
std::tm LocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A moment to the minute, which a report carries.
kalvory::ReportDate ReportDateOf(const std::tm& local) {
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

kalvory::ReportDate LocalNow() {
  return ReportDateOf(LocalTime());
}

// The same moment in ISO 8601 with the offset from UTC, which a calibration
// file carries: "2024-03-05T14:07:00+01:00".
std::string Iso8601(const std::tm& local) {
  char text[40] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso = text;
  // strftime writes the offset as +0100; ISO 8601's extended form wants +01:00.
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
  return iso;
}

// Standard input as it arrives, for --read's streaming.
std::ptrdiff_t ReadStandardInput(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count >= 0 || errno != EINTR) return count;
  }
}

}  // namespace

// The command-line modes run before, and without, any GUI object, so that
// they need no display and start fast.
int main(int argc, char* argv[]) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const kalvory::CommandLineParse parse = kalvory::ParseCommandLine(args);
  if (!parse.commandLine) {
    std::cerr << "kalvory: " << parse.error << "\nTry 'kalvory --help'.\n";
    return kalvory::kExitRefused;
  }
  const kalvory::CommandLine& line = *parse.commandLine;
  switch (line.mode) {
    case kalvory::CommandLine::Mode::Help:
      std::cout << kalvory::UsageText();
      return 0;
    case kalvory::CommandLine::Mode::Version:
      std::cout << "kalvory " << kalvory::kVersion << '\n';
      return 0;
    case kalvory::CommandLine::Mode::Fit: {
      // One reading of the clock dates the report and the calibration file.
      const std::tm now = LocalTime();
      if (!kalvory::IsBatch(line)) {
        return kalvory::RunSingleFit(line, ReportDateOf(now), Iso8601(now), std::cout, std::cerr);
      }
      return kalvory::RunBatchFit(line, ReportDateOf(now), Iso8601(now), std::cout, std::cerr,
                                  {.errIsTerminal = isatty(STDERR_FILENO) != 0,
                                   .outIsTerminal = isatty(STDOUT_FILENO) != 0,
                                   .clock = std::chrono::steady_clock::now});
    }
    case kalvory::CommandLine::Mode::Read:
      // A terminal shows each reading at once; a pipe or file gets large
      // blocks, which is far faster.
      return kalvory::RunRead(line, ReadStandardInput, isatty(STDOUT_FILENO) != 0, std::cout,
                              std::cerr);
    case kalvory::CommandLine::Mode::Window:
      break;
  }
  return kalvory::RunWindow(argc, argv, line.file, LocalNow);
}
