// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/sigmoid_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kalvory {
namespace {

// Levels at the ends, half-way 1.6 crossed between pH 6.0 (1.1) and 7.0
// (2.3): pH0 = 6 + 0.5/1.2, and dpH from the slope 1.2 per pH.
const std::vector<double> kPh = {4.0, 5.0, 6.0, 7.0, 8.0, 9.0};
const std::vector<double> kRaw = {0.4, 0.5, 1.1, 2.3, 2.7, 2.8};

TEST(SelfStartSigmoid, ReadsLevelsCrossingAndSlopeOffThePoints) {
  const SigmoidStart start = SelfStartSigmoid(kPh, kRaw);
  ASSERT_TRUE(start.params) << start.problem;
  const auto [low, high, ph0, dph] = *start.params;
  EXPECT_DOUBLE_EQ(low, 0.4);
  EXPECT_DOUBLE_EQ(high, 2.8);
  EXPECT_DOUBLE_EQ(ph0, 6.0 + 0.5 / 1.2);
  EXPECT_DOUBLE_EQ(dph, 2.4 / (4.0 * 1.2));
}

// Order, repeated pH values and a falling curve: the points are sorted, a
// repeated pH counts once with its mean, and a falling curve gives a
// positive dpH with I(R,min) above I(R,max).
TEST(SelfStartSigmoid, SortsMergesAndFollowsAFallingCurve) {
  const std::vector<double> ph = {9.0, 6.0, 4.0, 7.0, 8.0, 5.0, 6.0};
  const std::vector<double> raw = {-2.8, -1.0, -0.4, -2.3, -2.7, -0.5, -1.2};
  const SigmoidStart start = SelfStartSigmoid(ph, raw);
  ASSERT_TRUE(start.params) << start.problem;
  const auto [low, high, ph0, dph] = *start.params;
  EXPECT_DOUBLE_EQ(low, -0.4);
  EXPECT_DOUBLE_EQ(high, -2.8);
  EXPECT_DOUBLE_EQ(ph0, 6.0 + 0.5 / 1.2);
  EXPECT_DOUBLE_EQ(dph, 2.4 / (4.0 * 1.2));
}

// Raw values in other units give the same pH0 and dpH and levels in those
// units.
TEST(SelfStartSigmoid, DoesNotDependOnTheUnitsOfTheRawValues) {
  std::vector<double> counts = kRaw;
  for (double& y : counts) y *= 12500.0;
  const SigmoidStart start = SelfStartSigmoid(kPh, counts);
  const SigmoidStart plain = SelfStartSigmoid(kPh, kRaw);
  ASSERT_TRUE(start.params && plain.params);
  EXPECT_DOUBLE_EQ((*start.params)[0], 12500.0 * (*plain.params)[0]);
  EXPECT_DOUBLE_EQ((*start.params)[1], 12500.0 * (*plain.params)[1]);
  EXPECT_DOUBLE_EQ((*start.params)[2], (*plain.params)[2]);
  EXPECT_DOUBLE_EQ((*start.params)[3], (*plain.params)[3]);
}

TEST(SelfStartSigmoid, LevelsTooCloseToTellApartGiveNoStart) {
  const SigmoidStart start = SelfStartSigmoid(std::vector<double>{4.0, 9.0},
                                              std::vector<double>{1.0, std::nextafter(1.0, 2.0)});
  EXPECT_FALSE(start.params);
  EXPECT_EQ(start.problem,
            "The raw values at the lowest and the highest pH are too close to tell a transition "
            "apart");
}

}  // namespace
}  // namespace kalvory
