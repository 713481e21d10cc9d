// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/chart_ranges.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvory {
namespace {

// A sigmoid without statistics, its table from pH 4 to 10: the band has no
// width and the ranges follow from the points and the asymptotes alone.
Analysis SigmoidAnalysis(std::vector<PointAnalysis> points) {
  Analysis a;
  a.calibration.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  a.calibration.params = {0.312, 2.941, 7.083, 0.587};
  a.calibration.phMin = 4.0;
  a.calibration.phMax = 10.0;
  a.points = std::move(points);
  return a;
}

TEST(ChartRanges, CoverTheTableTheCurveThePointsAndTheAsymptotes) {
  // A point below the lower asymptote, one above the upper.
  const ChartRanges ranges =
      ChartRangesOf(SigmoidAnalysis({{.ph = 4.0, .raw = 0.1}, {.ph = 10.0, .raw = 3.3}}), 50);
  EXPECT_DOUBLE_EQ(ranges.phFrom, 3.4);  // a tenth of the 6 pH on either side
  EXPECT_DOUBLE_EQ(ranges.phTo, 10.6);
  ASSERT_EQ(ranges.band.size(), 50u);
  EXPECT_DOUBLE_EQ(ranges.band.front().ph, 3.4);
  EXPECT_DOUBLE_EQ(ranges.band.back().ph, 10.6);
  EXPECT_DOUBLE_EQ(ranges.rawLow, 0.1 - 0.05 * 3.2);
  EXPECT_DOUBLE_EQ(ranges.rawHigh, 3.3 + 0.05 * 3.2);

  // Points inside: the asymptotes, which are drawn, set the range.
  const ChartRanges inside =
      ChartRangesOf(SigmoidAnalysis({{.ph = 6.0, .raw = 1.0}, {.ph = 8.0, .raw = 2.0}}), 50);
  EXPECT_DOUBLE_EQ(inside.rawLow, 0.312 - 0.05 * (2.941 - 0.312));
  EXPECT_DOUBLE_EQ(inside.rawHigh, 2.941 + 0.05 * (2.941 - 0.312));
}

TEST(ChartRanges, TheErrorAxisLetsOneBarInTenRunOff) {
  // Ten points with errors of 0.01 and bars of 0.02; one reads near an
  // asymptote with a bar of 30.
  std::vector<PointAnalysis> points;
  for (int i = 0; i < 10; ++i) {
    points.push_back({.ph = 4.0 + i * 0.6, .phError = 0.01, .u95 = i == 9 ? 30.0 : 0.02});
  }
  EXPECT_DOUBLE_EQ(ChartRangesOf(SigmoidAnalysis(points), 2).errorReach, 1.1 * 0.03);

  // A large error itself is never cut off, only its bar.
  points[9].phError = -0.5;
  EXPECT_DOUBLE_EQ(ChartRangesOf(SigmoidAnalysis(points), 2).errorReach, 1.1 * 0.5);

  // Nothing read back: a small axis rather than an empty one.
  EXPECT_DOUBLE_EQ(ChartRangesOf(SigmoidAnalysis({{.ph = 5.0}}), 2).errorReach, 1.1 * 0.01);
}

}  // namespace
}  // namespace kalvory
