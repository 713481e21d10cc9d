// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/iso_time.h"

#include <array>
#include <cstdio>

namespace kalvory {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Appended to every refusal that NotATime builds, so the user sees the forms that are read.
constexpr std::string_view kExamples =
    "use ISO 8601 such as 2024-03-05T14:07:00Z, 2024-03-05T15:07+01:00 or 2024-03-05";

// Reads the text from left to right; each step takes what it knows or
// nothing.
class Cursor {
 public:
  // The position only moves forward, and a step that does not match leaves it where it was.
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++at_;
    return true;
  }
  bool TakeAny(std::string_view chars) {
    if (at_ >= text_.size() || chars.find(text_[at_]) == std::string_view::npos) return false;
    ++at_;
    return true;
  }
  // Exactly `count` digits as a number.
  std::optional<int> Digits(int count) {
    // at_ never passes the text's end, so the unsigned difference cannot wrap. Too few characters
    // left is a failure.
    if (text_.size() - at_ < static_cast<size_t>(count)) return std::nullopt;
    int value = 0;
    // A non-digit returns none before at_ moves, so a failed read consumes nothing.
    for (int k = 0; k < count; ++k) {
      const char c = text_[at_ + static_cast<size_t>(k)];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at_ += static_cast<size_t>(count);
    return value;
  }
  // One or more digits, whose value is not needed.
  bool SkipDigits() {
    const size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

TimeParse NotATime(std::string_view text, std::string_view why) {
  return {std::nullopt,
          "'" + std::string(text) + "' is not " + std::string(why) + ": " + std::string(kExamples)};
}

}  // namespace

// Reads the date first, then an optional time and zone. Every character must be used, or the text
// is refused.
TimeParse ParseIsoTime(std::string_view text, const LocalToUtc& localToUtc) {
  Cursor cursor(text);
  const std::optional<int> year = cursor.Digits(4);
  std::optional<int> month;
  std::optional<int> day;
  // Each part is read only when the one before it succeeded. '2024-3-5' fails at the two-digit
  // month and ends as 'is not a time'.
  if (year && cursor.Take('-')) month = cursor.Digits(2);
  if (month && cursor.Take('-')) day = cursor.Digits(2);
  if (!day) return NotATime(text, "a time");
  const std::chrono::year_month_day date{std::chrono::year(*year),
                                         std::chrono::month(static_cast<unsigned>(*month)),
                                         std::chrono::day(static_cast<unsigned>(*day))};
  // Year 0 is a valid chrono year but lies outside 0001 to 9999. ok() rejects month 13 and any day
  // the month lacks, leap years included.
  if (*year < 1 || !date.ok()) return NotATime(text, "a date");

  seconds timeOfDay{0};
  std::optional<seconds> offset;  // east of UTC; none for local time
  // A bare date keeps midnight and no offset, so it is read as local midnight.
  if (!cursor.AtEnd()) {
    if (!cursor.TakeAny("Tt ")) return NotATime(text, "a time");
    const std::optional<int> hour = cursor.Digits(2);
    std::optional<int> minute;
    if (hour && cursor.Take(':')) minute = cursor.Digits(2);
    if (!minute) return NotATime(text, "a time");
    // Seconds default to zero. A fraction needs at least one digit, and its value is dropped.
    std::optional<int> second = 0;
    if (cursor.Take(':')) {
      second = cursor.Digits(2);
      if (second && cursor.TakeAny(".,") && !cursor.SkipDigits()) second.reset();
    }
    if (!second) return NotATime(text, "a time");
    // Refuses 24:00 and a leap second :60.
    if (*hour > 23 || *minute > 59 || *second > 59) return NotATime(text, "a time of day");
    timeOfDay = hours(*hour) + minutes(*minute) + seconds(*second);

    if (cursor.TakeAny("Zz")) {
      offset = seconds(0);
    } else if (cursor.Peek('+') || cursor.Peek('-')) {
      const bool west = cursor.Take('-');
      if (!west) cursor.Take('+');
      const std::optional<int> offsetHours = cursor.Digits(2);
      std::optional<int> offsetMinutes = 0;
      // The offset's minutes may be left out only when the text ends after its hours ('+02').
      // Otherwise an optional colon and exactly two digits follow ('-0430', '+01:00').
      if (offsetHours && !cursor.AtEnd()) {
        cursor.Take(':');
        offsetMinutes = cursor.Digits(2);
      }
      // An offset of one digit, of 24 hours or more, or with minutes above 59 is refused.
      if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
        return NotATime(text, "a time with an offset from UTC");
      }
      const seconds east = hours(*offsetHours) + minutes(*offsetMinutes);
      // Offsets count east of UTC: 15:07+01:00 gives the civil time minus one hour, 14:07Z.
      offset = west ? -east : east;
    }
    // Anything left after the time or its zone, such as ' tomorrow', is refused.
    if (!cursor.AtEnd()) return NotATime(text, "a time");
  }

  // The civil time counted as if it were UTC. The offset or localToUtc then turns it into the real
  // moment.
  const seconds civil = std::chrono::sys_days(date).time_since_epoch() + timeOfDay;
  // The moment must be one that is written, and read back, in UTC: an offset
  // must not carry it out of the years 0001 to 9999.
  const auto inYears = [&](UtcTime utc) -> TimeParse {
    const UtcTime first = std::chrono::sys_days(std::chrono::year(1) / 1 / 1);
    // The last moment that can be kept is 9999-12-31T23:59:59.
    const UtcTime last =
        std::chrono::sys_days(std::chrono::year(9999) / 12 / 31) + days(1) - seconds(1);
    if (utc < first || utc > last) {
      return {std::nullopt, "'" + std::string(text) +
                                "' lies outside the years 0001 to 9999 in UTC, which a history "
                                "keeps"};
    }
    return {utc, {}};
  };
  // For example, 0001-01-01T00:00+05:00 lands in year 0 in UTC and is refused.
  if (offset) return inYears(UtcTime(civil - *offset));
  // Local time goes through localToUtc. None means the clocks skip it, which is refused with a
  // hint to give an offset.
  if (const std::optional<UtcTime> utc = localToUtc(std::chrono::local_seconds(civil))) {
    return inYears(*utc);
  }
  return {std::nullopt, "'" + std::string(text) +
                            "' is not a local time here (the clocks skip it); give its offset "
                            "from UTC, such as 2024-03-31T02:30+01:00"};
}

TimeParse ParseEntryTime(std::string_view text, const LocalToUtc& localToUtc, UtcTime now) {
  TimeParse parse = ParseIsoTime(text, localToUtc);
  // Only strictly more than kMaxAheadOfClock is refused, so exactly 24 hours ahead is accepted and
  // one second more is not. A failed parse is returned unchanged.
  if (parse.time && *parse.time - now > kMaxAheadOfClock) {
    return {std::nullopt, "'" + std::string(text) + "' (" + FormatIsoUtc(*parse.time) +
                              ") is more than a day ahead of the clock (" + FormatIsoUtc(now) +
                              "); a calibration cannot be dated in the future"};
  }
  return parse;
}

std::string FormatIsoUtc(UtcTime time) {
  // floor rather than a plain cast, so a time before 1970 still gets the day it falls in and a
  // non-negative time of day.
  const std::chrono::sys_days day = std::chrono::floor<days>(time);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss<seconds> clock(time - day);
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text.data();
}

}  // namespace kalvory
