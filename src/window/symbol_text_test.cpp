// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/symbol_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One case: a name for the test, the Symbol-encoded bytes, and the UTF-8 text they must turn into.
struct SymbolCase {
  std::string name;
  std::string bytes;
  std::string utf8;
};

class SymbolTextTest : public ::testing::TestWithParam<SymbolCase> {};

// The whole byte string goes through SymbolTextToUtf8 at once, so a case also checks that the
// characters come out in the order of their bytes.
TEST_P(SymbolTextTest, ShowsTheGlyphsOfTheSymbolFont) {
  EXPECT_EQ(SymbolTextToUtf8(GetParam().bytes), GetParam().utf8);
}

// The cases cover small and capital Greek letters, signs, relations, bytes that stay as they are
// (space, digits, brackets) and codes the encoding leaves empty, all of which must become U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Codes, SymbolTextTest,
    ::testing::Values(
        SymbolCase{"small_greek_letters", "abgdezhqiklmnxoprstufcyw", "αβγδεζηθικλμνξοπρστυφχψω"},
        SymbolCase{"capital_greek_letters", "ABGDEZHQIKLMNXOPRSTUFCYW", "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ"},
        SymbolCase{"degree_times_divide", "\xB0\xB4\xB8", "°×÷"},
        SymbolCase{"therefore_and_brackets", "\\[]{}", "∴[]{}"},
        SymbolCase{"relations", "\xB9\xA3\xB3@\xBA\xBB", "≠≤≥≅≡≈"},
        SymbolCase{"infinity_and_vertical_bar", "\xA5\xBD", "∞|"},
        SymbolCase{"space_stays_and_digits_stay", " 2 ", " 2 "},
        SymbolCase{"times_as_the_map_writes_it", " \xB4", " ×"},
        SymbolCase{"empty_codes_show_a_replacement", std::string("\x01\x80\xF0", 3),
                   "\uFFFD\uFFFD\uFFFD"}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
