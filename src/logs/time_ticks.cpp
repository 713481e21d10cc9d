// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/time_ticks.h"

#include <date/date.h>

#include <array>
#include <cstdint>

namespace kalvory {
namespace {

using std::chrono::seconds;

// Fixed steps are counts of seconds. Month and Year steps fall on first days of months, whose
// lengths vary, so they are stepped through the calendar.
enum class Unit { Fixed, Month, Year };

struct Step {
  Unit unit;
  std::int64_t size;  // seconds for Fixed, else months or years
  const char* label;  // date::format's pattern
};

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kWeek = 7 * kDay;

// Labels widen as the step grows: second steps show the time alone, and minute and hour steps add
// the month and day.
constexpr const char* kSecondLabel = "%H:%M:%S";
constexpr const char* kMinuteLabel = "%m-%d %H:%M";
constexpr const char* kDayLabel = "%Y-%m-%d";

// Ordered from finest to coarsest. TimeTicks takes the first step that fits, so a new entry must
// keep this order. The year steps are appended after these.
constexpr std::array kFixedSteps = {
    Step{Unit::Fixed, 1, kSecondLabel},
    Step{Unit::Fixed, 2, kSecondLabel},
    Step{Unit::Fixed, 5, kSecondLabel},
    Step{Unit::Fixed, 10, kSecondLabel},
    Step{Unit::Fixed, 15, kSecondLabel},
    Step{Unit::Fixed, 30, kSecondLabel},
    Step{Unit::Fixed, kMinute, kMinuteLabel},
    Step{Unit::Fixed, 2 * kMinute, kMinuteLabel},
    Step{Unit::Fixed, 5 * kMinute, kMinuteLabel},
    Step{Unit::Fixed, 10 * kMinute, kMinuteLabel},
    Step{Unit::Fixed, 15 * kMinute, kMinuteLabel},
    Step{Unit::Fixed, 30 * kMinute, kMinuteLabel},
    Step{Unit::Fixed, kHour, kMinuteLabel},
    Step{Unit::Fixed, 2 * kHour, kMinuteLabel},
    Step{Unit::Fixed, 3 * kHour, kMinuteLabel},
    Step{Unit::Fixed, 6 * kHour, kMinuteLabel},
    Step{Unit::Fixed, 12 * kHour, kMinuteLabel},
    Step{Unit::Fixed, kDay, kDayLabel},
    Step{Unit::Fixed, 2 * kDay, kDayLabel},
    Step{Unit::Fixed, kWeek, kDayLabel},
    Step{Unit::Month, 1, "%Y-%m"},
    Step{Unit::Month, 2, "%Y-%m"},
    Step{Unit::Month, 3, "%Y-%m"},
    Step{Unit::Month, 6, "%Y-%m"},
};

// 1970-01-05 was a Monday: weeks start there, everything shorter at the epoch.
constexpr std::int64_t kFirstMonday = 4 * kDay;

// Division rounded toward negative infinity, which matters for times before 1970. For example,
// FloorDiv(-7, 2) = -4, where -7 / 2 gives -3.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Flooring to seconds drops any fraction of the moment from its label.
std::string Label(StampTime at, const char* pattern) {
  return date::format(pattern, date::floor<seconds>(at));
}

// The ticks of a step over [from, to]; stops counting past maxTicks, so that
// a fine step over a long span costs nothing.
std::vector<StampTime> Moments(const Step& step, StampTime from, StampTime to, int maxTicks) {
  std::vector<StampTime> moments;
  const auto over = [&] { return static_cast<int>(moments.size()) > maxTicks; };
  if (step.unit == Unit::Fixed) {
    // The step is converted to microseconds to match StampTime's count.
    const std::int64_t size = step.size * 1'000'000;
    // Week ticks are anchored on the first Monday. Every other fixed step is anchored on the
    // epoch, so day ticks fall at 00:00 UTC.
    const std::int64_t anchor = step.size == kWeek ? kFirstMonday * 1'000'000 : 0;
    const std::int64_t start = from.time_since_epoch().count() - anchor;
    // A ceiling built from a floor. From 15:20:03 with a 10-second step, -FloorDiv(-3 s, 10 s) is
    // 1, so the first tick is at 15:20:10.
    const std::int64_t first = -FloorDiv(-start, size) * size + anchor;  // the ceiling
    const std::int64_t last = to.time_since_epoch().count();
    if (first > last) return moments;
    // More ticks than wanted: one past the limit says so.
    if ((last - first) / size >= maxTicks) return std::vector<StampTime>(maxTicks + 1);
    for (std::int64_t at = first; at <= last; at += size) {
      moments.push_back(StampTime{Microseconds{at}});
    }
    return moments;
  }
  const date::year_month_day day{date::floor<date::days>(from)};
  const std::int64_t months = step.unit == Unit::Month ? step.size : 12 * step.size;
  // The first month of a tick at or after `from`'s month.
  std::int64_t index = static_cast<int>(day.year()) * 12LL + static_cast<unsigned>(day.month()) - 1;
  const auto start = [](std::int64_t i) {
    const date::year_month_day first{
        date::year{static_cast<int>(FloorDiv(i, 12))},
        date::month{static_cast<unsigned>(i - 12 * FloorDiv(i, 12) + 1)}, date::day{1}};
    return StampTime{date::sys_days{first}};
  };
  // If `from` is not exactly the start of its month, that month's start lies before it, and the
  // first candidate becomes the next month.
  if (start(index) < from) ++index;
  // Rounds up to a multiple of the step. Because year × 12 is a multiple of 12, quarters land on
  // January, April, July and October. From 10 February 2026: 24313, then 24314, then 24315, which
  // is April.
  index = -FloorDiv(-index, months) * months;
  // Stops after maxTicks + 1 moments, just enough for the caller to reject the step.
  for (; !over(); index += months) {
    const StampTime at = start(index);
    if (to < at) break;
    moments.push_back(at);
  }
  return moments;
}

}  // namespace

std::vector<TimeTick> TimeTicks(StampTime from, StampTime to, int maxTicks) {
  if (maxTicks < 1 || to < from) return {};
  std::vector<Step> steps(kFixedSteps.begin(), kFixedSteps.end());
  // Year steps of 1, 2 and 5 times 1 to 10000 are appended, so the coarsest step is 50000 years.
  for (std::int64_t years = 1; years <= 10000; years *= 10) {
    for (const std::int64_t factor : {1, 2, 5}) steps.push_back({Unit::Year, years * factor, "%Y"});
  }
  for (const Step& step : steps) {
    const std::vector<StampTime> moments = Moments(step, from, to, maxTicks);
    // A step with more than maxTicks moments is too fine, so the next coarser step is tried.
    if (static_cast<int>(moments.size()) > maxTicks) continue;
    std::vector<TimeTick> ticks;
    for (const StampTime at : moments) ticks.push_back({at, Label(at, step.label)});
    return ticks;
  }
  // Reached only when even the 50000-year step gives too many ticks.
  return {};
}

}  // namespace kalvory
