// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text.h"

#include <gtest/gtest.h>

namespace kalvory {
namespace {

TEST(SplitAt, KeepsEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(SplitAt("a, 1,a", ","), (Pieces{"a", " 1", "a"}));
  EXPECT_EQ(SplitAt("0.3,,7", ","), (Pieces{"0.3", "", "7"}));
  // A lone separator yields the empty pieces before and after it.
  EXPECT_EQ(SplitAt(",", ","), (Pieces{"", ""}));
  EXPECT_EQ(SplitAt("", ","), (Pieces{""}));
  EXPECT_EQ(SplitAt("no separator", ","), (Pieces{"no separator"}));
}

TEST(CharacterCount, CountsCodePointsAndBothBytesOfALineEnd) {
  EXPECT_EQ(CharacterCount(""), 0U);
  EXPECT_EQ(CharacterCount("ab"), 2U);
  // CR and LF are separate bytes, each starting a character, hence 3.
  EXPECT_EQ(CharacterCount("a\r\n"), 3U);
  EXPECT_EQ(CharacterCount("\xC3\xA9\xC3\xA9"), 2U);  // two e-acute
  EXPECT_EQ(CharacterCount("\xE2\x82\xAC"
                           "1"),
            2U);  // euro sign and a digit
}

TEST(TrimSpaces, RemovesOnlyBlanks) {
  // Only the outer spaces go; the \r\n and the space before it lie inside the last non-space byte
  // and stay.
  EXPECT_EQ(TrimSpaces("  7 0.5 \r\n  "), "7 0.5 \r\n");
  // Tabs are not spaces here; TrimBlanks is the function that removes them.
  EXPECT_EQ(TrimSpaces("\t7\t"), "\t7\t");
  EXPECT_EQ(TrimSpaces("   "), "");
}

}  // namespace
}  // namespace kalvory
