// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/time_stamp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using std::chrono::minutes;
using testing::CaseName;
using testing::PrintTo;

// Placed times are compared as text: AppendUtcIso8601 writes whole seconds with no fraction and
// trims trailing zeros from a fraction, so an expected ".25" or ".000125" must be written exactly
// that way.
std::string Iso(StampTime time) {
  std::string text;
  AppendUtcIso8601(time, text);
  return text;
}

// One row of the parameterised suites below. CaseName uses `name` to label the row, and an empty
// `utc` marks a cell the format must refuse.
struct StampCase {
  std::string name;
  std::string format;  // empty: ISO 8601
  std::string cell;
  std::string utc;  // empty: not a stamp
};

class StampFormatTest : public ::testing::TestWithParam<StampCase> {};

// Stamps without an offset were written at UTC-05:00; a stamp's own offset
// wins over that.
TEST_P(StampFormatTest, ReadsAndPlacesTheStamp) {
  const StampCase& c = GetParam();
  // Each case builds its own StampFormat. Parse is non-const and reuses one stream, so no case can
  // see stream state left behind by another.
  StampFormat format(c.format);
  const std::optional<WrittenStamp> written = format.Parse(c.cell);
  // A refused cell ends the case at the parse: placement is never tried for it.
  if (c.utc.empty()) {
    EXPECT_FALSE(written) << c.cell;
    return;
  }
  ASSERT_TRUE(written) << c.cell;
  // A fixed offset of -05:00 adds five hours to any stamp without an offset of its own. For
  // example, "2026-03-14T15:20" becomes 20:20Z, and the date-only "2026-02-28", read as local
  // midnight, becomes 05:00Z. Stamps with "Z", "+01:00" or %z keep their own offset.
  StampPlacer placer({.utcOffset = minutes{-5 * 60}});
  const PlacedStamp placed = placer.Place(*written);
  // With `utcOffset` set, Place takes the fixed-offset branch for every stamp, so no case here can
  // report NoOffset.
  ASSERT_EQ(placed.problem, PlacementProblem::None);
  EXPECT_EQ(Iso(placed.time), c.utc);
}

// An empty format selects ParseIso8601. The refused rows probe its calendar checks (29 February
// 2026, 24:00, second 60, month 13), the seven-digit fraction limit, a fraction without seconds,
// offset minutes of 60, and text after the offset.
INSTANTIATE_TEST_SUITE_P(
    Iso8601, StampFormatTest,
    ::testing::Values(
        StampCase{"minutes_local", "", "2026-03-14T15:20", "2026-03-14T20:20:00Z"},
        StampCase{"blank_separator_and_seconds", "", " 2026-03-14 15:20:07 ",
                  "2026-03-14T20:20:07Z"},
        StampCase{"zulu", "", "2026-03-14T15:20:07Z", "2026-03-14T15:20:07Z"},
        StampCase{"offset_with_colon", "", "2026-03-14T15:20:00+01:00", "2026-03-14T14:20:00Z"},
        StampCase{"offset_without_colon", "", "2026-03-14T15:20:00-0330", "2026-03-14T18:50:00Z"},
        StampCase{"offset_hours_only", "", "2026-03-14T01:20+02", "2026-03-13T23:20:00Z"},
        StampCase{"fraction_point", "", "2026-03-14T15:20:07.25Z", "2026-03-14T15:20:07.25Z"},
        StampCase{"fraction_comma_microseconds", "", "2026-03-14T15:20:07,000125Z",
                  "2026-03-14T15:20:07.000125Z"},
        StampCase{"date_alone", "", "2026-02-28", "2026-02-28T05:00:00Z"},
        StampCase{"leap_day", "", "2024-02-29T00:00Z", "2024-02-29T00:00:00Z"},
        StampCase{"no_leap_day", "", "2026-02-29T00:00Z", ""},
        StampCase{"hour_24", "", "2026-03-14T24:00Z", ""},
        StampCase{"leap_second", "", "2026-12-31T23:59:60Z", ""},
        StampCase{"month_13", "", "2026-13-01", ""},
        StampCase{"seven_fraction_digits", "", "2026-03-14T15:20:07.1234567Z", ""},
        StampCase{"fraction_without_seconds", "", "2026-03-14T15:20.5Z", ""},
        StampCase{"offset_minutes_60", "", "2026-03-14T15:20+01:60", ""},
        StampCase{"trailing_text", "", "2026-03-14T15:20Z x", ""},
        StampCase{"short_year", "", "26-03-14T15:20", ""},
        StampCase{"us_style", "", "03/14/26 15:20", ""}, StampCase{"empty", "", "", ""}),
    CaseName{});

