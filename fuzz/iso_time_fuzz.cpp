// SPDX-License-Identifier: GPL-3.0-or-later
// The ISO 8601 reader behind --at and --now on arbitrary text, with local
// time at an offset the input chooses and a clock anywhere in the years it
// reads. Properties:
// - a time read is written back in UTC and read again as the same moment;
// - a refusal says why, and a time is never both read and refused;
// - an entry's time (ParseEntryTime) is the parser's time when it is no more
//   than a day ahead of the clock, and refused otherwise.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/property.h"
#include "history/iso_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalvory;
  using fuzz::Require;
  if (size < 4) return 0;
  // The first two bytes: the local offset in minutes (up to a day either
  // way, or no such local time); the next two: the clock's day.
  const int offsetMinutes = ((data[0] << 8) | data[1]) % 2881 - 1440;
  const bool gap = offsetMinutes == -1440;
  const auto now = UtcTime(std::chrono::sys_days(std::chrono::year(1970) / 1 / 1) +
                           std::chrono::days(((data[2] << 8) | data[3]) * 45 - 1'000'000));
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  const LocalToUtc local = [&](std::chrono::local_seconds wall) -> std::optional<UtcTime> {
    if (gap) return std::nullopt;
    return UtcTime(wall.time_since_epoch() - std::chrono::minutes(offsetMinutes));
  };

  const TimeParse parse = ParseIsoTime(text, local);
  Require(parse.time.has_value() == parse.error.empty(), "a time or a reason, never both");
  if (parse.time) {
    const std::string written = FormatIsoUtc(*parse.time);
    const TimeParse again = ParseIsoTime(written, local);
    Require(again.time == parse.time, "a time written in UTC reads back as itself");
  }
  const TimeParse entry = ParseEntryTime(text, local, now);
  Require(entry.time.has_value() == entry.error.empty(), "an entry's time or a reason");
  if (parse.time) {
    const bool ahead = *parse.time - now > kMaxAheadOfClock;
    Require(entry.time == (ahead ? std::nullopt : parse.time),
            "an entry's time is the parser's unless more than a day ahead");
  } else {
    Require(!entry.time, "no entry's time where the parser reads none");
  }
  return 0;
}
