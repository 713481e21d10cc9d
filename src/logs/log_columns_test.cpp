// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_columns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/text.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// One table case: a header whose names are split at "|" by SplitAt, the user's choices, and the
// expected outcome.
struct ColumnCase {
  std::string name;
  std::string header;  // names separated by "|"
  ColumnChoices choices;
  // "time raw temperature" 1-based, "-" for no temperature; or the error.
  std::string found;
};

// Puts a result into one string, either the 1-based columns or the error, so each case is checked
// by a single comparison.
std::string Describe(const ColumnsFound& found) {
  if (!found.columns) return found.error;
  const LogColumns& c = *found.columns;
  return std::to_string(c.time + 1) + " " + std::to_string(c.raw + 1) + " " +
         (c.temperature ? std::to_string(*c.temperature + 1) : "-");
}

class FindColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

// Every case runs FindColumns on its split header and compares the Describe text.
TEST_P(FindColumnsTest, ChoosesOrSaysWhy) {
  const ColumnCase& c = GetParam();
  const std::vector<std::string_view> header = SplitAt(c.header, "|");
  EXPECT_EQ(Describe(FindColumns(c.choices, header)), c.found);
}

// The literal is split after the second escape because a hex escape takes every hex digit that
// follows it, and 'C' is one; joining the literals ends the escape before it.
const std::string kLogger =
    "#|Date Time, GMT-05:00|Raw Signal|Temp, \xC2\xB0"
    "C (LGR S/N: 2040)";

// Cases cover finding by words, choosing by name or number, name ahead of number, exact case ahead
// of other case, and each kind of refusal with its full message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindColumnsTest,
    ::testing::Values(
        ColumnCase{"logger_header_by_words", kLogger, {}, "2 3 4"},
        ColumnCase{"no_temperature_column", "time|raw", {}, "1 2 -"},
        ColumnCase{"date_and_signal_any_case", " DATE |SIGNAL", {}, "1 2 -"},
        ColumnCase{"chosen_by_name_blanks_and_case", "a|b|c", {.time = " A", .raw = "c"}, "1 3 -"},
        ColumnCase{
            "chosen_by_number", "x|y|z", {.time = "3", .raw = "1", .temperature = "2"}, "3 1 2"},
        ColumnCase{"a_name_that_is_a_number_wins", "2|time|raw", {.raw = "2"}, "2 1 -"},
        // A choice takes its column away from the words' search.
        ColumnCase{
            "choice_leaves_the_rest_to_words", "Time|Raw time|Temp", {.raw = "Raw time"}, "1 2 3"},
        ColumnCase{"exact_case_beats_other_case", "Raw|raw|time", {.raw = "raw"}, "3 2 -"},
        ColumnCase{"two_time_columns",
                   "Date|Time|Raw",
                   {},
                   "2 columns could be the time: 1 'Date', 2 'Time'; choose one with --time"},
        ColumnCase{"two_temperatures",
                   "time|raw|Temp 1|Temp 2",
                   {},
                   "2 columns could be the temperature: 3 'Temp 1', 4 'Temp 2'; choose one with "
                   "--temperature"},
        ColumnCase{"no_raw_column",
                   "Time|Value",
                   {},
                   "no column's name contains 'raw' or 'signal'; name the raw value column with "
                   "--raw NAME or NUMBER. The header's columns: 1 'Time', 2 'Value'"},
        ColumnCase{"instrument_line_taken_for_the_header",
                   "Plot Title: 20391",
                   {},
                   "no column's name contains 'time' or 'date'; name the time column with --time "
                   "NAME or NUMBER. The header's columns: 1 'Plot Title: 20391' (when the logger "
                   "writes lines before the header, pass over them with --skip-lines)"},
        ColumnCase{"unknown_name",
                   "Time|Raw",
                   {.temperature = "Temp"},
                   "--temperature 'Temp': no column of that name. The header's columns: 1 "
                   "'Time', 2 'Raw'"},
        ColumnCase{"number_beyond_the_header",
                   "Time|Raw",
                   {.raw = "3"},
                   "--raw '3': the header has 2 columns, numbered from 1. The header's columns: "
                   "1 'Time', 2 'Raw'"},
        ColumnCase{"name_twice",
                   "Time|Raw|Raw",
                   {.raw = "Raw"},
                   "--raw 'Raw' names more than one column: 2 'Raw', 3 'Raw'; give the column's "
                   "number"},
        ColumnCase{"one_column_for_two_roles",
                   "Time|Raw",
                   {.time = "2", .raw = "2"},
                   "column 2 'Raw' would be both the time and the raw value; choose with --time "
                   "and --raw"}),
    CaseName{});

// Twenty-five columns named "c1" to "c25": none contains a time word, so the time error lists the
// header, stopping after the twentieth column.
TEST(FindColumns, ListsAtMostTwentyColumns) {
  std::vector<std::string> names;
  for (int k = 1; k <= 25; ++k) names.push_back("c" + std::to_string(k));
  const std::vector<std::string_view> header(names.begin(), names.end());
  const std::string error = FindColumns({}, header).error;
  // The listing ends with the twentieth column, then the total.
  EXPECT_NE(error.find("20 'c20', ... (25 columns)"), std::string::npos) << error;
  // No column past the twentieth is named.
  EXPECT_EQ(error.find("'c21'"), std::string::npos) << error;
}

// NumberedColumns gets three fields from the first row in each check.
TEST(NumberedColumns, NeedsNumbersWithinTheFirstRow) {
  // All three roles by number, any order, within the three fields.
  EXPECT_EQ(Describe(NumberedColumns({.time = "1", .raw = "3", .temperature = "2"}, 3)), "1 3 2");
  // The raw value is required, so leaving it unchosen is refused.
  EXPECT_EQ(Describe(NumberedColumns({.time = "1"}, 3)),
            "without a header, the raw value column needs its number: --raw N");
  // A name is refused outright, since without a header there are none to match.
  EXPECT_EQ(Describe(NumberedColumns({.time = "1", .raw = "Raw"}, 3)),
            "--raw 'Raw': without a header, columns are named by number");
  // Four is past the three fields of the first row.
  EXPECT_EQ(Describe(NumberedColumns({.time = "1", .raw = "4"}, 3)),
            "--raw 4: the first row has 3 fields, numbered from 1");
  // Without a header the clash names only the column's number.
  EXPECT_EQ(Describe(NumberedColumns({.time = "1", .raw = "1"}, 3)),
            "column 1 would be both the time and the raw value; choose with --time and --raw");
}

}  // namespace
}  // namespace kalvory
