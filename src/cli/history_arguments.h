// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/entry_facts.h"
#include "history/drift.h"
#include "history/entry.h"
#include "history/iso_time.h"

namespace kalvory {

// What `kalvory history ...` was asked to do. The parse checks every value it
// can without the history: entry numbers, times, the drift's numbers, which
// options go with which command.
struct HistoryCommand {
  enum class Action { Add, List, Show, Export, Latest, Retire, Sensors, Drift, Help };
  Action action = Action::Help;

  // --history: a file's path or a PostgreSQL URI; none for the default.
  std::optional<std::string> history;

  std::optional<std::string> sensor;  // --sensor: add, list, latest, drift
  std::string calibrationFile;        // add: the calibration file to keep
  EntryFacts facts;           // add: --operator, --note, --at (when it was made; none for now)
  EntryId entry = 0;          // show, export, retire
  std::string output;         // export, latest: the file to write
  std::string reason;         // retire

  // drift: the options as given; `now` none for the present moment.
  double maxDriftPerDay = DriftOptions{}.maxDriftPerDay;
  double intervalDays = DriftOptions{}.intervalDays;
  double tolerance = DriftOptions{}.tolerance;
  std::optional<UtcTime> now;

  bool json = false;  // list, show, drift
  bool csv = false;   // list
};

// The command, or a one-line reason why it cannot be used.
struct HistoryParse {
  std::optional<HistoryCommand> command;
  std::string error;
};

// Reads the arguments after "history". Times without an offset are local
// time, turned into UTC by `localToUtc`; `now` is the clock's moment, which
// an entry's time (--at) may not lie far beyond (ParseEntryTime).
HistoryParse ParseHistoryArguments(std::span<const std::string_view> args,
                                   const LocalToUtc& localToUtc, UtcTime now);

// The text of `kalvory history --help`.
std::string HistoryUsageText();

}  // namespace kalvory
