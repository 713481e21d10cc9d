// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_text.h"

#include <gtest/gtest.h>

namespace kalvory {
namespace {

// The pieces both front ends write a calibration over temperatures with: the
// same digits, each front end's own plus-minus sign.
TEST(TemperatureText, OneSetOfDigitsForEveryFrontEnd) {
  EXPECT_EQ(WithErrorText(6.8051234, 0.0123456, "+-"), "6.80512 +- 0.0123");
  EXPECT_EQ(WithErrorText(6.8051234, 0.0123456, "\u00b1"), "6.80512 \u00b1 0.0123");
  EXPECT_EQ(WithErrorText(-0.000123456789, std::nullopt, "+-"), "-0.000123457");
  EXPECT_EQ(UsableRangeText({.from = 4.1, .to = 9.02, .threshold = 0.1, .bestU95 = 0.02}),
            "pH 4.10 to 9.02");

  TemperatureFit fit;
  fit.dof = 0;
  EXPECT_EQ(FitStatisticsTexts(fit), std::vector<std::string>{"Degrees of freedom: 0"});
  fit.residualSd = 0.00512345;
  fit.rSquared = 0.99987654321;
  fit.dof = 17;
  EXPECT_EQ(FitStatisticsTexts(fit),
            (std::vector<std::string>{"Residual SD: 0.00512345", "R-squared: 0.999877",
                                      "Degrees of freedom: 17"}));
}

}  // namespace
}  // namespace kalvory