// "%s" goes to ParseUnixSeconds: "-1.5" is 1.5 s before the epoch, so 23:59:58.5Z. 253402300800 is
// one past kLatestUnixSecond. "-62167219200.5" has a whole part equal to the earliest bound plus a
// fraction, so it falls before year 0000. "%5555555555555Y" has more than two width digits, so the
// format is Unreadable, while "%04Y" still parses. The other patterns go through
// date::from_stream, which must consume the whole cell.
INSTANTIATE_TEST_SUITE_P(
    Patterns, StampFormatTest,
    ::testing::Values(
        StampCase{"month_day_short_year", "%m/%d/%y %H:%M", "03/14/26 15:20",
                  "2026-03-14T20:20:00Z"},
        StampCase{"day_month_year_seconds", "%d.%m.%Y %H:%M:%S", "14.03.2026 15:20:01",
                  "2026-03-14T20:20:01Z"},
        StampCase{"fraction_of_seconds", "%d.%m.%Y %H:%M:%S", "14.03.2026 15:20:01.5",
                  "2026-03-14T20:20:01.5Z"},
        StampCase{"twelve_hour_clock", "%m/%d/%y %I:%M %p", "03/14/26 03:20 PM",
                  "2026-03-14T20:20:00Z"},
        StampCase{"own_offset_wins", "%Y-%m-%d %H:%M%z", "2026-03-14 15:20+0100",
                  "2026-03-14T14:20:00Z"},
        StampCase{"trailing_text_refused", "%m/%d/%y %H:%M", "03/14/26 15:20 x", ""},
        StampCase{"other_pattern_refused", "%m/%d/%y %H:%M", "2026-03-14T15:20", ""},
        StampCase{"impossible_date_refused", "%m/%d/%y %H:%M", "02/30/26 15:20", ""},
        StampCase{"unix_seconds", "%s", "1773501600", "2026-03-14T15:20:00Z"},
        StampCase{"unix_seconds_fraction_before_1970", "%s", "-1.5", "1969-12-31T23:59:58.5Z"},
        StampCase{"unix_seconds_beyond_year_9999", "%s", "253402300800", ""},
        StampCase{"unix_seconds_text", "%s", "12x", ""},
        StampCase{"negative_year", "%d.%m.%Y %H:%M", "14.03.-26 15:20", ""},
        // A field width the date library would count past an int.
        StampCase{"overlong_field_width", "%5555555555555Y", "2026", ""},
        StampCase{"two_digit_width", "%04Y-%m-%d %H:%M", "2026-03-14 15:20",
                  "2026-03-14T20:20:00Z"},
        // One sign at most, and no year before 0000.
        StampCase{"unix_seconds_two_minus_signs", "%s", "--5", ""},
        StampCase{"unix_seconds_two_signs_overflowing", "%s", "--9999999999999999", ""},
        StampCase{"unix_seconds_minus_plus", "%s", "-+5", ""},
        StampCase{"unix_seconds_first_of_year_0000", "%s", "-62167219200", "0000-01-01T00:00:00Z"},
        StampCase{"unix_seconds_before_year_0000", "%s", "-62167219200.5", ""},
        StampCase{"unix_seconds_far_before_year_0000", "%s", "-9999999999999999", ""}),
    CaseName{});

// Builds a stamp with no offset of its own, so Place must fall back to the placer's zone or fixed
// offset.
WrittenStamp Wall(date::local_days day, int hour, int minute) {
  return {WallTime{day} + std::chrono::hours{hour} + minutes{minute}};
}

