// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// One table row: the cell, whether commas separate decimals, and the expected value, none when the
// cell must be refused.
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
  // Presence is asserted first so a refused cell never reaches the dereference below; values
  // compare exactly.
  ASSERT_EQ(read.has_value(), c.value.has_value()) << c.cell;
  if (c.value) {
    EXPECT_EQ(*read, *c.value) << c.cell;
  }
}

// Cases pair each separator with texts the number rules refuse, such as '0.5' under commas and
// '1,2.3' under points.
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

// The short decimals read without the general conversion give its double
// exactly, at the edges of that path too (15 and 16 digits, halfway cases).
TEST(ReadLogNumber, ShortDecimalsReadAsTheGeneralConversion) {
  // Fixed texts sit at the fast path's edges: 999999999999999 has 15 digits and takes it,
  // 9999999999999999 has 16 and falls through to from_chars, and 4503599627370497.5, at 18
  // characters, fails the length check.
  std::vector<std::string> texts = {"0.1",
                                    "0.3",
                                    "21.52",
                                    "999999999999999",
                                    "9999999999999999",
                                    "0.000000000000001",
                                    "1.7976931348623",
                                    "2.2250738585072",
                                    "4503599627370497.5",
                                    "0.123456789012345",
                                    "12345678.9012345"};
  std::uint64_t state = 20260314;
  // 20000 pseudo-random texts from a fixed seed, so every run checks the same ones.
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // state >> 11 keeps 53 bits, at most 16 decimal digits; with lengths from 1 to 17, some texts
    // take the whole string.
    const std::string digits = std::to_string(state >> 11);
    const size_t length = 1 + (state >> 3) % 17;
    std::string text = digits.substr(0, std::min(length, digits.size()));
    // The point goes anywhere from before the first digit to after the last, giving forms such as
    // .123 and 123.
    text.insert((state >> 7) % (text.size() + 1), ".");
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    double expected = 0.0;
    // from_chars is the reference; its result is not checked, since every text here is digits with
    // one point.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    const std::optional<double> read = ReadLogNumber(text, false);
    ASSERT_TRUE(read) << text;
    // Bit patterns are compared, so any difference in the last place fails.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(expected)) << text;
    std::string comma = text;
    std::replace(comma.begin(), comma.end(), '.', ',');
    // The same digits with a comma must read to the same value under decimalComma.
    EXPECT_EQ(ReadLogNumber(comma, true), read) << comma;
  }
}

TEST(QuoteCell, EscapesControlsAndCutsLongCells) {
  EXPECT_EQ(QuoteCell("1,2.3"), "'1,2.3'");
  // Control bytes become \x with two uppercase hex digits, so the quoted text stays on one line.
  EXPECT_EQ(QuoteCell(std::string("a\0b\x1F", 4)), "'a\\x00b\\x1F'");
  // With maxChars 5, a 100-byte cell keeps five bytes and gains "...".
  EXPECT_EQ(QuoteCell(std::string(100, 'x'), 5), "'xxxxx...'");
}

}  // namespace
}  // namespace kalvory
