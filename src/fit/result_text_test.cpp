// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/result_text.h"

#include <gtest/gtest.h>

namespace kalvory {
namespace {

TEST(FormatCalibration, WritesWhatTheResultBoxesShow) {
  CalibrationResult result;
  result.params[1] = 0.42086653249739497;
  result.params[2] = 3.1303537131244958;
  result.params[3] = 6.8051299542692023;
  result.params[4] = 0.84594303596659215;
  result.iterations = 10000;
  result.rms = 0.024987;
  result.message = "No conversion after Max Iters";

  // The expected texts show the two patterns at work: kResultPattern gives 0.421 but 3.13, and
  // kRmsPattern writes 0.024987 in exponent form as 2.4987E-02.
  const CalibrationTexts texts = FormatCalibration(result, 4, ".");
  EXPECT_EQ(texts.params, (std::vector<std::string>{"0.421", "3.13", "6.805", "0.846"}));
  EXPECT_EQ(texts.iterations, "10000");
  EXPECT_EQ(texts.rms, "2.4987E-02");
  EXPECT_EQ(texts.message, "No conversion after Max Iters");

  // With rms cleared and a comma separator, the comma takes the place of the point, and the texts
  // carry no rms at all.
  result.rms.reset();
  const CalibrationTexts regional = FormatCalibration(result, 4, ",");
  EXPECT_EQ(regional.params[0], "0,421");
  EXPECT_FALSE(regional.rms.has_value());
}

}  // namespace
}  // namespace kalvory
