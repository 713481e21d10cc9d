// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/time_ticks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Turns a test's ISO text into UTC. Every string must carry its own offset ("Z"), or the EXPECT
// fails.
StampTime Utc(const std::string& iso) {
  const std::optional<WrittenStamp> stamp = ParseIso8601(iso);
  EXPECT_TRUE(stamp && stamp->offset) << iso;
  return StampTime{stamp->wall.time_since_epoch() -
                   stamp->offset.value_or(std::chrono::minutes{0})};
}

// One range and limit, with every tick expected in order.
struct TickCase {
  std::string name;
  std::string from;
  std::string to;
  int maxTicks;
  // Each tick's moment and label.
  std::vector<std::pair<std::string, std::string>> expected;
};

class TimeTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TimeTicksTest, MarksRoundMomentsInUtc) {
  const TickCase& c = GetParam();
  std::vector<TimeTick> expected;
  // Expected ticks are compared as whole vectors with the defaulted ==, so the count, each moment
  // and each label must all match.
  for (const auto& [at, label] : c.expected) expected.push_back({Utc(at), label});
  EXPECT_EQ(TimeTicks(Utc(c.from), Utc(c.to), c.maxTicks), expected);
}

// The chosen step is the finest that fits. A day with 2-hour steps would give 12 ticks (16:00 to
// 14:00), more than 8, so 3 hours gives 8. Month steps of 2 from February would give March to
// November, 5 ticks over a limit of 4, so quarters win. From a Saturday, week ticks start on
// Monday 16 March. Across 1970, 30-second steps give 7 ticks, so whole minutes give 3. Half a
// second holds no whole second, so no ticks are returned.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeTicksTest,
    ::testing::Values(
        TickCase{"a_day_in_three_hours",
                 "2026-03-14T15:20:00Z",
                 "2026-03-15T15:20:00Z",
                 8,
                 {{"2026-03-14T18:00Z", "03-14 18:00"},
                  {"2026-03-14T21:00Z", "03-14 21:00"},
                  {"2026-03-15T00:00Z", "03-15 00:00"},
                  {"2026-03-15T03:00Z", "03-15 03:00"},
                  {"2026-03-15T06:00Z", "03-15 06:00"},
                  {"2026-03-15T09:00Z", "03-15 09:00"},
                  {"2026-03-15T12:00Z", "03-15 12:00"},
                  {"2026-03-15T15:00Z", "03-15 15:00"}}},
        TickCase{"half_a_year_in_months",
                 "2026-03-14T15:20:00Z",
                 "2026-09-12T09:55:00Z",
                 8,
                 {{"2026-04-01T00:00Z", "2026-04"},
                  {"2026-05-01T00:00Z", "2026-05"},
                  {"2026-06-01T00:00Z", "2026-06"},
                  {"2026-07-01T00:00Z", "2026-07"},
                  {"2026-08-01T00:00Z", "2026-08"},
                  {"2026-09-01T00:00Z", "2026-09"}}},
        TickCase{"weeks_from_monday",
                 "2026-03-14T06:00:00Z",
                 "2026-04-20T00:00:00Z",
                 6,
                 {{"2026-03-16T00:00Z", "2026-03-16"},
                  {"2026-03-23T00:00Z", "2026-03-23"},
                  {"2026-03-30T00:00Z", "2026-03-30"},
                  {"2026-04-06T00:00Z", "2026-04-06"},
                  {"2026-04-13T00:00Z", "2026-04-13"},
                  {"2026-04-20T00:00Z", "2026-04-20"}}},
        TickCase{"quarters_from_january",
                 "2026-02-10T00:00:00Z",
                 "2026-12-31T00:00:00Z",
                 4,
                 {{"2026-04-01T00:00Z", "2026-04"},
                  {"2026-07-01T00:00Z", "2026-07"},
                  {"2026-10-01T00:00Z", "2026-10"}}},
        TickCase{"years_in_twos",
                 "2020-06-01T00:00:00Z",
                 "2031-02-01T00:00:00Z",
                 6,
                 {{"2022-01-01T00:00Z", "2022"},
                  {"2024-01-01T00:00Z", "2024"},
                  {"2026-01-01T00:00Z", "2026"},
                  {"2028-01-01T00:00Z", "2028"},
                  {"2030-01-01T00:00Z", "2030"}}},
        TickCase{"seconds_in_tens",
                 "2026-03-14T15:20:03Z",
                 "2026-03-14T15:20:41Z",
                 5,
                 {{"2026-03-14T15:20:10Z", "15:20:10"},
                  {"2026-03-14T15:20:20Z", "15:20:20"},
                  {"2026-03-14T15:20:30Z", "15:20:30"},
                  {"2026-03-14T15:20:40Z", "15:20:40"}}},
        TickCase{"across_1970",
                 "1969-12-31T23:58:30Z",
                 "1970-01-01T00:01:30Z",
                 3,
                 {{"1969-12-31T23:59Z", "12-31 23:59"},
                  {"1970-01-01T00:00Z", "01-01 00:00"},
                  {"1970-01-01T00:01Z", "01-01 00:01"}}},
        TickCase{"the_ends_are_ticks_when_round",
                 "2026-03-14T00:00:00Z",
                 "2026-03-16T00:00:00Z",
                 3,
                 {{"2026-03-14T00:00Z", "2026-03-14"},
                  {"2026-03-15T00:00Z", "2026-03-15"},
                  {"2026-03-16T00:00Z", "2026-03-16"}}},
        TickCase{
            "no_round_moment_within", "2026-03-14T15:20:00.2Z", "2026-03-14T15:20:00.7Z", 5, {}},
        TickCase{"no_ticks_wanted", "2026-03-14T00:00:00Z", "2026-03-16T00:00:00Z", 0, {}},
        TickCase{"to_before_from", "2026-03-16T00:00:00Z", "2026-03-14T00:00:00Z", 5, {}}),
    CaseName{});

}  // namespace
}  // namespace kalvory
