#include <ctime>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/single_fit.h"
#include "report/report.h"
#include "window/run_window.h"

namespace {

// The program's one clock, for both front ends: the local time to the minute,
// which a report carries.
kalvory::ReportDate LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

}  // namespace

// The command-line modes run before, and without, any GUI object, so that
// they need no display and start fast.
int main(int argc, char* argv[]) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const kalvory::CommandLineParse parse = kalvory::ParseCommandLine(args);
  if (!parse.commandLine) {
    std::cerr << "kalvory: " << parse.error << "\nTry 'kalvory --help'.\n";
    return kalvory::kExitNotFittable;
  }
  const kalvory::CommandLine& line = *parse.commandLine;
  switch (line.mode) {
    case kalvory::CommandLine::Mode::Help:
      std::cout << kalvory::UsageText();
      return 0;
    case kalvory::CommandLine::Mode::Version:
      std::cout << "kalvory " << kalvory::kVersion << '\n';
      return 0;
    case kalvory::CommandLine::Mode::Fit:
      return kalvory::RunSingleFit(line, LocalNow(), std::cout, std::cerr);
    case kalvory::CommandLine::Mode::Read:
      std::cerr << "kalvory: --read is not available in this version\n";
      return kalvory::kExitFailure;
    case kalvory::CommandLine::Mode::Window:
      break;
  }
  return kalvory::RunWindow(argc, argv, line.file, LocalNow);
}
