// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "history/entry.h"

namespace kalvory {

// The local time zone of the front end, for a time given without an offset:
// the UTC moment of a local civil time, none when that local time does not
// exist (in the gap of a change to summer time).
using LocalToUtc = std::function<std::optional<UtcTime>(std::chrono::local_seconds)>;

// A time read from ISO 8601 text, or why the text is not one.
struct TimeParse {
  std::optional<UtcTime> time;
  std::string error;  // a clause: "'2024-02-30' is not a date"
};

// Reads "2024-03-05T14:07:00Z", "2024-03-05T15:07:00+01:00" (also +0100 or
// +01), "2024-03-05T14:07" and "2024-03-05" (midnight), with "T" or a blank
// between date and time and optional seconds and fractions of a second. A
// time with "Z" or an offset is that moment; without one it is local time,
// turned into UTC by `localToUtc`. Times are kept to the second: a fraction
// is dropped. Years 0001 to 9999.
TimeParse ParseIsoTime(std::string_view text, const LocalToUtc& localToUtc);

// How far ahead of the clock an entry's time may lie: room for a clock a few
// time zones off, and no more. An entry dated later would stay its sensor's
// latest, and never expire, for years.
inline constexpr std::chrono::hours kMaxAheadOfClock{24};

// The time of an entry as the user gives it (`--at`): ParseIsoTime's, and
// refused when it lies more than kMaxAheadOfClock after `now`, the clock's
// moment, naming both. Every front end that takes an entry's time reads it
// here.
TimeParse ParseEntryTime(std::string_view text, const LocalToUtc& localToUtc, UtcTime now);

// "2024-03-05T13:07:00Z".
std::string FormatIsoUtc(UtcTime time);

}  // namespace kalvory