// A logger on Berlin's wall clock writes a stamp every 30 minutes through a
// day on which the clocks change: in UTC the stamps stay 30 minutes apart,
// with no hour lost or doubled.
TEST(StampPlacer, PlacesADayOfDaylightSavingChangeWithoutGapsOrDoubles) {
  // Needs the time-zone database to hold Europe/Berlin. Its CET is +01:00 and its CEST is +02:00.
  const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
  struct Day {
    date::local_days day;
    std::vector<std::pair<int, int>> walls;  // the wall clock the logger shows
  };
  std::vector<Day> days;
  // 29 March 2026: 02:00 becomes 03:00.
  Day spring{date::local_days{date::year{2026} / 3 / 29}, {}};
  // The spring day skips hour 2, because 02:00 and 02:30 do not exist on that day. That leaves 46
  // stamps.
  for (int h = 0; h < 24; ++h) {
    if (h == 2) continue;
    spring.walls.push_back({h, 0});
    spring.walls.push_back({h, 30});
  }
  days.push_back(spring);
  // 25 October 2026: 03:00 becomes 02:00, so 02:00 and 02:30 come twice.
  Day autumn{date::local_days{date::year{2026} / 10 / 25}, {}};
  for (int h = 0; h < 24; ++h) {
    autumn.walls.push_back({h, 0});
    autumn.walls.push_back({h, 30});
    // The repeated pair follows the first 02:00 and 02:30, giving the order 02:00, 02:30, 02:00,
    // 02:30, 03:00 and 50 stamps in all. The first pair gets the earlier moments, 00:00Z and
    // 00:30Z. The second 02:00 has an earlier moment (00:00Z) before the previous 00:30Z, so it
    // takes the later one, 01:00Z, and so on.
    if (h == 2) {
      autumn.walls.push_back({2, 0});
      autumn.walls.push_back({2, 30});
    }
  }
  days.push_back(autumn);

  for (const Day& day : days) {
    // A fresh placer for each day, so the spring day's previous stamp and cached period cannot
    // affect the autumn day.
    StampPlacer placer({.zone = berlin});
    std::vector<StampTime> placed;
    for (const auto& [h, m] : day.walls) {
      const PlacedStamp stamp = placer.Place(Wall(day.day, h, m));
      ASSERT_EQ(stamp.problem, PlacementProblem::None) << h << ":" << m;
      placed.push_back(stamp.time);
    }
    // Midnight comes before each change: 23:00 UTC the day before in winter
    // time (spring), 22:00 in summer time (autumn).
    EXPECT_EQ(Iso(placed.front()).substr(11), day.day == spring.day ? "23:00:00Z" : "22:00:00Z");
    // Consecutive stamps must be exactly 30 minutes apart. A lost hour would show as a 90-minute
    // gap, and a doubled hour as a zero or negative gap.
    for (size_t k = 1; k < placed.size(); ++k) {
      EXPECT_EQ(placed[k] - placed[k - 1], minutes{30}) << "after " << Iso(placed[k - 1]);
    }
    // The whole span must match the count of gaps. For spring that is 45 gaps × 30 minutes = 22.5
    // hours.
    EXPECT_EQ(placed.back() - placed.front(), minutes{30} * static_cast<int>(placed.size() - 1));
  }
}

// The skipped hour has no place; a stamp that comes twice is the earlier
// moment unless the log has passed it.
TEST(StampPlacer, SkippedAndRepeatedWallTimes) {
  const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
  StampPlacer placer({.zone = berlin});
  const auto spring = date::local_days{date::year{2026} / 3 / 29};
  // On the spring day 02:30 falls in the skipped hour, so the zone lookup reports it as
  // nonexistent.
  EXPECT_EQ(placer.Place(Wall(spring, 2, 30)).problem, PlacementProblem::Nonexistent);

  const auto autumn = date::local_days{date::year{2026} / 10 / 25};
  // A new placer has no previous stamp, so the ambiguous 02:30 takes its earlier moment under
  // CEST: 02:30 − 2 h = 00:30Z.
  EXPECT_EQ(Iso(StampPlacer({.zone = berlin}).Place(Wall(autumn, 2, 30)).time),
            "2026-10-25T00:30:00Z");
  StampPlacer afterTheFirstPass({.zone = berlin});
  // 02:45 is placed at its earlier moment, 00:45Z. The following 02:30 would be 00:30Z, which lies
  // before that, so it takes the later CET moment, 01:30Z.
  afterTheFirstPass.Place(Wall(autumn, 2, 45));
  EXPECT_EQ(Iso(afterTheFirstPass.Place(Wall(autumn, 2, 30)).time), "2026-10-25T01:30:00Z");

  // An empty placement has neither an offset nor a zone, so a stamp without its own offset gets no
  // place.
  EXPECT_EQ(StampPlacer({}).Place(Wall(autumn, 2, 30)).problem, PlacementProblem::NoOffset);
}

// Rows far apart in time each get their own period's offset, also after the
// placer has remembered another period's.
TEST(StampPlacer, EachPeriodKeepsItsOffset) {
  const date::time_zone* berlin = date::locate_zone("Europe/Berlin");
  // One placer for every row, so each lookup may find the cache holding another period's offset.
  StampPlacer placer({.zone = berlin});
  // January under CET gives 11:00Z and July under CEST gives 10:00Z. The return to 16 January
  // follows a cached summer period. 28 March is still winter, and it lies within the two-day
  // margin before the change, so it is looked up afresh. 30 March is summer.
  const std::vector<std::pair<date::local_days, std::string>> cases = {
      {date::local_days{date::year{2026} / 1 / 15}, "2026-01-15T11:00:00Z"},
      {date::local_days{date::year{2026} / 7 / 15}, "2026-07-15T10:00:00Z"},
      {date::local_days{date::year{2026} / 1 / 16}, "2026-01-16T11:00:00Z"},
      {date::local_days{date::year{2026} / 3 / 28}, "2026-03-28T11:00:00Z"},
      {date::local_days{date::year{2026} / 3 / 30}, "2026-03-30T10:00:00Z"},
  };
  for (const auto& [day, utc] : cases) EXPECT_EQ(Iso(placer.Place(Wall(day, 12, 0)).time), utc);
}

}  // namespace
}  // namespace kalvory
