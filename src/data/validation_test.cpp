#include "data/validation.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/testing/case_name.h"
#include "base/testing/scripted_dialogs.h"
#include "data/check.h"

namespace kalvory {
namespace {

using testing::PrintTo;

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
    ::testing::Values(
        TypedCase{"one_character_erased", "7", ""}, TypedCase{"two_characters_erased", "7.", ""},
        TypedCase{"two_non_ascii_characters_erased", "\u00B5\u00B0", ""},
        TypedCase{"three_characters_kept", "7.0", "7.0\r\n"},
        TypedCase{"already_normal", "3.12 0.4515\r\n4.93 0.6907\r\n",
                  "3.12 0.4515\r\n4.93 0.6907\r\n"},
        TypedCase{"final_line_end_added", "3.12 0.4515\r\n4.93 0.6907",
                  "3.12 0.4515\r\n4.93 0.6907\r\n"},
        TypedCase{"lf_only_becomes_crlf", "3.12 0.4515\n4.93 0.6907\n",
                  "3.12 0.4515\r\n4.93 0.6907\r\n"},
        TypedCase{"empty_lines_removed", "\r\n3.12 0.4515\r\n\r\n\r\n4.93 0.6907\r\n\r\n",
                  "3.12 0.4515\r\n4.93 0.6907\r\n"},
        TypedCase{"only_the_text_is_trimmed_not_its_lines",
                  "  3.12 0.4515  \r\n   \r\n4.93\t0.69  ",
                  "3.12 0.4515  \r\n   \r\n4.93\t0.69\r\n"},
        TypedCase{"blanks_only", "      ", ""}, TypedCase{"line_ends_only", "\r\n\r\n", ""}),
    testing::CaseName());

// The validation adds the final line end before it checks, so a last line that
// the strict check would skip is then checked.
TEST(NormaliseTypedTable, MakesTheLastLineChecked) {
  const std::string typed = "3.12 0.4515\r\n4.93 0.6907\r\npH";
  testing::ScriptedDialogs dialogs;
  EXPECT_TRUE(CheckDataTable(typed, dialogs));
  EXPECT_FALSE(CheckDataTable(NormaliseTypedTable(typed), dialogs));
}

}  // namespace
}  // namespace kalvory
