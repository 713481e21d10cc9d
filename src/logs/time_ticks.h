// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "logs/time_stamp.h"

namespace kalvory {

// A labelled moment on a time axis.
struct TimeTick {
  StampTime at;
  std::string label;
  bool operator==(const TimeTick&) const = default;
};

// Ticks at round moments in UTC over [from, to], as a person would mark a
// time axis: the finest step of 1, 2, 5, 10, 15 or 30 seconds or minutes,
// 1, 2, 3, 6 or 12 hours, 1 or 2 days, a week (from Monday), 1, 2, 3 or 6
// months (from January) or 1, 2, 5, 10, ... years that gives at most
// `maxTicks` ticks. Each label says as much as the step needs: "2026" for
// years, "2026-03" for months, "2026-03-14" for days and weeks, "03-14 15:20"
// for hours and minutes, "15:20:30" for seconds. Times are shown in UTC, as
// the converted rows give them. No ticks when maxTicks < 1 or to < from.
std::vector<TimeTick> TimeTicks(StampTime from, StampTime to, int maxTicks);

}  // namespace kalvory
