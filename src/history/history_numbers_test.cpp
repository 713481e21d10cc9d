// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// One formatting case: its name names the test instance, `value` goes in, and `text` is what
// DriftRateText must return.
struct DriftCase {
  std::string name;
  double value;
  std::string text;
};

class DriftRateTextTest : public ::testing::TestWithParam<DriftCase> {};

// A column of drifts reads in decimals, small ones too, with four significant
// digits and no trailing zeros.
TEST_P(DriftRateTextTest, FourSignificantDigitsInDecimals) {
  EXPECT_EQ(DriftRateText(GetParam().value), GetParam().text);
}

// 9.99962 rounds to 10.00 at four digits and loses its zeros. 12346 becomes 12350 rather than an
// exponent. 1.5e-13 lies below 1e-12, so it keeps the exponent form.
INSTANTIATE_TEST_SUITE_P(Drifts, DriftRateTextTest,
                         ::testing::Values(DriftCase{"small", 3.5361e-05, "0.00003536"},
                                           DriftCase{"small_negative", -3.5361e-05, "-0.00003536"},
                                           DriftCase{"trailing_zeros_go", 0.0123, "0.0123"},
                                           DriftCase{"rounds_up_a_digit", 9.99962, "10"},
                                           DriftCase{"rounds_up_below_one", 0.00099996, "0.001"},
                                           DriftCase{"whole", 12346.0, "12350"},
                                           DriftCase{"zero", 0.0, "0"},
                                           DriftCase{"tiny_keeps_the_exponent", 1.5e-13, "1.5e-13"},
                                           DriftCase{"not_a_number", std::nan(""), "nan"}),
                         CaseName{});

TEST(HistoryNumbers, AParameterHasSixDigitsAndAStandardErrorTwo) {
  EXPECT_EQ(ParameterText(6.805123456), "6.80512");
  EXPECT_EQ(ParameterText(-0.00911057123), "-0.00911057");
  EXPECT_EQ(HistoryStandardErrorText(0.0012345678), "0.0012");
  EXPECT_EQ(HistoryStandardErrorText(0.000266), "0.00027");
  EXPECT_EQ(HistoryStandardErrorText(8.2e-05), "0.000082");  // never "8.2e-05"
  EXPECT_EQ(HistoryStandardErrorText(123.0), "120");
}

}  // namespace
}  // namespace kalvory
