// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/column_names.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One row of the table of cases: `name` labels the case, `header` is passed to MatchColumnName,
// and `column` is the expected answer (none where the header names no column).
struct NameCase {
  std::string name;
  std::string header;
  std::optional<TemperatureColumn> column;
};

class ColumnName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ColumnName, IsRecognisedOnceItsUnitIsDropped) {
  EXPECT_EQ(MatchColumnName(GetParam().header), GetParam().column);
}

// Besides units in brackets, parentheses and after an underscore, the cases hold near misses that
// must give none: "temps" only begins like a temperature name, "[°C]" is a unit with nothing left
// once it is dropped, and the empty header has no name at all.
INSTANTIATE_TEST_SUITE_P(
    Headers, ColumnName,
    ::testing::Values(
        NameCase{"temperature", "temperature", TemperatureColumn::Temperature},
        NameCase{"unit_in_brackets_utf8", "T [\u00B0C]", TemperatureColumn::Temperature},
        NameCase{"unit_in_parentheses", "Temp (\u00B0C)", TemperatureColumn::Temperature},
        NameCase{"unit_after_underscore", "T_C", TemperatureColumn::Temperature},
        NameCase{"upper_case", "TEMPERATURE", TemperatureColumn::Temperature},
        NameCase{"blanks_around", "  pH ", TemperatureColumn::Ph},
        NameCase{"signal_with_unit", "Signal (a.u.)", TemperatureColumn::Raw},
        NameCase{"raw_counts", "raw_counts", TemperatureColumn::Raw},
        NameCase{"a_word_that_starts_like_one", "temps", std::nullopt},
        NameCase{"time", "time", std::nullopt}, NameCase{"only_a_unit", "[\u00B0C]", std::nullopt},
        NameCase{"empty", "", std::nullopt}),
    testing::CaseName());

TEST(SameColumnName, IgnoresCaseAndBlanksButNotUnits) {
  EXPECT_TRUE(SameColumnName(" Temp_K ", "temp_k"));
  // SameColumnName compares whole names with no unit dropped, so "Temp_K" and "Temp" differ,
  // although MatchColumnName would read both as temperatures.
  EXPECT_FALSE(SameColumnName("Temp_K", "Temp"));
}

}  // namespace
}  // namespace kalvory
