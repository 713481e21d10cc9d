// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/table_format.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Pieces = std::vector<std::string>;

// The views are copied into strings so they can be compared with the expected pieces and printed.
Pieces Copy(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

struct SplitLinesCase {
  const char* name;
  std::string text;
  Pieces lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitLinesCase> {};

TEST_P(SplitLinesTest, SplitsAtCrLfWhenPresentElseAtLf) {
  const SplitLinesCase& c = GetParam();
  EXPECT_EQ(Copy(SplitLines(c.text)), c.lines);
}

// A final line end gives an empty last line, and when a CR LF is present a lone LF or CR stays
// inside its line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(
        SplitLinesCase{"crlf_with_final_line_end", "7 0.5\r\n8 0.6\r\n", {"7 0.5", "8 0.6", ""}},
        SplitLinesCase{"crlf_without_final_line_end", "7 0.5\r\n8 0.6", {"7 0.5", "8 0.6"}},
        SplitLinesCase{"lf_only", "7 0.5\n8 0.6\n", {"7 0.5", "8 0.6", ""}},
        SplitLinesCase{"lone_lf_stays_when_crlf_present", "7\n0.5\r\n8", {"7\n0.5", "8"}},
        SplitLinesCase{"lone_cr_stays", "7 0.5\r8 0.6\n9", {"7 0.5\r8 0.6", "9"}},
        SplitLinesCase{"empty_lines_kept", "\r\n\r\n", {"", "", ""}},
        SplitLinesCase{"no_line_end", "7 0.5", {"7 0.5"}}, SplitLinesCase{"empty_text", "", {""}}),
    testing::CaseName());

// One raw line and its three stages. The fields are split from the expected normalised line, not
// from the function's result, so each stage is checked on its own.
struct LineCase {
  const char* name;
  std::string line;
  std::string separated;   // SeparatorsToSpaces
  std::string normalised;  // NormaliseLine
  Pieces fields;           // SplitFields of the normalised line
};

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, NormalisesAndSplitsIntoFields) {
  const LineCase& c = GetParam();
  EXPECT_EQ(SeparatorsToSpaces(c.line), c.separated);
  EXPECT_EQ(NormaliseLine(c.line), c.normalised);
  EXPECT_EQ(Copy(SplitFields(c.normalised)), c.fields);
}

// Only blanks are trimmed, and before the separators are turned into blanks. A leading tab becomes
// a blank that stays, so the line has an empty first field. A tab-only line gives one blank and so
// two empty fields, while a line of blanks trims to nothing and gives no field.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineTest,
    ::testing::Values(
        LineCase{"tab", "7.00\t0.512", "7.00 0.512", "7.00 0.512", {"7.00", "0.512"}},
        LineCase{"comma_and_blank", "7.00, 0.512", "7.00  0.512", "7.00 0.512", {"7.00", "0.512"}},
        LineCase{"three_blanks", "7.00   0.512", "7.00   0.512", "7.00 0.512", {"7.00", "0.512"}},
        LineCase{"blanks_trimmed", "  7.00 0.512  ", "7.00 0.512", "7.00 0.512", {"7.00", "0.512"}},
        LineCase{"leading_tab_gives_empty_field",
                 "\t7.00\t0.512",
                 " 7.00 0.512",
                 " 7.00 0.512",
                 {"", "7.00", "0.512"}},
        LineCase{"blank_then_tab_trims_only_the_blank", " \t7.00", " 7.00", " 7.00", {"", "7.00"}},
        LineCase{"trailing_comma_gives_empty_field",
                 "7.00,0.512,",
                 "7.00 0.512 ",
                 "7.00 0.512 ",
                 {"7.00", "0.512", ""}},
        LineCase{"mixed_runs", "7.00 ,\t 0.512", "7.00    0.512", "7.00 0.512", {"7.00", "0.512"}},
        LineCase{"single_field", "0.512", "0.512", "0.512", {"0.512"}},
        LineCase{"blanks_only", "    ", "", "", {}}, LineCase{"tab_only", "\t", " ", " ", {"", ""}},
        LineCase{"empty", "", "", "", {}}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
