// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/temperature_pairs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// A pair as a test expects it: the line, and the values or the error.
std::string Describe(const std::vector<TemperaturePair>& pairs) {
  // One line per pair: "line: " and then either rawText = raw at temperature, printed with
  // std::to_string's six decimals (1.5 prints 1.500000), or the error in place of the values; no
  // pairs give empty text.
  std::string text;
  for (const TemperaturePair& pair : pairs) {
    text += std::to_string(pair.line) + ": ";
    if (pair.error.empty()) {
      text += pair.rawText + " = " + std::to_string(pair.raw) + " at " +
              std::to_string(pair.temperature) + "\n";
    } else {
      text += pair.error + "\n";
    }
  }
  return text;
}

// The name labels the instantiated test through CaseName; expected is Describe's rendering of the
// pairs read from input.
struct PairsCase {
  std::string name;
  std::string input;
  std::string expected;
};

class ReadTemperaturePairsTest : public ::testing::TestWithParam<PairsCase> {};

TEST_P(ReadTemperaturePairsTest, ReadsEachLine) {
  EXPECT_EQ(Describe(ReadTemperaturePairs(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTemperaturePairsTest,
    ::testing::Values(PairsCase{"blank_comma_and_tab", "1.5 20\n2.25,-3.5\n0.75\t37\n",
                                "1: 1.5 = 1.500000 at 20.000000\n2: 2.25 = 2.250000 at -3.500000\n"
                                "3: 0.75 = 0.750000 at 37.000000\n"},
                      PairsCase{"runs_of_separators_and_blank_lines_crlf_and_cr",
                                "  1.5 ,  20  \r\n\r\n\t\r2e-1\t\t4\r",
                                "1: 1.5 = 1.500000 at 20.000000\n4: 2e-1 = 0.200000 at 4.000000\n"},
                      PairsCase{"last_line_without_an_end", "1.5 20\n0.5 30",
                                "1: 1.5 = 1.500000 at 20.000000\n"
                                "2: 0.5 = 0.500000 at 30.000000\n"},
                      PairsCase{"a_raw_value_alone", "1.5\n",
                                "1: expected a raw value and a temperature, found 1 "
                                "value\n"},
                      PairsCase{"three_values", "1.5 20 7\n",
                                "1: expected a raw value and a temperature, found 3 values\n"},
                      PairsCase{"raw_not_a_number", "0.5x 20\n", "1: '0.5x' is not a number\n"},
                      PairsCase{"temperature_not_a_number", "0.5 nan\n",
                                "1: 'nan' is not a number\n"},
                      PairsCase{"decimal_comma_is_two_fields_too_many", "0,5 20,5\n",
                                "1: expected a raw value and a temperature, found 4 values\n"},
                      PairsCase{"empty_input", "", ""}),
    CaseName());

// Standard input arrives in pieces cut anywhere, a CR LF cut between its two
// characters too: every cut gives the pairs of the whole text.
TEST(TemperaturePairReader, GivesTheSameItemsWhereverTheInputIsCut) {
  // Holds a CR LF, a lone CR followed by an empty CR line, a line refused as no number, an empty
  // LF line and a last line without an end, six lines in all.
  const std::string text = "1.5 20\r\n-0.25,4\r\rx 3\n\n2.5\t37.5";
  const std::string whole = Describe(ReadTemperaturePairs(text));
  for (size_t first = 0; first <= text.size(); ++first) {
    for (size_t second = first; second <= text.size(); ++second) {
      TemperaturePairReader reader;
      std::vector<TemperaturePair> pairs;
      reader.Feed(std::string_view(text).substr(0, first), pairs);
      reader.Feed(std::string_view(text).substr(first, second - first), pairs);
      reader.Feed(std::string_view(text).substr(second), pairs);
      // Without Finish the unended last line "2.5\t37.5" would give no pair.
      reader.Finish(pairs);
      // The cut positions are printed on failure.
      EXPECT_EQ(Describe(pairs), whole) << first << " " << second;
    }
  }
}

// A line without an end is refused once it passes the limit, fed whole or
// in pieces, and the lines after it are read as usual.
TEST(TemperaturePairReader, RefusesAnEndlessLineInsteadOfHoldingIt) {
  const std::string longLine(3 * kMaxPairLineLength, '1');
  const std::string expected = "1: the line is longer than " + std::to_string(kMaxPairLineLength) +
                               " characters\n2: 0.5 = 0.500000 at 20.000000\n";
  EXPECT_EQ(Describe(ReadTemperaturePairs(longLine + "\n0.5 20\n")), expected);
  TemperaturePairReader reader;
  std::vector<TemperaturePair> pairs;
  // Fed one character at a time, the limit is crossed across pieces rather than inside one.
  for (char c : longLine) reader.Feed(std::string_view(&c, 1), pairs);
  // The long line's end comes in the same piece as the next line, which itself ends only at
  // Finish.
  reader.Feed("\n0.5 20", pairs);
  reader.Finish(pairs);
  EXPECT_EQ(Describe(pairs), expected);
}

}  // namespace
}  // namespace kalvory
