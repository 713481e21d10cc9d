// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/reading_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/testing/case_name.h"
#include "calibration/ph_reader.h"
#include "calibration/raw_values.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One reading and the three texts expected for it. The raw text is always "0.75".
struct FormatCase {
  std::string name;
  PhReading reading;
  std::string ph, u95, flags;
};

class FormatReadingTest : public ::testing::TestWithParam<FormatCase> {};

// Every case formats the same raw text, so only the pH, the U95 and the flags vary.
TEST_P(FormatReadingTest, WritesThreeDecimalsAndTheFlags) {
  const FormatCase& c = GetParam();
  const ReadingTexts texts = FormatReading("0.75", c.reading);
  EXPECT_EQ(texts.raw, "0.75");
  EXPECT_EQ(texts.ph, c.ph);
  EXPECT_EQ(texts.u95, c.u95);
  EXPECT_EQ(texts.flags, c.flags);
}

// In these cases, 0.0125 rounds to 0.013, and 12.5 with extrapolated set and usable left false
// gives both flags. A reading with usable left at its default reads as "outside usable range", and
// -0.0004 keeps its sign as "-0.000".
INSTANTIATE_TEST_SUITE_P(
    Readings, FormatReadingTest,
    ::testing::Values(
        FormatCase{
            "Usable", {.ph = 6.80549, .u95 = 0.0125, .usable = true}, "6.805", "\u00b10.013", ""},
        // Halfway cases round as the binary value lies: 1.0005 is below the half.
        FormatCase{"RoundsTheBinaryValue",
                   {.ph = 1.0005, .u95 = 1.0, .usable = true},
                   "1.000",
                   "\u00b11.000",
                   ""},
        FormatCase{"ExtrapolatedOutsideTheRange",
                   {.ph = 12.5, .u95 = 0.4, .extrapolated = true},
                   "12.500",
                   "\u00b10.400",
                   "extrapolated, outside usable range"},
        FormatCase{"NoStatistics", {.ph = 7.0}, "7.000", "", "outside usable range"},
        FormatCase{
            "NoPh", {.reason = kReasonOutsideLimits}, "", "", std::string(kReasonOutsideLimits)},
        FormatCase{"Negative", {.ph = -0.0004, .usable = true}, "-0.000", "", ""}),
    testing::CaseName());

// This calibration has no temperature dependence, which is enough to read a plain number.
TEST(ReadItem, AnItemThatIsNoNumberReadsNoPh) {
  Calibration calibration;
  calibration.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  calibration.params = {0.4, 3.1, 6.8, 0.85};
  calibration.phMin = 3.0;
  calibration.phMax = 11.0;
  const PhReader reader(calibration);
  // "0.3x" is not a number; "1.2" is.
  const std::vector<RawItem> items = ReadRawValues("0.3x 1.2");
  ASSERT_EQ(items.size(), 2U);
  const PhReading bad = ReadItem(reader, items[0]);
  EXPECT_FALSE(bad.ph);
  EXPECT_EQ(bad.reason, kReasonNotANumber);
  const PhReading good = ReadItem(reader, items[1]);
  // A number item reads exactly as Read reads its value.
  EXPECT_EQ(good.ph, reader.Read(1.2).ph);
}

TEST(FormatReadingNumber, KeepsEveryDigitOfHugeValues) {
  EXPECT_EQ(FormatReadingNumber(1e20), "100000000000000000000.000");
  // The largest double has 309 digits before the point, plus "." and three decimals.
  EXPECT_EQ(FormatReadingNumber(std::numeric_limits<double>::max()).size(), 309U + 4U);
  // NaN gives "nan", with no decimals.
  EXPECT_EQ(FormatReadingNumber(std::nan("")), "nan");
}

// One order and one set of flags, spelled in words for people and as tokens
// for a log's flags column; a row's own temperature outside the
// calibration's is the same flag, said once.
TEST(ReadingFlags, OneOrderInWordsOrTokens) {
  // Every flag is set, so the first two checks see all five in their one order.
  const PhReading all{.ph = 7.0,
                      .extrapolated = true,
                      .usable = false,
                      .temperatureExtrapolated = true,
                      .temperatureDiffers = true,
                      .temperatureUnknown = true};
  using Flags = std::vector<std::string_view>;
  EXPECT_EQ(ReadingFlags(all, FlagSpelling::Words),
            (Flags{"extrapolated", "outside usable range", "temperature-extrapolated",
                   "temperature-differs", "temperature-unknown"}));
  // temperatureExtrapolated is set in the reading and passed as true as well, yet the flag appears
  // once.
  EXPECT_EQ(ReadingFlags(all, FlagSpelling::Tokens, true),
            (Flags{"extrapolated", "outside-usable-range", "temperature-extrapolated",
                   "temperature-differs", "temperature-unknown"}));
  // The argument alone adds the flag to an otherwise clean reading.
  EXPECT_EQ(ReadingFlags({.ph = 7.0, .usable = true}, FlagSpelling::Tokens, true),
            (Flags{"temperature-extrapolated"}));
  // A usable reading inside the range gives an empty list.
  EXPECT_EQ(ReadingFlags({.ph = 7.0, .usable = true}, FlagSpelling::Words), Flags{});
  // No pH, no flags: the reason stands alone.
  EXPECT_EQ(ReadingFlags({.extrapolated = true, .reason = kReasonNotANumber},
                         FlagSpelling::Words, true),
            Flags{});
}

}  // namespace
}  // namespace kalvory
