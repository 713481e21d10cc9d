// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/confidence_band.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/analysis.h"
#include "analysis/testing/tables.h"

namespace kalvory {
namespace {

TEST(ConfidenceBand, FollowsTheCurveAndWidensOutsideTheTable) {
  const testing::FittedTable& fitted = testing::FittedExample("p01");
  const Analysis analysis = Analyse(fitted.state, fitted.fit.params, testing::kStartValues);
  const Calibration& c = analysis.calibration;
  const std::vector<BandPoint> band = ConfidenceBand(c, 0.0, 14.0, 141);
  ASSERT_EQ(band.size(), 141U);
  EXPECT_EQ(band.front().ph, 0.0);
  EXPECT_EQ(band.back().ph, 14.0);
  // At the fitted points the curve is the analysis's fitted value.
  for (const PointAnalysis& point : analysis.points) {
    const BandPoint at = ConfidenceBand(c, point.ph, point.ph + 1.0, 2).front();
    EXPECT_DOUBLE_EQ(at.fitted, point.fitted);
    ASSERT_TRUE(at.halfWidth);
    EXPECT_GT(*at.halfWidth, 0.0);
  }
  // Far below the table the band is wider than in its middle.
  EXPECT_GT(*band[5].halfWidth, *band[70].halfWidth);
}

TEST(ConfidenceBand, NoBandWithoutCovariance) {
  const testing::FittedTable& fitted = testing::FittedExample("p01");
  Calibration c = Analyse(fitted.state, fitted.fit.params, testing::kStartValues).calibration;
  c.covariance.reset();
  for (const BandPoint& point : ConfidenceBand(c, 3.0, 11.0, 5)) EXPECT_FALSE(point.halfWidth);
}

}  // namespace
}  // namespace kalvory
