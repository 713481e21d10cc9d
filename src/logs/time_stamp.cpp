// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/time_stamp.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "logs/log_cells.h"

namespace kalvory {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr int kFractionDigits = 6;  // microseconds

// The latest Unix second read: the end of year 9999, far inside what a count
// of microseconds holds. The earliest: the start of year 0000, as the ISO
// dates read here.
constexpr long long kLatestUnixSecond = 253402300799;
constexpr long long kEarliestUnixSecond = -62167219200;

// Exactly `count` digits at `at`.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t k = at; k < at + count; ++k) {
    const char c = text[k];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// A fraction of a second after its separator: 1 to kFractionDigits digits,
// as microseconds; `at` moves past it.
std::optional<Microseconds> ReadFraction(std::string_view text, size_t& at) {
  size_t count = 0;
  long long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (++count > kFractionDigits) return std::nullopt;
    value = value * 10 + (text[at++] - '0');
  }
  if (count == 0) return std::nullopt;
  for (size_t k = count; k < kFractionDigits; ++k) value *= 10;
  return Microseconds{value};
}

// "Z", ±hh:mm, ±hhmm or ±hh at `at`, to the end of the text.
std::optional<minutes> ReadOffset(std::string_view text, size_t at) {
  if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) return minutes{0};
  if (text[at] != '+' && text[at] != '-') return std::nullopt;
  const int sign = text[at] == '-' ? -1 : 1;
  int h = 0;
  int m = 0;
  if (!ReadDigits(text, at + 1, 2, h)) return std::nullopt;
  size_t end = at + 3;
  if (end < text.size()) {
    if (text[end] == ':') ++end;
    if (!ReadDigits(text, end, 2, m)) return std::nullopt;
    end += 2;
  }
  if (end != text.size() || h > 23 || m > 59) return std::nullopt;
  return minutes{sign * (h * 60 + m)};
}

// Unix seconds, with an optional fraction: "1773516000", "-86400.5". One
// sign at most ("--5" is no number), and only the years 0000 to 9999.
std::optional<WrittenStamp> ParseUnixSeconds(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  long long whole = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
  if (error != std::errc() || whole > (negative ? -kEarliestUnixSecond : kLatestUnixSecond)) {
    return std::nullopt;
  }
  size_t at = static_cast<size_t>(end - text.data());
  Microseconds fraction{0};
  if (at < text.size()) {
    if (text[at] != '.') return std::nullopt;
    ++at;
    const std::optional<Microseconds> read = ReadFraction(text, at);
    if (!read || at != text.size()) return std::nullopt;
    fraction = *read;
    if (negative && whole == -kEarliestUnixSecond && fraction.count() > 0) return std::nullopt;
  }
  const Microseconds sinceEpoch = seconds{whole} + fraction;
  return WrittenStamp{WallTime{negative ? -sinceEpoch : sinceEpoch}, minutes{0}};
}

// Whether a field of the pattern has a width of more than two digits
// ("%5555555555555Y"): the date library's parser counts such a width in an
// int, which overflows. No stamp needs one.
bool HasOverlongWidth(std::string_view format) {
  for (size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') continue;
    size_t digits = 0;
    while (at + 1 < format.size() && format[at + 1] >= '0' && format[at + 1] <= '9') {
      ++at;
      ++digits;
    }
    if (digits > 2) return true;
    if (digits == 0 && at + 1 < format.size() && format[at + 1] == '%') ++at;  // "%%"
  }
  return false;
}

StampTime ToUtc(WallTime wall, Microseconds offset) {
  return StampTime{wall.time_since_epoch() - offset};
}

// Seconds of a zone's transition as a wall time, bounded to about ±9,500
// years: a zone's first and last periods reach the calendar's ends.
WallTime Bounded(seconds value) {
  constexpr seconds kLimit{300'000'000'000};
  return WallTime{std::clamp(value, -kLimit, kLimit)};
}

// Two digits of 0 to 99.
char* WriteTwo(int value, char* out) {
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
  return out + 2;
}

}  // namespace

std::optional<minutes> ParseUtcOffset(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return ReadOffset(text, 0);
}

std::optional<WrittenStamp> ParseIso8601(std::string_view text) {
  text = TrimCell(text);
  int y = 0;
  int mo = 0;
  int d = 0;
  if (!ReadDigits(text, 0, 4, y) || text.size() < 10 || text[4] != '-' ||
      !ReadDigits(text, 5, 2, mo) || text[7] != '-' || !ReadDigits(text, 8, 2, d)) {
    return std::nullopt;
  }
  const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                 date::day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  const date::local_days day{ymd};
  if (text.size() == 10) return WrittenStamp{WallTime{day}, std::nullopt, true};

  const char separator = text[10];
  if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
  int h = 0;
  int m = 0;
  int s = 0;
  if (!ReadDigits(text, 11, 2, h) || text.size() < 16 || text[13] != ':' ||
      !ReadDigits(text, 14, 2, m) || h > 23 || m > 59) {
    return std::nullopt;
  }
  size_t at = 16;
  Microseconds fraction{0};
  if (at < text.size() && text[at] == ':') {
    if (!ReadDigits(text, at + 1, 2, s) || s > 59) return std::nullopt;
    at += 3;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
      ++at;
      const std::optional<Microseconds> read = ReadFraction(text, at);
      if (!read) return std::nullopt;
      fraction = *read;
    }
  }
  WrittenStamp stamp{WallTime{day} + hours{h} + minutes{m} + seconds{s} + fraction};
  if (at < text.size()) {
    stamp.offset = ReadOffset(text, at);
    if (!stamp.offset) return std::nullopt;
  }
  return stamp;
}

