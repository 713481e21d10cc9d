// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <date/tz.h>

#include <chrono>
#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>

namespace kalvory {

// Times are kept to the microsecond: finer than any logger writes, and an
// int64 count of them spans far more than the calendar years read here.
using Microseconds = std::chrono::microseconds;
using StampTime = date::sys_time<Microseconds>;
using WallTime = date::local_time<Microseconds>;

// A time stamp as the log writes it: the wall-clock time, and the offset from
// UTC when the stamp itself gives one (ISO 8601's "Z" or "+01:00", %z of a
// format; Unix seconds are UTC).
struct WrittenStamp {
  WallTime wall;
  std::optional<std::chrono::minutes> offset;
  bool dateOnly = false;  // ISO 8601 with the date alone
};

// ISO 8601 as loggers and spreadsheets write it: YYYY-MM-DD, then optionally
// "T" (or a blank) and hh:mm, :ss, a fraction of up to six digits after "."
// or ",", and "Z", ±hh:mm, ±hhmm or ±hh. Fields are checked against the
// calendar (no 24:00, no leap second). Written by hand: it is the default and
// is read for every row, where a general pattern parser costs most of the
// time a row is allowed.
std::optional<WrittenStamp> ParseIso8601(std::string_view text);

// An offset from UTC as ISO 8601 writes it: "Z", ±hh:mm, ±hhmm or ±hh, up
// to 23:59 either way.
std::optional<std::chrono::minutes> ParseUtcOffset(std::string_view text);

// Reads the stamps of one --time-format. An empty format is ISO 8601
// (ParseIso8601); "%s" alone is Unix seconds, with an optional fraction; any
// other is a strftime-style pattern read by the date library's parse, which
// must take the whole cell; a pattern with a field width of more than two
// digits reads no stamp.
class StampFormat {
 public:
  explicit StampFormat(std::string format);
  StampFormat(const StampFormat&) = delete;
  StampFormat& operator=(const StampFormat&) = delete;

  // What the stamps must look like, for messages: "ISO 8601" or the pattern.
  std::string Describe() const;

  // Non-const: the pattern parser reuses one stream.
  std::optional<WrittenStamp> Parse(std::string_view text);

 private:
  // A cell's bytes as a stream buffer, so that the pattern parser reads a
  // cell without copying it into a string.
  class CellBuffer : public std::streambuf {
   public:
    void Show(std::string_view text);
  };

  // Unreadable: a pattern with a field width beyond two digits, which reads
  // no stamp.
  enum class Kind { Iso8601, UnixSeconds, Pattern, Unreadable };
  Kind kind_;
  std::string format_;
  CellBuffer buffer_;
  std::istream stream_{&buffer_};
};

// Why a stamp has no place in UTC.
enum class PlacementProblem {
  None,
  NoOffset,     // neither the stamp nor the options say where it was written
  Nonexistent,  // a local time that the time zone skips (clocks going forward)
};

struct PlacedStamp {
  StampTime time;
  PlacementProblem problem = PlacementProblem::None;
};

// Where stamps without an offset of their own were written: a fixed offset
// from UTC, or an IANA time zone (daylight saving from the time-zone
// database), or neither.
struct StampPlacement {
  std::optional<std::chrono::minutes> utcOffset;
  const date::time_zone* zone = nullptr;
};

// Puts written stamps on UTC. A stamp's own offset wins. In a time zone, a
// local time that occurs twice (clocks going back) is the earlier of its two
// moments unless that lies before the previous stamp placed, then the later:
// a log written in order through the change keeps its order, and no hour is
// doubled. A local time that never occurs (clocks going forward) has no
// place. Stamps are placed in the order of the log.
class StampPlacer {
 public:
  explicit StampPlacer(StampPlacement placement) : placement_(placement) {}

  PlacedStamp Place(const WrittenStamp& stamp);

 private:
  PlacedStamp PlaceInZone(WallTime wall);

  StampPlacement placement_;
  std::optional<StampTime> previous_;
  // Wall times in [cachedFrom_, cachedTo_) have the one offset cachedOffset_:
  // looking a zone up for every row would cost more than the rest of it.
  WallTime cachedFrom_{};
  WallTime cachedTo_{};
  std::chrono::seconds cachedOffset_{};
};

// Writes the time in ISO 8601 in UTC: "2026-03-14T19:20:00Z", with the
// fraction of a second when there is one (".25", ".000125"). The write form
// needs kMaxUtcIso8601Chars at `out` and returns the end of what it wrote.
inline constexpr size_t kMaxUtcIso8601Chars = 40;
char* WriteUtcIso8601(StampTime time, char* out);
void AppendUtcIso8601(StampTime time, std::string& out);

}  // namespace kalvory
