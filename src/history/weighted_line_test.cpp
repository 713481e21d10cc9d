// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/weighted_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kalvory {
namespace {

TEST(WeightedLine, PointsOnALineGiveItsSlopeAndTheUnscaledError) {
  // y = 2 + 0.5 x, each point ±0.1: Sxx = Σ (x − 1.5)² / 0.01 = 500, so the
  // slope's standard error is √(1/500); no scatter, so nothing scales it.
  const std::vector<double> x = {0.0, 1.0, 2.0, 3.0};
  const std::vector<double> y = {2.0, 2.5, 3.0, 3.5};
  const std::vector<double> se(4, 0.1);
  const std::optional<WeightedLine> line = FitWeightedLine(x, y, se);
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->slope, 0.5, 1e-15);
  EXPECT_NEAR(line->intercept, 2.0, 1e-15);
  EXPECT_NEAR(line->reducedChiSquare, 0.0, 1e-25);
  EXPECT_EQ(line->dof, 2);
  const double error = std::sqrt(1.0 / 500.0);
  EXPECT_NEAR(line->slopeStandardError, error, 1e-16);
  // Student's t for 97.5 % with 2 degrees of freedom is 4.302652729749464.
  EXPECT_NEAR(line->ciLow, 0.5 - 4.302652729749464 * error, 1e-14);
  EXPECT_NEAR(line->ciHigh, 0.5 + 4.302652729749464 * error, 1e-14);
  // The line's value: √(1/Σw) = 0.05 at the mean x = 1.5; at x = 3 the
  // slope's part adds 1.5² / 500.
  EXPECT_NEAR(line->ValueStandardError(1.5), 0.05, 1e-16);
  EXPECT_NEAR(line->ValueStandardError(3.0), std::sqrt(0.0025 + 2.25 / 500.0), 1e-16);
}

TEST(WeightedLine, AScatterWidensTheValueAsTheSlope) {
  // Residuals ±1 against errors 0.5: the reduced chi-square, 16 / 2 = 8,
  // widens the value's error by √8 as it does the slope's.
  const std::vector<double> x = {0.0, 1.0, 2.0, 3.0};
  const std::vector<double> y = {1.0, -1.0, -1.0, 1.0};
  const std::vector<double> se(4, 0.5);
  const std::optional<WeightedLine> line = FitWeightedLine(x, y, se);
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->reducedChiSquare, 8.0, 1e-12);
  EXPECT_NEAR(line->ValueStandardError(1.5), std::sqrt(0.25 / 4.0 * 8.0), 1e-12);
}

TEST(WeightedLine, ThePreciserPointPullsTheLine) {
  // Two points of weight 1 and one of weight 10000: the line passes all but
  // through the precise one.
  const std::vector<double> x = {0.0, 1.0, 2.0};
  const std::vector<double> y = {0.0, 5.0, 2.0};
  const std::vector<double> se = {1.0, 0.01, 1.0};
  const std::optional<WeightedLine> line = FitWeightedLine(x, y, se);
  ASSERT_TRUE(line);
  EXPECT_NEAR(line->intercept + line->slope * 1.0, 5.0, 1e-3);
}

TEST(WeightedLine, NoLineWhereNoneCanBeJudged) {
  const std::vector<double> three = {1.0, 2.0, 3.0};
  const std::vector<double> two = {1.0, 2.0};
  EXPECT_FALSE(FitWeightedLine(two, two, two));
  EXPECT_FALSE(FitWeightedLine(std::vector<double>{4.0, 4.0, 4.0}, three, three));
  EXPECT_FALSE(FitWeightedLine(three, three, std::vector<double>{0.1, 0.0, 0.1}));
  EXPECT_FALSE(FitWeightedLine(three, three, std::vector<double>{0.1, std::nan(""), 0.1}));
  EXPECT_FALSE(FitWeightedLine(three, three, std::vector<double>{0.1, HUGE_VAL, 0.1}));
  EXPECT_THROW(FitWeightedLine(three, two, three), std::invalid_argument);
}

}  // namespace
}  // namespace kalvory
