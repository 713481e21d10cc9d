// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/lack_of_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvory {
namespace {

// Six pH values in pairs 0.2 apart: a pure error of 6 x 0.02 on 6 degrees of
// freedom. A residual sum of squares of 0.32 leaves 0.2 of lack of fit on
// 6 - 4 = 2, so F = 0.1 / 0.02 = 5, and for F(2, 6) the survival function is
// (1 + 2F/6)^-3 = 27/512 exactly.
TEST(TestLackOfFit, SplitsTheResidualIntoPureErrorAndLackOfFit) {
  const std::vector<double> x = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  const std::vector<double> y = {10.1, 9.9,  20.1, 19.9, 30.1, 29.9,
                                 40.1, 39.9, 50.1, 49.9, 60.1, 59.9};
  const auto test = TestLackOfFit(x, y, 0.32, 4);
  ASSERT_TRUE(test);
  EXPECT_NEAR(test->pureErrorSumOfSquares, 0.12, 1e-12);
  EXPECT_EQ(test->pureErrorDof, 6);
  EXPECT_NEAR(test->lackOfFitSumOfSquares, 0.2, 1e-12);
  EXPECT_EQ(test->lackOfFitDof, 2);
  EXPECT_NEAR(test->f, 5.0, 1e-9);
  EXPECT_NEAR(test->pValue, 27.0 / 512.0, 1e-12);
}

TEST(TestLackOfFit, NoneWhereTheTestCannotBeMade) {
  const struct {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
  } cases[] = {
      {"no_replicates", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
      {"no_more_ph_values_than_parameters", {1, 1, 2, 2, 3, 3, 4, 4}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"replicates_agree_exactly", {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TestLackOfFit(c.x, c.y, 1.0, 4)) << c.name;
  }
}

}  // namespace
}  // namespace kalvory
