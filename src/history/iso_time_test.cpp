// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/iso_time.h"

#include <gtest/gtest.h>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// Local time one hour east of UTC, as in Central Europe in winter.
std::optional<UtcTime> CentralEuropeanWinter(std::chrono::local_seconds local) {
  // Always answers, never none: a fixed one-hour offset with no gaps.
  return UtcTime(local.time_since_epoch() - std::chrono::hours(1));
}

struct TimeCase {
  std::string name;
  std::string text;
  std::string expected;  // the UTC time; or, for a refusal, a part of the reason
  bool refused = false;
};

class IsoTimeTest : public ::testing::TestWithParam<TimeCase> {};

// A refusal must carry both the expected fragment and the quoted input. An accepted text must
// format back to the expected UTC text.
TEST_P(IsoTimeTest, ReadsTheMomentOrSaysWhyNot) {
  const TimeCase& c = GetParam();
  const TimeParse parse = ParseIsoTime(c.text, CentralEuropeanWinter);
  if (c.refused) {
    // The streamed text is built only when the check fails, that is, when a time was read.
    EXPECT_FALSE(parse.time) << FormatIsoUtc(*parse.time);
    EXPECT_NE(parse.error.find(c.expected), std::string::npos) << parse.error;
    EXPECT_NE(parse.error.find("'" + c.text + "'"), std::string::npos) << parse.error;
  } else {
    ASSERT_TRUE(parse.time) << parse.error;
    EXPECT_EQ(FormatIsoUtc(*parse.time), c.expected);
  }
}

// '09:37-0430' adds 4 h 30 to give 14:07Z. A bare local '2024-03-05' is midnight at UTC+1, so
// 23:00 the day before. '9999-12-31T23:59-00:01' would be 10000-01-01T00:00Z and local
// '0001-01-01T00:30' would be 0000-12-31T23:30Z, both outside the kept years.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsoTimeTest,
    ::testing::Values(
        TimeCase{"utc", "2024-03-05T14:07:00Z", "2024-03-05T14:07:00Z"},
        TimeCase{"offset_east", "2024-03-05T15:07:00+01:00", "2024-03-05T14:07:00Z"},
        TimeCase{"offset_west_without_colon", "2024-03-05T09:37-0430", "2024-03-05T14:07:00Z"},
        TimeCase{"offset_in_hours", "2024-03-05T16:07+02", "2024-03-05T14:07:00Z"},
        TimeCase{"fraction_dropped", "2024-03-05 14:07:59.999Z", "2024-03-05T14:07:59Z"},
        TimeCase{"lower_case_letters", "2024-03-05t14:07:00z", "2024-03-05T14:07:00Z"},
        TimeCase{"local_time", "2024-03-05T15:07", "2024-03-05T14:07:00Z"},
        TimeCase{"local_date_is_midnight", "2024-03-05", "2024-03-04T23:00:00Z"},
        TimeCase{"across_a_leap_day", "2024-03-01T00:30:00+01:00", "2024-02-29T23:30:00Z"},
        TimeCase{"first_year", "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        TimeCase{"last_second", "9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z"},
        TimeCase{"no_leap_day", "2023-02-29", "is not a date", true},
        TimeCase{"thirtieth_of_february", "2024-02-30T10:00Z", "is not a date", true},
        TimeCase{"month_13", "2024-13-01", "is not a date", true},
        TimeCase{"year_zero", "0000-06-01", "is not a date", true},
        TimeCase{"hour_24", "2024-03-05T24:00", "is not a time of day", true},
        TimeCase{"leap_second", "2024-03-05T14:07:60Z", "is not a time of day", true},
        TimeCase{"offset_of_one_digit", "2024-03-05T14:07+1", "offset from UTC", true},
        TimeCase{"offset_beyond_a_day", "2024-03-05T14:07+24:00", "offset from UTC", true},
        TimeCase{"trailing_text", "2024-03-05T14:07:00Z tomorrow", "is not a time", true},
        TimeCase{"zone_after_a_date", "2024-03-05Z", "is not a time", true},
        TimeCase{"point_without_digits", "2024-03-05T14:07:00.Z", "is not a time", true},
        TimeCase{"digits_missing", "2024-3-5", "is not a time", true},
        TimeCase{"empty", "", "is not a time", true},
        TimeCase{"words", "yesterday", "ISO 8601", true},
        // An offset may not carry a moment out of the years a history keeps:
        // its UTC text would not read back.
        TimeCase{"before_the_first_year_in_utc", "0001-01-01T00:00+05:00",
                 "lies outside the years 0001 to 9999 in UTC", true},
        TimeCase{"after_the_last_year_in_utc", "9999-12-31T23:59-00:01",
                 "lies outside the years 0001 to 9999 in UTC", true},
        TimeCase{"local_time_before_the_first_year_in_utc", "0001-01-01T00:30",
                 "lies outside the years 0001 to 9999 in UTC", true}),
    testing::CaseName());

TEST(IsoTime, ALocalTimeTheClocksSkipIsRefused) {
  // A converter that always answers none stands for a local time inside the gap of a change to
  // summer time.
  const TimeParse parse =
      ParseIsoTime("2024-03-31T02:30", [](std::chrono::local_seconds) { return std::nullopt; });
  EXPECT_FALSE(parse.time);
  EXPECT_NE(parse.error.find("offset from UTC"), std::string::npos) << parse.error;
}

TEST(EntryTime, AMomentMoreThanADayAheadOfTheClockIsRefusedNamingBoth) {
  // now is 2025-06-10T00:00:00Z.
  const UtcTime now = std::chrono::sys_days(std::chrono::year(2025) / 6 / 10);
  const auto utc = [](std::chrono::local_seconds) -> std::optional<UtcTime> { return {}; };
  // Up to a day ahead is taken, as is any past moment.
  for (const char* text : {"2025-06-11T00:00:00Z", "2025-06-10T23:00-01:00", "0001-01-01T00:00Z"}) {
    const TimeParse parse = ParseEntryTime(text, CentralEuropeanWinter, now);
    EXPECT_TRUE(parse.time) << text << ": " << parse.error;
  }
  // One second past the limit, a local date decades ahead and the last keepable second are all
  // refused. Each message names the parsed moment and the clock.
  for (const char* text : {"2025-06-11T00:00:01Z", "2052-06-10", "9999-12-31T23:59:59Z"}) {
    const TimeParse parse = ParseEntryTime(text, CentralEuropeanWinter, now);
    EXPECT_FALSE(parse.time) << text;
    EXPECT_NE(parse.error.find("is more than a day ahead of the clock (2025-06-10T00:00:00Z)"),
              std::string::npos)
        << parse.error;
    EXPECT_NE(parse.error.find(std::string("'") + text + "' ("), std::string::npos) << parse.error;
  }
  // A text that is no time is refused as ParseIsoTime refuses it.
  EXPECT_NE(ParseEntryTime("2025-02-30", utc, now).error.find("is not a date"), std::string::npos);
}

}  // namespace
}  // namespace kalvory
