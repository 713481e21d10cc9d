// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_cells.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

struct NumberCase {
  std::string name;
  std::string cell;
  bool decimalComma;
  std::optional<double> value;
};

class ReadLogNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadLogNumberTest, ReadsTheCell) {
  const NumberCase& c = GetParam();
  const std::optional<double> read = ReadLogNumber(c.cell, c.decimalComma);
  ASSERT_EQ(read.has_value(), c.value.has_value()) << c.cell;
  if (c.value) {
    EXPECT_EQ(*read, *c.value) << c.cell;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLogNumberTest,
    ::testing::Values(NumberCase{"point", "0.5127", false, 0.5127},
                      NumberCase{"blanks_around", " \t-1.25e-3 ", false, -1.25e-3},
                      NumberCase{"leading_plus_and_bare_fraction", "+.75", false, 0.75},
                      NumberCase{"trailing_point", "3.", false, 3.0},
                      NumberCase{"comma", "0,5127", true, 0.5127},
                      NumberCase{"comma_with_exponent", "-2,5E2", true, -250.0},
                      // The same digits must give the same double with either separator.
                      NumberCase{"comma_rounds_as_the_point",
                                 "0,1000000000000000055511151231257827", true, 0.1},
                      NumberCase{"point_refused_under_commas", "0.5", true, std::nullopt},
                      NumberCase{"grouping_refused_under_commas", "1.234,5", true, std::nullopt},
                      NumberCase{"comma_refused_under_points", "1,2.3", false, std::nullopt},
                      NumberCase{"two_points", "1.2.3", false, std::nullopt},
                      NumberCase{"lone_separator", ".", false, std::nullopt},
                      NumberCase{"separator_then_exponent", ".e5", false, std::nullopt},
                      NumberCase{"infinity", "inf", false, std::nullopt},
                      NumberCase{"nan", "NaN", false, std::nullopt},
                      NumberCase{"double_sign", "--1", false, std::nullopt},
                      NumberCase{"hexadecimal", "0x1A", false, std::nullopt},
                      NumberCase{"beyond_double_range", "1e999", false, std::nullopt},
                      NumberCase{"unit_after_number", "21.5C", false, std::nullopt},
                      NumberCase{"empty", "  ", false, std::nullopt}),
    CaseName{});

TEST(QuoteCell, EscapesControlsAndCutsLongCells) {
  EXPECT_EQ(QuoteCell("1,2.3"), "'1,2.3'");
  EXPECT_EQ(QuoteCell(std::string("a\0b\x1F", 4)), "'a\\x00b\\x1F'");
  EXPECT_EQ(QuoteCell(std::string(100, 'x'), 5), "'xxxxx...'");
}

}  // namespace
}  // namespace kalvory