void StampFormat::CellBuffer::Show(std::string_view text) {
  // The buffer is only read: nothing is ever written through it.
  char* begin = const_cast<char*>(text.data());
  setg(begin, begin, begin + text.size());
}

StampFormat::StampFormat(std::string format) : format_(std::move(format)) {
  if (format_.empty()) {
    kind_ = Kind::Iso8601;
  } else if (format_ == "%s") {
    kind_ = Kind::UnixSeconds;
  } else if (HasOverlongWidth(format_)) {
    kind_ = Kind::Unreadable;
  } else {
    kind_ = Kind::Pattern;
  }
}

std::string StampFormat::Describe() const {
  return kind_ == Kind::Iso8601 ? "ISO 8601" : format_;
}

std::optional<WrittenStamp> StampFormat::Parse(std::string_view text) {
  switch (kind_) {
    case Kind::Iso8601:
      return ParseIso8601(text);
    case Kind::UnixSeconds:
      return ParseUnixSeconds(TrimCell(text));
    case Kind::Unreadable:
      return std::nullopt;
    case Kind::Pattern:
      break;
  }
  text = TrimCell(text);
  if (text.empty()) return std::nullopt;
  buffer_.Show(text);
  stream_.clear();
  WrittenStamp stamp;
  constexpr minutes kNoOffset{std::numeric_limits<minutes::rep>::min()};
  minutes offset = kNoOffset;
  date::from_stream(stream_, format_.c_str(), stamp.wall, static_cast<std::string*>(nullptr),
                    &offset);
  if (stream_.fail() || stream_.peek() != std::char_traits<char>::eof()) return std::nullopt;
  // A pattern's %Y takes a sign ("-26"): only the years ISO 8601 writes here.
  const date::year year = date::year_month_day(date::floor<date::days>(stamp.wall)).year();
  if (year < date::year{0} || year > date::year{9999}) return std::nullopt;
  if (offset != kNoOffset) stamp.offset = offset;
  return stamp;
}

PlacedStamp StampPlacer::Place(const WrittenStamp& stamp) {
  PlacedStamp placed;
  if (stamp.offset) {
    placed.time = ToUtc(stamp.wall, *stamp.offset);
  } else if (placement_.utcOffset) {
    placed.time = ToUtc(stamp.wall, *placement_.utcOffset);
  } else if (placement_.zone != nullptr) {
    placed = PlaceInZone(stamp.wall);
  } else {
    placed.problem = PlacementProblem::NoOffset;
  }
  if (placed.problem == PlacementProblem::None) previous_ = placed.time;
  return placed;
}

PlacedStamp StampPlacer::PlaceInZone(WallTime wall) {
  if (cachedFrom_ <= wall && wall < cachedTo_) return {ToUtc(wall, cachedOffset_)};
  const date::local_info info = placement_.zone->get_info(date::floor<seconds>(wall));
  switch (info.result) {
    case date::local_info::unique: {
      // Two days inside the period's ends, no wall time can also belong to a
      // neighbouring period: no zone has moved its clocks by a day or more.
      const seconds offset = info.first.offset;
      constexpr seconds kMargin = days{2};
      cachedFrom_ = Bounded(info.first.begin.time_since_epoch() + offset + kMargin);
      cachedTo_ = Bounded(info.first.end.time_since_epoch() + offset - kMargin);
      cachedOffset_ = offset;
      return {ToUtc(wall, offset)};
    }
    case date::local_info::nonexistent:
      return {{}, PlacementProblem::Nonexistent};
    case date::local_info::ambiguous:
    default: {
      const StampTime earlier = ToUtc(wall, info.first.offset);
      const StampTime later = ToUtc(wall, info.second.offset);
      if (previous_ && earlier < *previous_) return {later};
      return {earlier};
    }
  }
}

char* WriteUtcIso8601(StampTime time, char* out) {
  const date::sys_days day = date::floor<days>(time);
  const date::year_month_day ymd{day};
  long long rest = (time - day).count();  // microseconds into the day
  const int year = static_cast<int>(ymd.year());
  if (year < 0 || year > 9999) {
    out = std::to_chars(out, out + 8, year).ptr;
  } else {
    out = WriteTwo(year / 100, out);
    out = WriteTwo(year % 100, out);
  }
  *out++ = '-';
  out = WriteTwo(static_cast<int>(static_cast<unsigned>(ymd.month())), out);
  *out++ = '-';
  out = WriteTwo(static_cast<int>(static_cast<unsigned>(ymd.day())), out);
  *out++ = 'T';
  constexpr long long kPerSecond = 1'000'000;
  long long fraction = rest % kPerSecond;
  rest /= kPerSecond;
  out = WriteTwo(static_cast<int>(rest / 3600), out);
  *out++ = ':';
  out = WriteTwo(static_cast<int>(rest / 60 % 60), out);
  *out++ = ':';
  out = WriteTwo(static_cast<int>(rest % 60), out);
  if (fraction != 0) {
    // Six digits, less the trailing zeros.
    *out++ = '.';
    int width = kFractionDigits;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --width;
    }
    for (int k = width - 1; k >= 0; --k) {
      out[k] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    out += width;
  }
  *out++ = 'Z';
  return out;
}

void AppendUtcIso8601(StampTime time, std::string& out) {
  std::array<char, kMaxUtcIso8601Chars> text{};
  out.append(text.data(), WriteUtcIso8601(time, text.data()));
}

}  // namespace kalvory
