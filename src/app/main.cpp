// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/certificate_module.h"
#include "app/open_window.h"
#include "cli/batch_fit.h"
#include "cli/buffer_command.h"
#include "cli/certificate_command.h"
#include "cli/command_line.h"
#include "cli/convert_command.h"
#include "cli/fit_history.h"
#include "cli/fit_temperature_command.h"
#include "cli/history_command.h"
#include "cli/read_command.h"
#include "cli/recalibrate_command.h"
#include "cli/single_fit.h"
#include "report/report.h"

namespace {

// The program's one clock, for both front ends: the local time.
std::tm LocalTimeAt(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

std::tm LocalTime() {
  return LocalTimeAt(std::time(nullptr));
}

// A moment to the second; a report prints it to the minute.
kalvory::ReportDate ReportDateOf(const std::tm& local) {
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     std::min(local.tm_sec, 59)};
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

// The clock: the present moment in UTC, to the microsecond (a certificate's
// number holds it); the history takes it to the second.
std::chrono::sys_time<std::chrono::microseconds> UtcNow() {
  return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The local time zone for times given without an offset: the moment of a
// local civil time, none when the clocks skip it (a change to summer time).
std::optional<kalvory::UtcTime> LocalToUtc(std::chrono::local_seconds local) {
  using namespace std::chrono;
  const local_days day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss<seconds> clock(local - day);
  std::tm fields{};
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = static_cast<int>(clock.hours().count());
  fields.tm_min = static_cast<int>(clock.minutes().count());
  fields.tm_sec = static_cast<int>(clock.seconds().count());
  fields.tm_isdst = -1;
  const std::time_t utc = std::mktime(&fields);
  // mktime moves a skipped time past the gap; the fields then differ.
  if (utc == static_cast<std::time_t>(-1) || fields.tm_hour != clock.hours().count() ||
      fields.tm_min != clock.minutes().count()) {
    return std::nullopt;
  }
  return kalvory::UtcTime(seconds(utc));
}

// What the history reads of the environment.
kalvory::HistoryEnvironment HistoryEnvironment() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return value;
  };
  return {variable("KALVORY_HISTORY"), variable("XDG_DATA_HOME"), variable("HOME")};
}

// Standard input as it arrives, for the streaming of --read and --convert.
std::ptrdiff_t ReadStandardInput(std::span<char> buffer) {
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (count >= 0 || errno != EINTR) return count;
  }
}

}  // namespace

// The command-line modes run before, and without, any GUI object and load no
// Qt library, so that they need no display and start fast.
int main(int argc, char* argv[]) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // The clock read once: an entry's --at is checked against it, the
  // history's commands date their work with it, a fit, a recalibration and a
  // temperature calibration date their files and entries with the same
  // moment in local time, and a certificate's number holds it.
  const auto moment = UtcNow();
  const kalvory::UtcTime now = std::chrono::floor<std::chrono::seconds>(moment);
  const std::tm local = LocalTimeAt(static_cast<std::time_t>(now.time_since_epoch().count()));
  if (!args.empty() && args.front() == "history") {
    return kalvory::RunHistory(std::span(args).subspan(1), HistoryEnvironment(), now, LocalToUtc,
                               std::cout, std::cerr);
  }
  if (!args.empty() && args.front() == "certificate") {
    const auto variable = [](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      return value == nullptr ? std::nullopt : std::optional<std::string>(value);
    };
    return kalvory::RunCertificate(std::span(args).subspan(1),
                                   {.history = HistoryEnvironment(),
                                    .xdgConfigHome = variable("XDG_CONFIG_HOME"),
                                    .home = variable("HOME"),
                                    .issued = moment,
                                    .drawPdf = kalvory::DrawCertificateWithModule},
                                   std::cout, std::cerr);
  }
  if (!args.empty() && args.front() == "buffer") {
    return kalvory::RunBuffer(std::span(args).subspan(1), std::cout, std::cerr);
  }
  const kalvory::CommandLineParse parse = kalvory::ParseCommandLine(args, LocalToUtc, now);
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
      if (line.keep && !kalvory::IsBatch(line)) {
        return kalvory::RunSingleFitIntoHistory(line, HistoryEnvironment(), ReportDateOf(local),
                                                Iso8601(local), now, std::cout, std::cerr);
      }
      if (!kalvory::IsBatch(line)) {
        return kalvory::RunSingleFit(line, ReportDateOf(local), Iso8601(local), std::cout,
                                     std::cerr);
      }
      return kalvory::RunBatchFit(line, ReportDateOf(local), Iso8601(local), std::cout, std::cerr,
                                  {.errIsTerminal = isatty(STDERR_FILENO) != 0,
                                   .outIsTerminal = isatty(STDOUT_FILENO) != 0,
                                   .clock = std::chrono::steady_clock::now});
    }
    case kalvory::CommandLine::Mode::Read:
      // A terminal shows each reading at once; a pipe or file gets large
      // blocks, which is far faster.
      return kalvory::RunRead(line, ReadStandardInput, isatty(STDOUT_FILENO) != 0, std::cout,
                              std::cerr, HistoryEnvironment());
    case kalvory::CommandLine::Mode::Convert:
      return kalvory::RunConvert(line,
                                 {.standardInput = ReadStandardInput,
                                  .errIsTerminal = isatty(STDERR_FILENO) != 0,
                                  .clock = std::chrono::steady_clock::now,
                                  .history = HistoryEnvironment()},
                                 std::cout, std::cerr);
    case kalvory::CommandLine::Mode::Recalibrate:
      return kalvory::RunRecalibrate(
          line.recalibrate,
          {.history = HistoryEnvironment(), .created = Iso8601(local), .now = now}, std::cout,
          std::cerr);
    case kalvory::CommandLine::Mode::FitTemperature:
      return kalvory::RunFitTemperature(
          line.fitTemperature,
          {.created = Iso8601(local), .now = now, .history = HistoryEnvironment()}, std::cout,
          std::cerr);
    case kalvory::CommandLine::Mode::Window:
      break;
  }
  return kalvory::OpenWindow(argc, argv, line.file, LocalNow, std::cerr);
}
