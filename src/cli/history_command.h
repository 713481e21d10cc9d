// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/exit_status.h"
#include "history/describe_calibration.h"
#include "history/iso_time.h"

namespace kalvory {

// What the front end read of the environment for the history; each none when
// the variable is not set.
struct HistoryEnvironment {
  std::optional<std::string> history;      // KALVORY_HISTORY
  std::optional<std::string> xdgDataHome;  // XDG_DATA_HOME
  std::optional<std::string> home;         // HOME
};

// The history a command uses.
struct HistoryPlace {
  std::string location;    // a file's path or a PostgreSQL URI
  bool isDefault = false;  // the default file, whose folder is made when missing
};

// --history when given, else KALVORY_HISTORY when set and not empty, else the
// default file (DefaultHistoryPath); none when there is no home to put it in,
// which kNoHistoryPlace says.
std::optional<HistoryPlace> ResolveHistoryPlace(const std::optional<std::string>& option,
                                                const HistoryEnvironment& environment);
inline constexpr std::string_view kNoHistoryPlace =
    "there is no place for the history: HOME is not set; give --history PATH or set "
    "KALVORY_HISTORY";

// How an add tells the new entry's number: alone on a line, where the number
// is the command's output (`history add`), or as a sentence that names the
// history, where it is said beside another output (a fit's): "Kept as entry
// 7 in the history file /home/ann/.local/share/kalvory/history.sqlite."
enum class EntryNumberLine { Alone, Sentence };

// Keeps a calibration file's text in the history of `place` and prints the
// new entry's number on `out`, as `numberLine` says. The calibration is checked
// before the history is opened, so that a refused one makes no history.
// `fileName` names the calibration file in messages. A file that is in the
// history already is refused with that entry's number. Messages go to `err`;
// returns the exit status. `kalvory history add` and a fit that keeps its own
// calibration in a sensor's history both come here.
int AddToHistory(const HistoryPlace& place, const CalibrationToAdd& calibration,
                 std::string_view fileName, std::ostream& out, std::ostream& err,
                 EntryNumberLine numberLine = EntryNumberLine::Alone);

// Runs `kalvory history ARGS...` (the arguments after "history"): parses
// them, opens the history (made only by an add) and prints the result.
// `now` is the present moment, the default time of an add, a retirement and
// the drift's judgement.
int RunHistory(std::span<const std::string_view> args, const HistoryEnvironment& environment,
               UtcTime now, const LocalToUtc& localToUtc, std::ostream& out, std::ostream& err);

}  // namespace kalvory
