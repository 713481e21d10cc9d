// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/box_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One text in both forms. Each case has to convert exactly both ways, so the pair must be a true
// round trip.
struct LineEndCase {
  std::string name;
  std::string box;    // as the editor holds it
  std::string table;  // as the data table is handled
};

class LineEndTest : public ::testing::TestWithParam<LineEndCase> {};

// Both directions are checked against the same pair, so a case where the two functions do not undo
// each other fails here.
TEST_P(LineEndTest, ConvertsBothWays) {
  EXPECT_EQ(BoxToTableText(GetParam().box), GetParam().table);
  EXPECT_EQ(TableToBoxText(GetParam().table), GetParam().box);
}

// The cases are the empty text, one line without an end, a final line end, empty lines only, and
// non-ASCII bytes, which pass through byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineEndTest,
    ::testing::Values(LineEndCase{"empty", "", ""},
                      LineEndCase{"one_line_without_end", "7.0 0.512", "7.0 0.512"},
                      LineEndCase{"lines_with_final_end", "7 0.2\n8 0.3\n", "7 0.2\r\n8 0.3\r\n"},
                      LineEndCase{"empty_lines_kept", "\n\n", "\r\n\r\n"},
                      LineEndCase{"non_ascii_text", "pH\xC2\xB1\n", "pH\xC2\xB1\r\n"}),
    testing::CaseName());

// Only the CR before the LF is removed; the one between a and b is kept.
TEST(TableToBoxText, LeavesALoneCarriageReturn) {
  EXPECT_EQ(TableToBoxText("a\rb\r\n"), "a\rb\n");
}

}  // namespace
}  // namespace kalvory
