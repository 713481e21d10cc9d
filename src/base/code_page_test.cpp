// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/code_page.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// Each case pairs Windows-1252 bytes with the UTF-8 they must decode to; the test checks both
// directions, so every case also requires that encoding the UTF-8 gives exactly the same bytes
// back.
struct CodePageCase {
  const char* name;
  std::string bytes;  // Windows-1252
  std::string utf8;
};

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

// Decoding and encoding are checked separately, not only as a round trip, so matching mistakes in
// both directions cannot cancel out.
TEST_P(CodePageTest, DecodesAndEncodesBothWays) {
  const CodePageCase& c = GetParam();
  EXPECT_EQ(Cp1252ToUtf8(c.bytes), c.utf8);
  EXPECT_EQ(Utf8ToCp1252(c.utf8), c.bytes);
}

// The nul_byte case builds its strings with an explicit length of 3, because a string built from
// the literal alone would stop at the NUL and hold only "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageTest,
    ::testing::Values(CodePageCase{"ascii_with_line_ends", "7.00\t0.512\r\n", "7.00\t0.512\r\n"},
                      CodePageCase{"empty", "", ""},
                      CodePageCase{"latin1_range", "\xB5\xB0\xE9\xFF", "\u00B5\u00B0\u00E9\u00FF"},
                      CodePageCase{"euro_sign", "\x80", "\u20AC"},
                      CodePageCase{"curly_quotes_and_dash", "\x93pH\x94 \x96",
                                   "\u201CpH\u201D \u2013"},
                      CodePageCase{"last_high_letter", "\x9F", "\u0178"},
                      CodePageCase{"undefined_bytes_kept", std::string("\x81\x8D\x8F\x90\x9D"),
                                   "\u0081\u008D\u008F\u0090\u009D"},
                      CodePageCase{"nul_byte", std::string("a\0b", 3), std::string("a\0b", 3)}),
    testing::CaseName());

// All 256 byte values in one string, 0x00 and the five undefined bytes included: a byte whose
// character had no way back to a Windows-1252 byte would show up here as '?'.
TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

// One way only: UTF-8 that has no Windows-1252 form, or is malformed, with the bytes expected
// after encoding.
struct UnmappableCase {
  const char* name;
  std::string utf8;
  std::string bytes;
};

class UnmappableTest : public ::testing::TestWithParam<UnmappableCase> {};

TEST_P(UnmappableTest, BecomesQuestionMarks) {
  const UnmappableCase& c = GetParam();
  EXPECT_EQ(Utf8ToCp1252(c.utf8), c.bytes);
}

// A malformed sequence gives one '?' per byte, since encoding steps a single byte after a failed
// decode: the truncated sequence gives two, the overlong form two, the encoded surrogate three; a
// well-formed character outside the Basic Multilingual Plane gives a single '?'.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnmappableTest,
    ::testing::Values(UnmappableCase{"greek_letter", "\u03B1=1", "?=1"},
                      UnmappableCase{"check_mark", "ok \u2713", "ok ?"},
                      UnmappableCase{"outside_basic_plane", "\U0001F600.", "?."},
                      UnmappableCase{"lone_continuation_byte", "a\x80z", "a?z"},
                      UnmappableCase{"truncated_sequence_at_end", "7\xE2\x82", "7??"},
                      UnmappableCase{"overlong_slash", "\xC0\xAF", "??"},
                      UnmappableCase{"encoded_surrogate", "\xED\xA0\x80", "???"}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
