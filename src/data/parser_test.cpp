// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Points = std::vector<std::pair<double, double>>;

// The points at 1..NData, after checking that both arrays hold exactly slot 0
// (0.0) and those points.
Points PointsOf(const FitState& state) {
  // Each array must have one element more than NData: slot 0 stays 0.0 and the points follow it. A
  // parse that keeps earlier points or leaves slot 0 out fails here.
  EXPECT_EQ(state.XData.size(), static_cast<size_t>(state.NData) + 1);
  EXPECT_EQ(state.YData.size(), static_cast<size_t>(state.NData) + 1);
  EXPECT_EQ(state.XData.at(0), 0.0);
  EXPECT_EQ(state.YData.at(0), 0.0);
  Points points;
  // The loop also stops at the array's size, so a wrong NData fails the checks above instead of
  // reading past the end.
  for (int32_t i = 1; i <= state.NData && i < std::ssize(state.XData); ++i) {
    points.emplace_back(state.XData[i], state.YData[i]);
  }
  return points;
}

// One text to parse, the rewritten text it must give, and the points it must give, in the order of
// their lines.
struct ParseCase {
  const char* name;
  std::string text;
  std::string newText;
  Points points;
};

class ParseDataTableTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDataTableTest, RewritesTextAndReadsPoints) {
  const ParseCase& c = GetParam();
  FitState state;
  // Points of an earlier parse must not survive.
  state.NData = 2;
  // Points left from an earlier parse: NData is 2 and there are two stale points, and
  // ParseDataTable must drop them all.
  state.XData = {0.0, 9.1, 9.2};
  state.YData = {0.0, 1.1, 1.2};
  // The returned text and the points both come from this one call.
  EXPECT_EQ(ParseDataTable(c.text, state), c.newText);
  EXPECT_EQ(PointsOf(state), c.points);
}

// Worked cases: a comma followed by a blank gives two blanks in the text but separates only two
// fields. A leading tab leaves a blank, so the first field is empty and the line gives no point. A
// single-column value after one two-column point gets x 0.02, because x counts points, not lines.
// "7,0 0.5" splits into 7, 0 and 0.5 and gives (7, 0), and the third field is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDataTableTest,
    ::testing::Values(
        ParseCase{"separators_give_the_same_point_and_runs_survive_in_text",
                  "7.00\t0.512\r\n7.00, 0.512\r\n7.00   0.512\r\n",
                  "7.00 0.512\r\n7.00  0.512\r\n7.00   0.512\r\n",
                  {{7.0, 0.512}, {7.0, 0.512}, {7.0, 0.512}}},
        ParseCase{"leading_tab_gives_empty_first_field_and_no_point",
                  "\t7.00\t0.512\r\n4.01 0.318\r\n",
                  " 7.00 0.512\r\n4.01 0.318\r\n",
                  {{4.01, 0.318}}},
        ParseCase{"nist_header_swaps_columns",
                  "pH NIST buffer\r\n0.512 7.00\r\n0.318\t4.01\r\n",
                  "pH NIST buffer\r\n0.512 7.00\r\n0.318 4.01\r\n",
                  {{7.00, 0.512}, {4.01, 0.318}}},
        ParseCase{"nist_keyword_is_case_sensitive",
                  "nist\r\n0.512 7.00\r\n",
                  "nist\r\n0.512 7.00\r\n",
                  {{0.512, 7.00}}},
        ParseCase{"nist_only_counts_on_the_first_line",
                  "0.512 7.00\r\nNIST\r\n0.318 4.01\r\n",
                  "0.512 7.00\r\nNIST\r\n0.318 4.01\r\n",
                  {{0.512, 7.00}, {0.318, 4.01}}},
        ParseCase{"single_column_x_steps_by_one_hundredth",
                  "0.452\r\n0.691\r\n1.500\r\n2.405\r\n",
                  "0.452\r\n0.691\r\n1.500\r\n2.405\r\n",
                  {{0.01, 0.452}, {0.02, 0.691}, {0.03, 1.5}, {0.04, 2.405}}},
        ParseCase{"single_column_x_counts_points_not_lines",
                  "3.12 0.4515\r\nheader\r\n0.691\r\n",
                  "3.12 0.4515\r\nheader\r\n0.691\r\n",
                  {{3.12, 0.4515}, {0.02, 0.691}}},
        ParseCase{
            "third_field_ignored", "7.00 0.512 1.25\r\n", "7.00 0.512 1.25\r\n", {{7.0, 0.512}}},
        ParseCase{"lf_only_text_parses_like_crlf",
                  "3.12\t0.4515\n4.93\t0.6907\n",
                  "3.12 0.4515\r\n4.93 0.6907\r\n",
                  {{3.12, 0.4515}, {4.93, 0.6907}}},
        ParseCase{"last_line_without_line_end_still_parsed",
                  "3.12 0.4515\r\n4.93 0.6907",
                  "3.12 0.4515\r\n4.93 0.6907\r\n",
                  {{3.12, 0.4515}, {4.93, 0.6907}}},
        ParseCase{"empty_and_blank_lines_dropped",
                  "\r\n   \r\n3.12 0.4515\r\n\r\n",
                  "3.12 0.4515\r\n",
                  {{3.12, 0.4515}}},
        ParseCase{"tab_only_line_kept_without_point",
                  "\t\r\n3.12 0.4515\r\n",
                  " \r\n3.12 0.4515\r\n",
                  {{3.12, 0.4515}}},
        ParseCase{"non_numeric_field_kept_without_point",
                  "pH Raw\r\n7,0 0.5\r\n7.0 abc\r\n0x1A 2\r\n$5 1\r\n",
                  "pH Raw\r\n7 0 0.5\r\n7.0 abc\r\n0x1A 2\r\n$5 1\r\n",
                  {{7.0, 0.0}}},
        ParseCase{
            "exponents_and_signs", "+7.5e0 -1.25E-1\r\n", "+7.5e0 -1.25E-1\r\n", {{7.5, -0.125}}},
        ParseCase{"empty_text", "", "", {}}, ParseCase{"blanks_only", "     ", "", {}}),
    testing::CaseName());

// The example tables are the tables a user opens first: every line of each is
// a point, and the rewritten text only has its tabs turned into blanks.
struct ExampleCase {
  // The example's file name without folder or extension, and the number of points its lines must
  // give.
  const char* name;
  int32_t points;
};

class ParseExampleTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ParseExampleTest, EveryLineIsAPoint) {
  const ExampleCase& c = GetParam();
  const std::string text =
      testing::ReadBytes(std::string(KALVORY_SOURCE_DIR) + "/examples/" + c.name + ".txt");
  // The test expects the rewrite to change only the tabs. That holds only while every example line
  // ends in CR LF and has no empty line, comma or surrounding blank.
  std::string tabsAsBlanks = text;
  std::replace(tabsAsBlanks.begin(), tabsAsBlanks.end(), '\t', ' ');
  // A fresh state, so NData counts only this file's points.
  FitState state;
  EXPECT_EQ(ParseDataTable(text, state), tabsAsBlanks);
  // Every line being a point means NData equals the number of lines in the file.
  EXPECT_EQ(state.NData, c.points);
}

INSTANTIATE_TEST_SUITE_P(Examples, ParseExampleTest,
                         ::testing::Values(ExampleCase{"p01", 6}, ExampleCase{"p05", 25},
                                           ExampleCase{"p08", 11}, ExampleCase{"p10", 12}),
                         testing::CaseName());

}  // namespace
}  // namespace kalvory
