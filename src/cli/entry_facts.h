// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "history/entry.h"
#include "history/iso_time.h"

namespace kalvory {

// Who made a calibration kept in a sensor's history, a note on it, and when it
// was made: --operator, --note and --at, read in one way by every command that
// adds to the history (`kalvory history add`, and --fit, --fit-temperature
// and --recalibrate with --sensor).
struct EntryFacts {
  std::optional<std::string> operatorName;  // --operator
  std::optional<std::string> note;          // --note
  std::optional<UtcTime> at;                // --at; none: the moment of the command
};

// Whether the option is one of the three.
bool IsEntryFactOption(std::string_view option);

// Reads one of the three into `facts`, checked as the history checks it
// (entry_fields.h) so that a text it would refuse stops the command before
// anything is done, and --at as ParseEntryTime reads it: a time without an
// offset is local, turned into UTC by `localToUtc` (without one, such a time
// is refused), and a time more than a day ahead of `now`, the clock's moment,
// is refused (without a clock, as in tests of the parse alone, it is not
// compared). None when it is taken, else the reason, naming the option.
std::optional<std::string> TakeEntryFact(EntryFacts& facts, std::string_view option,
                                         std::string_view value, const LocalToUtc& localToUtc,
                                         std::optional<UtcTime> now);

}  // namespace kalvory
