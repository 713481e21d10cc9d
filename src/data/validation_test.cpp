// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/validation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/scripted_dialogs.h"
#include "data/check.h"
#include "data/parser.h"
#include "data/testing/recording_box.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::RecordingBox;
using Strings = std::vector<std::string>;

struct TypedCase {
  const char* name;
  std::string typed;
  std::string normalised;
};

class NormaliseTypedTableTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(NormaliseTypedTableTest, DropsEmptyLinesAndEndsEveryLineWithCrLf) {
  const TypedCase& c = GetParam();
  EXPECT_EQ(NormaliseTypedTable(c.typed), c.normalised);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormaliseTypedTableTest,
    ::testing::Values(TypedCase{"three_characters_kept", "7.0", "7.0\r\n"},
                      TypedCase{"already_normal", "3.12 0.4515\r\n4.93 0.6907\r\n",
                                "3.12 0.4515\r\n4.93 0.6907\r\n"},
                      TypedCase{"final_line_end_added", "3.12 0.4515\r\n4.93 0.6907",
                                "3.12 0.4515\r\n4.93 0.6907\r\n"},
                      TypedCase{"lf_only_becomes_crlf", "3.12 0.4515\n4.93 0.6907\n",
                                "3.12 0.4515\r\n4.93 0.6907\r\n"},
                      TypedCase{"empty_lines_removed",
                                "\r\n3.12 0.4515\r\n\r\n\r\n4.93 0.6907\r\n\r\n",
                                "3.12 0.4515\r\n4.93 0.6907\r\n"},
                      TypedCase{"only_the_text_is_trimmed_not_its_lines",
                                "  3.12 0.4515  \r\n   \r\n4.93\t0.69  ",
                                "3.12 0.4515  \r\n   \r\n4.93\t0.69\r\n"},
                      TypedCase{"blanks_only", "      ", ""},
                      TypedCase{"line_ends_only", "\r\n\r\n", ""}),
    testing::CaseName());

// The validation adds the final line end before it checks, so a last line that
// the strict check would skip is then checked.
TEST(NormaliseTypedTable, MakesTheLastLineChecked) {
  const std::string typed = "3.12 0.4515\r\n4.93 0.6907\r\npH";
  testing::ScriptedDialogs dialogs;
  EXPECT_TRUE(CheckDataTable(typed, dialogs));
  EXPECT_FALSE(CheckDataTable(NormaliseTypedTable(typed), dialogs));
}

constexpr char kFourPoints[] = "7 0.2\r\n8 0.3\r\n9 0.5\r\n10 0.6\r\n";
constexpr auto& kPlot = RecordingBox::kPlot;
constexpr auto& kClear = RecordingBox::kClear;
constexpr char kInvalid[] = "Entered value is not Valid";

struct ValidationCase {
  std::string name;
  std::string lastValid;  // the accepted table before, already loaded
  std::string typed;      // what the box holds when the focus leaves it
  std::string box;        // the box afterwards
  std::string lastValidAfter;
  Strings events;  // plots, clearings of the plot and messages, in order
  int nData;
};

class ValidateDataBoxTest : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(ValidateDataBoxTest, FollowsItsSevenSteps) {
  const ValidationCase& c = GetParam();
  RecordingBox recorder;
  FitState state;
  std::string lastValid = c.lastValid;
  if (!lastValid.empty()) ParseDataTable(lastValid, state);
  recorder.box.SetText(c.typed);

  ValidateDataBox(recorder.box, lastValid, state, recorder.dialogs);

  EXPECT_EQ(recorder.box.Text(), c.box);
  EXPECT_EQ(lastValid, c.lastValidAfter);
  EXPECT_EQ(recorder.events, c.events);
  EXPECT_EQ(state.NData, c.nData);

  // Leaving the box again changes nothing and says nothing.
  ValidateDataBox(recorder.box, lastValid, state, recorder.dialogs);
  EXPECT_EQ(recorder.box.Text(), c.box);
  EXPECT_EQ(lastValid, c.lastValidAfter);
  EXPECT_EQ(recorder.events, c.events);
  EXPECT_EQ(state.NData, c.nData);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ValidateDataBoxTest,
    ::testing::Values(
        // Step 1: too short to be a table.
        ValidationCase{"one_character_erased", kFourPoints, "7", "", "", {}, 4},
        ValidationCase{"two_characters_erased", "", "7.", "", "", {}, 0},
        ValidationCase{"two_non_ascii_characters_erased", "", "\u00B5\u00B0", "", "", {}, 0},
        // Step 2: an empty box forgets the accepted table, and the plot stays.
        ValidationCase{"empty_box_forgets_the_accepted_table", kFourPoints, "", "", "", {}, 4},
        // Steps 3 and 4: rewritten, checked and loaded on a cleared plot.
        ValidationCase{"accepted_and_rewritten_with_crlf",
                       "",
                       "\n7 0.2\n\n8 0.3\n9 0.5\n\n\n10 0.6",
                       kFourPoints,
                       kFourPoints,
                       {kClear, kPlot},
                       4},
        ValidationCase{"separators_rewritten_by_the_loader",
                       "",
                       "7,0.2\r\n8\t0.3\r\n9   0.5\r\n10 0.6\r\n",
                       "7 0.2\r\n8 0.3\r\n9   0.5\r\n10 0.6\r\n",
                       "7 0.2\r\n8 0.3\r\n9   0.5\r\n10 0.6\r\n",
                       {kClear, kPlot},
                       4},
        ValidationCase{"three_points_accepted_but_too_few",
                       "",
                       "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
                       "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
                       "7 0.2\r\n8 0.3\r\n9 0.5\r\n",
                       {kClear, "No significant data"},
                       3},
        // Step 4, refused: the accepted table comes back, its points stay.
        ValidationCase{"rejected_restores_the_last_table",
                       kFourPoints,
                       "7 0.2\r\nabc 0.3\r\n",
                       kFourPoints,
                       kFourPoints,
                       {kInvalid},
                       4},
        // Steps 4 and 5: refused without an accepted table, the plot is cleared.
        ValidationCase{"rejected_without_earlier_table",
                       "",
                       "7 0.2 1\r\n8 0.3\r\n",
                       "",
                       "",
                       {kInvalid, kClear},
                       0},
        ValidationCase{"duplicate_ph_values",
                       "",
                       "4.0 0.1\r\n5 0.2\r\n6 0.3\r\n4.00 0.4\r\n",
                       "",
                       "",
                       {"pH value for row  1 and  4 are equal, please change.", kInvalid, kClear},
                       0},
        // Step 5: nothing but blanks.
        ValidationCase{"blanks_only_emptied", kFourPoints, "   \r\n  ", "", "", {kClear}, 4},
        // Step 6: the accepted table is checked again.
        ValidationCase{
            "unchanged_table_stays", kFourPoints, kFourPoints, kFourPoints, kFourPoints, {}, 4},
        ValidationCase{"accepted_table_failing_now_is_cleared",
                       "pH raw\r\n7 0.2\r\n",
                       "pH raw\r\n7 0.2\r\n",
                       "",
                       "",
                       {kClear, kInvalid},
                       1}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
