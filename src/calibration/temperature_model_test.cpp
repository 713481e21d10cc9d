// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/temperature_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// With dpH and I(R,min) held constant the joint vector is I(R,min),
// I(R,max) and its slope, pH0 and its slope, dpH.
TEST(TemperatureModel, LaysOutValuesAndSlopesOfTheParametersThatVary) {
  // Reference 20 °C, so at 32 °C each slope is multiplied by 12.
  const TemperatureModel model{.referenceTemperature = 20.0, .varies = {false, true, true, false}};
  EXPECT_EQ(model.ParameterCount(), 6);
  EXPECT_EQ(model.Order(),
            (std::vector<std::string>{"I(R,min).value", "I(R,max).value", "I(R,max).per_degree",
                                      "pH0.value", "pH0.per_degree", "dpH.value"}));
  // In Order's layout: I(R,min), I(R,max) and slope, pH0 and slope, dpH.
  const std::vector<double> joint = {0.312, 2.941, -0.0051, 7.083, -0.0094, 0.587};
  const std::array<double, 4> at32 = model.ParamsAt(joint, 32.0);
  EXPECT_DOUBLE_EQ(at32[0], 0.312);
  // 2.941 - 0.0612 = 2.8798; each slope times 32 - 20 = 12 degrees.
  EXPECT_DOUBLE_EQ(at32[1], 2.941 - 0.0051 * 12.0);
  EXPECT_DOUBLE_EQ(at32[2], 7.083 - 0.0094 * 12.0);
  EXPECT_DOUBLE_EQ(at32[3], 0.587);
  // Constant parameters report a slope of 0 rather than being left out.
  EXPECT_EQ(model.PerDegree(joint), (std::array<double, 4>{0.0, -0.0051, -0.0094, 0.0}));

  // The map's rows applied to the joint vector give the same parameters.
  std::vector<double> row(6);
  // One buffer serves all four rows, relying on MapRowAt to clear it each time.
  for (int k = 0; k < 4; ++k) {
    model.MapRowAt(k, 32.0, row);
    double mapped = 0.0;
    // Row k dotted with the joint vector must reproduce ParamsAt, since the map is exactly linear.
    for (size_t j = 0; j < 6; ++j) mapped += row[j] * joint[j];
    EXPECT_DOUBLE_EQ(mapped, at32[static_cast<size_t>(k)]) << k;
  }
}

struct NamesCase {
  std::string name;
  std::string text;
  // Set only when parsing succeeds, with error then empty.
  std::optional<std::array<bool, 4>> varies;
  std::string error;
};

class ConstantNamesParse : public ::testing::TestWithParam<NamesCase> {};

TEST_P(ConstantNamesParse, NamesTheParametersHeldConstant) {
  const ConstantNames parsed = ParseConstantNames(GetParam().text);
  EXPECT_EQ(parsed.varies, GetParam().varies);
  EXPECT_EQ(parsed.error, GetParam().error);
}

// Names are matched ignoring case and surrounding blanks; a comma inside parentheses stays in the
// name, and an empty text is one empty, unknown name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConstantNamesParse,
    ::testing::Values(
        NamesCase{"one", "dpH", std::array<bool, 4>{true, true, true, false}, ""},
        NamesCase{"two_with_blanks_any_case", " pH0 , i(r,MIN)",
                  std::array<bool, 4>{false, true, false, true}, ""},
        NamesCase{"unknown", "pH0,slope", std::nullopt,
                  "'slope' is not a parameter of the sigmoid; the names are I(R,min), I(R,max), "
                  "pH0 and dpH."},
        // The comma inside a caption's parentheses is part of the name.
        NamesCase{"captions_with_commas", "I(R,min),I(R,max)",
                  std::array<bool, 4>{false, false, true, true}, ""},
        NamesCase{"unknown_with_a_comma", "pH0,I(R,mid)", std::nullopt,
                  "'I(R,mid)' is not a parameter of the sigmoid; the names are I(R,min), "
                  "I(R,max), pH0 and dpH."},
        NamesCase{"empty", "", std::nullopt,
                  "'' is not a parameter of the sigmoid; the names are I(R,min), I(R,max), pH0 "
                  "and dpH."}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
