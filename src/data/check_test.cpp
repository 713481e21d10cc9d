// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/check.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scripted_dialogs.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::ScriptedDialogs;

// One table text, whether CheckDataTable accepts it, and the exact messages the dialogs must
// receive. An empty list means nothing may be shown.
struct CheckCase {
  const char* name;
  std::string text;
  bool accepted;
  std::vector<std::string> messages;
};

class CheckDataTableTest : public ::testing::TestWithParam<CheckCase> {};

// The message check proves that format refusals stay silent and that only duplicates produce a
// message.
TEST_P(CheckDataTableTest, AcceptsOnlyTwoNumbersPerLineWithDistinctPh) {
  const CheckCase& c = GetParam();
  ScriptedDialogs dialogs;
  EXPECT_EQ(CheckDataTable(c.text, dialogs), c.accepted);
  EXPECT_EQ(dialogs.messages, c.messages);
}

// Uses a tab, a comma with a space, several spaces and a single space as separators. Every line
// ends in CR LF, so the unchecked last line is the empty remainder.
const std::string kFourPoints = "3.12\t0.4515\r\n4.93, 0.6907\r\n6.45   1.4997\r\n7.68 2.4049\r\n";

// In "only_the_first_pair_reported", 5.2 repeats at rows 2 and 3, but 9.1 at rows 1 and 4 starts
// at the earlier row, so 1 and 4 are reported. In "format_checked_before_duplicates", rows 1 and 2
// are equal, yet the "pH" line fails the format first and nothing is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckDataTableTest,
    ::testing::Values(
        CheckCase{"four_points_with_mixed_separators", kFourPoints, true, {}},
        CheckCase{"lf_only_line_ends", "3.12 0.4515\n4.93 0.6907\n", true, {}},
        CheckCase{"blanks_around_the_text", "   3.12 0.4515\r\n4.93 0.6907\r\n   ", true, {}},
        CheckCase{"last_line_without_line_end_is_not_checked",
                  "3.12 0.4515\r\n4.93 0.6907\r\nnot a point",
                  true,
                  {}},
        CheckCase{"single_line_without_line_end_checks_nothing", "pH Raw", true, {}},
        CheckCase{"leading_tab_gives_three_fields", "\t7.00\t0.512\r\n4.01 0.318\r\n", false, {}},
        CheckCase{"three_numbers", "7.00 0.512 1.25\r\n4.01 0.318\r\n", false, {}},
        CheckCase{"single_column", "0.452\r\n0.691\r\n", false, {}},
        CheckCase{"nist_header", "pH NIST buffer\r\n0.512 7.00\r\n", false, {}},
        CheckCase{"non_numeric_second_field", "7.00 0.5x\r\n", false, {}},
        CheckCase{"decimal_comma_splits_the_number", "7,5 0.512\r\n", false, {}},
        CheckCase{"empty_line_inside", "3.12 0.4515\r\n\r\n4.93 0.6907\r\n", false, {}},
        CheckCase{"blank_text", "     ", false, {}}, CheckCase{"empty_text", "", false, {}},
        CheckCase{"rows_2_and_5_equal",
                  "3.12 0.45\r\n4.93 0.69\r\n6.45 1.49\r\n7.68 2.40\r\n4.93 2.97\r\n",
                  false,
                  {"pH value for row  2 and  5 are equal, please change."}},
        CheckCase{"equal_by_fifteen_digit_text",
                  "4.0 0.45\r\n6.45 1.49\r\n4.00 0.69\r\n",
                  false,
                  {"pH value for row  1 and  3 are equal, please change."}},
        CheckCase{"only_the_first_pair_reported",
                  "9.1 0.1\r\n5.2 0.2\r\n5.2 0.3\r\n9.1 0.4\r\n",
                  false,
                  {"pH value for row  1 and  4 are equal, please change."}},
        CheckCase{"duplicate_in_unchecked_last_line_is_ignored", "4.0 0.45\r\n4.00 0.69", true, {}},
        CheckCase{"equal_raw_values_are_allowed", "4.0 0.45\r\n7.0 0.45\r\n", true, {}},
        CheckCase{"format_checked_before_duplicates", "4.0 0.45\r\n4.0 0.69\r\npH\r\n", false, {}}),
    testing::CaseName());

