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
#include "history/location/history_place.h"

namespace kalvory {

// The message when no history can be found: there is no home to put the
// default in and none was named.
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
