// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/conversion_summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace kalvory {
namespace {

double ExactMedian(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return (values[(n - 1) / 2] + values[n / 2]) / 2.0;
}

// Against the median of the sorted values: within one bin, for odd and even
// counts, for clustered and spread values, with a few far outliers.
TEST(PhMedian, IsWithinOneBinOfTheExactMedian) {
  std::mt19937_64 random(20260314);
  for (const size_t count : {1, 2, 3, 10, 1001, 5000}) {
    for (const double spread : {0.0003, 0.07, 2.9}) {
      std::normal_distribution<double> ph(7.2137, spread);
      std::vector<double> values;
      PhMedian median;
      for (size_t k = 0; k < count; ++k) {
        const double value = k % 97 == 5 ? 41.0 : ph(random);  // extrapolated far beyond
        values.push_back(value);
        median.Add(value);
      }
      ASSERT_TRUE(median.Median());
      EXPECT_NEAR(*median.Median(), ExactMedian(values), kPhMedianBin)
          << count << " values, spread " << spread;
    }
  }
}

// One value, or all equal, is its own median exactly; a median among the
// values beyond the bins is unknown, not wrong.
TEST(PhMedian, ExactForEqualValuesAndUnknownBeyondTheBins) {
  PhMedian one;
  one.Add(7.123456789);
  EXPECT_EQ(one.Median(), 7.123456789);
  PhMedian far;
  for (const double ph : {30.0, 31.0, 7.0}) far.Add(ph);
  EXPECT_FALSE(far.Median());
  EXPECT_FALSE(PhMedian().Median());

  // A copy counts on by itself.
  PhMedian copy = one;
  copy.Add(7.5);
  copy.Add(7.6);
  EXPECT_EQ(one.Median(), 7.123456789);
  EXPECT_NEAR(*copy.Median(), 7.5, kPhMedianBin);
}

TEST(SummaryText, SaysEveryCountTheSpanAndThePh) {
  ConversionSummary s;
  s.rowsRead = 52600;
  s.converted = 52578;
  s.unreadable = 3;
  s.emptyLines = 1;
  s.events = 14;
  s.outsideWindow = 2;
  s.badRows = 2;
  s.firstBadRows = {"line 1042, column 3: '1,2.3' is not a number", "line 2000 has 2 fields"};
  s.earliest = StampTime{date::sys_days{date::year{2026} / 3 / 14}} + std::chrono::hours{20};
  s.latest = StampTime{date::sys_days{date::year{2026} / 9 / 12}} + std::chrono::minutes{5};
  for (const double ph : {6.8123, 7.2044, 7.2046, 7.6309}) s.phMedian.Add(ph);
  s.phLowest = 6.8123;
  s.phHighest = 7.6309;
  EXPECT_EQ(SummaryText(s),
            "Rows read:   52600\n"
            "Converted:   52578\n"
            "Unreadable:  3 (written without a pH, with the reason)\n"
            "Skipped:     19 (1 empty line, 14 events without a raw value, 2 rows outside "
            "--from/--to, 2 bad rows)\n"
            "Bad rows:\n"
            "  line 1042, column 3: '1,2.3' is not a number\n"
            "  line 2000 has 2 fields\n"
            "Time span:   2026-03-14T20:00:00Z to 2026-09-12T00:05:00Z\n"
            "pH:          minimum 6.812, median 7.205, maximum 7.631\n");
  EXPECT_EQ(SummaryText({}),
            "Rows read:   0\nConverted:   0\nUnreadable:  0\nSkipped:     0\n"
            "Time span:   none\npH:          none\n");
}

// A pH far beyond any buffer (a calibration read far outside its range) is
// written whole: a fixed buffer of 64 characters once gave NUL bytes here.
TEST(SummaryText, WritesAPhOfAnyMagnitudeWhole) {
  ConversionSummary s;
  s.converted = 1;
  s.phMedian.Add(1e62);
  s.phLowest = 1e62;
  s.phHighest = 1e62;
  const std::string text = SummaryText(s);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  EXPECT_NE(
      text.find("minimum 100000000000000003502199685943161173046080317798311825604870144.000,"),
      std::string::npos)
      << text;
}

}  // namespace
}  // namespace kalvory