// Every example table p01 to p10 must pass the strict check and show no message.
TEST(CheckDataTable, AcceptsEveryExampleTable) {
  for (const char* name : {"p01", "p02", "p03", "p04", "p05", "p06", "p07", "p08", "p09", "p10"}) {
    const std::string text =
        testing::ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/examples/" + name + ".txt");
    ScriptedDialogs dialogs;
    EXPECT_TRUE(CheckDataTable(text, dialogs)) << name;
    EXPECT_TRUE(dialogs.messages.empty()) << name;
  }
}

// A list of first-column values and the pair FirstDuplicateRows must return, or nothing.
struct DuplicateCase {
  const char* name;
  std::vector<double> values;
  std::optional<DuplicateRows> rows;
};

class FirstDuplicateRowsTest : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(FirstDuplicateRowsTest, FindsThePairOfThePairwiseLoops) {
  const DuplicateCase& c = GetParam();
  EXPECT_EQ(FirstDuplicateRows(c.values), c.rows);
}

// In "earlier_row_wins_over_earlier_completed_pair", 4.93's pair is completed first, at row 3, but
// 6.45's pair (1, 4) starts at an earlier row and wins. The zero case expects -0.0 and 0.0 to
// count as equal. The last two cases mark where 15-digit text makes values equal or keeps them
// apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstDuplicateRowsTest,
    ::testing::Values(
        DuplicateCase{"none", {3.12, 4.93, 6.45}, std::nullopt},
        DuplicateCase{"empty", {}, std::nullopt},
        DuplicateCase{"earlier_row_wins_over_earlier_completed_pair",
                      {6.45, 4.93, 4.93, 6.45},
                      DuplicateRows{1, 4}},
        DuplicateCase{"second_occurrence_not_the_last", {7.1, 2.2, 7.1, 7.1}, DuplicateRows{1, 3}},
        DuplicateCase{"negative_and_positive_zero", {-0.0, 1.5, 0.0}, DuplicateRows{1, 3}},
        DuplicateCase{"equal_to_fifteen_digits", {1.0000000000000002, 1.0}, DuplicateRows{1, 2}},
        DuplicateCase{"differ_within_fifteen_digits", {4.00000000000001, 4.0}, std::nullopt}),
    testing::CaseName());

// Tables beyond 32767 lines are accepted and their row numbers written in
// full.
TEST(CheckDataTable, ReportsRowNumbersOfALongTable) {
  std::string text;
  // Row r gets the first value r/1000 followed by three digits of r%1000, so every value differs.
  // For example, row 33017 gives "33.017" and row 40000 gives "40.000".
  for (int row = 1; row <= 40000; ++row) {
    text +=
        std::to_string(row / 1000) + "." + std::to_string(1000 + row % 1000).substr(1) + " 0.5\r\n";
  }
  ScriptedDialogs dialogs;
  EXPECT_TRUE(CheckDataTable(text, dialogs));
  // This appended line ends in CR LF, so it is checked as row 40001, and it repeats row 33017's
  // value.
  text += "33.017 0.7\r\n";
  EXPECT_FALSE(CheckDataTable(text, dialogs));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{
                                  "pH value for row  33017 and  40001 are equal, please change."});
}

TEST(DuplicateRowsMessage, PutsTwoBlanksBeforeEachRowNumber) {
  // Each row number follows two blanks, for short numbers as well as five-digit ones.
  EXPECT_EQ(DuplicateRowsMessage({2, 5}), "pH value for row  2 and  5 are equal, please change.");
  EXPECT_EQ(DuplicateRowsMessage({12, 40000}),
            "pH value for row  12 and  40000 are equal, please change.");
}

}  // namespace
}  // namespace kalvory
