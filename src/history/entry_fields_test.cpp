// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/entry_fields.h"

#include <gtest/gtest.h>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One case of the sensor-name suite: the case's name, the name to check, and a fragment the
// refusal must contain.
struct NameCase {
  std::string name;
  std::string sensor;
  std::string reason;  // a part of the refusal; empty when the name is accepted
};

class SensorNameTest : public ::testing::TestWithParam<NameCase> {};

// An empty expected reason means CheckSensorName must return none. Otherwise the refusal only has
// to contain the fragment, so its wording can change around it without breaking the case.
TEST_P(SensorNameTest, AcceptsOrSaysWhy) {
  const NameCase& c = GetParam();
  const std::optional<std::string> reason = CheckSensorName(c.sensor);
  if (c.reason.empty()) {
    // The streamed message is evaluated only when the check fails, which is when a reason exists,
    // so the dereference always finds a value.
    EXPECT_FALSE(reason) << *reason;
  } else {
    // ASSERT ends the case here when no reason came back, so the next line never reads an empty
    // optional.
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find(c.reason), std::string::npos) << *reason;
  }
}

// Accepted names include SQL-like text, non-ASCII text and a name of exactly kMaxSensorBytes
// bytes. The too_long case expects the text "longer than 200", which ties it to kMaxSensorBytes
// being 200.
INSTANTIATE_TEST_SUITE_P(
    Names, SensorNameTest,
    ::testing::Values(
        NameCase{"serial_number", "PSt3-0417", ""},
        NameCase{"quotes_and_sql_are_text", "x'); DROP TABLE calibrations;--", ""},
        NameCase{"non_ascii",
                 "Spot \xC2\xB5-3 \xE2\x84\x96"
                 "7",
                 ""},
        NameCase{"inner_blanks", "tank 4 spot B", ""},
        NameCase{"longest", std::string(kMaxSensorBytes, 'x'), ""}, NameCase{"empty", "", "empty"},
        NameCase{"too_long", std::string(kMaxSensorBytes + 1, 'x'), "longer than 200"},
        NameCase{"trailing_blank", "S1 ", "blank"}, NameCase{"leading_blank", " S1", "blank"},
        NameCase{"tab", "S\t1", "control character"},
        NameCase{"line_end", "S1\n", "control character"},
        NameCase{"latin_1_byte", "Spot \xB5", "not UTF-8"},
        // Names that print as another name: refused, naming the character.
        NameCase{"no_break_space",
                 "S\xC2\xA0"
                 "1",
                 "holds U+00A0, an invisible character or one that prints as a blank"},
        NameCase{"right_to_left_mark", "S1\xE2\x80\x8F", "holds U+200F"},
        NameCase{"zero_width_space", "\xE2\x80\x8BS1", "holds U+200B"},
        NameCase{"right_to_left_override",
                 "S\xE2\x80\xAE"
                 "1",
                 "holds U+202E"},
        NameCase{"byte_order_mark", "\xEF\xBB\xBFS1", "holds U+FEFF"},
        NameCase{"ideographic_space",
                 "S\xE3\x80\x80"
                 "1",
                 "holds U+3000"},
        NameCase{"c1_control", "S\xC2\x85", "holds U+0085"},
        NameCase{"tag_character", "S1\xF3\xA0\x80\x81", "holds U+E0001"},
        // A name that starts as a spreadsheet formula is still a name.
        NameCase{"formula_like", "=S1+@2", ""},
        NameCase{"cjk_and_emoji", "\xE6\xB8\xAC\xF0\x9F\x8C\x8A", ""}),
    testing::CaseName());

// Notes keep tabs and CRLF line ends but refuse a bell, and the refusal begins with the `what`
// clause.
TEST(FreeText, TabsAndLineEndsPassOtherControlCharactersDoNot) {
  EXPECT_FALSE(CheckFreeText("the note", "buffer 7.00\tbatch 12\r\nrinsed twice"));
  const std::optional<std::string> bell = CheckFreeText("the note", "done\a");
  ASSERT_TRUE(bell);
  EXPECT_EQ(bell->find("the note"), 0u) << *bell;
  // A lone 0xFF byte is not UTF-8, so any free text holding it is refused.
  EXPECT_TRUE(CheckFreeText("the reason", "\xFF"));
  // Operator names are stricter than notes: a line end is refused, while a non-ASCII letter
  // passes.
  EXPECT_TRUE(CheckOperatorName("Ann\nLee"));
  EXPECT_FALSE(CheckOperatorName("Zo\xC3\xAB"));
}

}  // namespace
}  // namespace kalvory
