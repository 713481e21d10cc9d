// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "analysis/testing/tables.h"
#include "calibration/calibration_file.h"

namespace kalvory {
namespace {

// A recalibration's file reads back as the very calibration that was
// printed, in every mode, with and without a covariance.
TEST(RecalibrationFile, ReadsBackAsTheRecalibratedCalibration) {
  const std::string baseText = testing::FittedExampleFileText("p02");
  const Calibration base = ParseCalibrationFile(baseText);
  const struct {
    RecalibrationMode mode;
    std::vector<Buffer> buffers;
  } cases[] = {
      {RecalibrationMode::TwoPoint, {{4.81, 0.262}, {7.82, 1.61}}},
      {RecalibrationMode::TwoPoint, {{4.81, 0.262}, {5.62, 0.47}}},  // one side: no covariance
      {RecalibrationMode::Gain, {{6.1, 0.83}}},
      {RecalibrationMode::Offset, {{6.1, 0.9}, {7.0, 1.5}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(ModeName(test.mode)));
    const Recalibration r = Recalibrate(base, test.buffers, {.mode = test.mode});
    const std::string text = RecalibrationFileText(r, {.baseText = baseText,
                                                       .baseHash = "ab12",
                                                       .created = "2024-05-02T10:00:00+02:00",
                                                       .programVersion = "0.2.0"});
    const Calibration back = ParseCalibrationFile(text);
    const Calibration& c = r.calibration;
    EXPECT_EQ(back.terms, c.terms);
    EXPECT_EQ(back.params, c.params);
    EXPECT_EQ(back.phMin, base.phMin);
    EXPECT_EQ(back.phMax, base.phMax);
    EXPECT_EQ(back.residualSd, c.residualSd);
    EXPECT_EQ(back.t975, c.t975);
    EXPECT_EQ(back.covariance, c.covariance);
    ASSERT_EQ(back.usableRange.has_value(), c.usableRange.has_value());
    if (c.usableRange) {
      EXPECT_EQ(back.usableRange->from, c.usableRange->from);
      EXPECT_EQ(back.usableRange->to, c.usableRange->to);
      EXPECT_EQ(back.usableRange->bestU95, c.usableRange->bestU95);
    }
    EXPECT_NE(text.find("Recalibrated (" + std::string(ModeName(test.mode)) +
                        ") from the calibration ab12"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kalvory
