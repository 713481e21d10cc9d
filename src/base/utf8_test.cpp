// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

// One case: the name the generated test is given, the bytes, and whether IsUtf8 must accept them.
struct Utf8Case {
  std::string name;
  std::string bytes;
  bool valid;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, TellsWellFormedText) {
  // Runs once for each Utf8Case listed below.
  EXPECT_EQ(IsUtf8(GetParam().bytes), GetParam().valid);
}

// The valid cases cover plain ASCII, characters of two, three and four bytes, and the largest code
// point; each invalid case breaks a single rule, the one its case name states.
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Test,
                         ::testing::Values(Utf8Case{"ascii", "pH 7.0", true},
                                           Utf8Case{"two_three_and_four_bytes",
                                                    "\xC2\xB1 \xE2\x82\xAC \xF0\x9F\xA7\xAA", true},
                                           Utf8Case{"largest_code_point", "\xF4\x8F\xBF\xBF", true},
                                           Utf8Case{"overlong_slash", "\xC0\xAF", false},
                                           Utf8Case{"overlong_three_bytes", "\xE0\x80\xAF", false},
                                           Utf8Case{"surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"beyond_unicode", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"cut_short", "ab\xE2\x82", false},
                                           Utf8Case{"lone_continuation", "\x80", false},
                                           Utf8Case{"five_byte_lead", "\xF8\x88\x80\x80\x80",
                                                    false}),
                         testing::CaseName());

}  // namespace
}  // namespace kalvory
