// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/csv_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Every call as one line of text: "3: a|b|c", "4 bad: reason", "5 broken: reason".
class Recording : public CsvLineSink {
 public:
  bool Line(std::uint64_t number, std::string_view,
            std::span<const std::string_view> fields) override {
    std::string line = std::to_string(number) + ": ";
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) line += '|';
      line += fields[k];
    }
    calls.push_back(line);
    return true;
  }
  bool BadLine(std::uint64_t number, std::string reason) override {
    calls.push_back(std::to_string(number) + " bad: " + reason);
    return true;
  }
  void Broken(std::uint64_t number, std::string reason) override {
    calls.push_back(std::to_string(number) + " broken: " + reason);
  }
  std::vector<std::string> calls;
};

std::vector<std::string> SplitInPieces(std::string_view text, size_t piece, char delimiter = ',') {
  CsvLineSplitter splitter(delimiter);
  Recording recording;
  for (size_t at = 0; at < text.size(); at += piece) {
    splitter.Feed(text.substr(at, piece), recording);
  }
  splitter.Finish(recording);
  return recording.calls;
}

struct SplitCase {
  std::string name;
  std::string text;
  char delimiter;
  std::vector<std::string> calls;
};

class CsvLineSplitterTest : public ::testing::TestWithParam<SplitCase> {};

// The same calls whether the text comes whole or in pieces of 1, 2, 3 or 7
// bytes, which cut marks, quotes and CR LF pairs everywhere.
TEST_P(CsvLineSplitterTest, SplitsTheSameInAnyPieces) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplitInPieces(c.text, c.text.size() + 1, c.delimiter), c.calls);
  for (const size_t piece : {1, 2, 3, 7}) {
    EXPECT_EQ(SplitInPieces(c.text, piece, c.delimiter), c.calls) << "pieces of " << piece;
  }
}

const std::string kMark = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvLineSplitterTest,
    ::testing::Values(
        SplitCase{"line_feeds", "a,b,c\n1,2,3\n", ',', {"1: a|b|c", "2: 1|2|3"}},
        SplitCase{"cr_lf_and_no_last_line_end", "a,b\r\n1,2", ',', {"1: a|b", "2: 1|2"}},
        SplitCase{"byte_order_mark_dropped", kMark + "a,b\n", ',', {"1: a|b"}},
        SplitCase{"mark_bytes_later_are_text", "x" + kMark + "\n", ',', {"1: x" + kMark}},
        SplitCase{"short_text_like_a_mark_start", "\xEF", ',', {"1: \xEF"}},
        SplitCase{"empty_and_trailing_fields", "\n,\na,b,\n", ',', {"1: ", "2: |", "3: a|b|"}},
        SplitCase{"quotes_hold_delimiters_and_doubled_quotes",
                  "\"Date Time, GMT-05:00\",\"say \"\"hi\"\"\", \"x\" ,\"\"\n",
                  ',',
                  {"1: Date Time, GMT-05:00|say \"hi\"|x|"}},
        SplitCase{"quote_inside_an_unquoted_field_is_text", "ab\"c,d\n", ',', {"1: ab\"c|d"}},
        SplitCase{"semicolons_with_decimal_commas",
                  "t;raw\n2026;0,51\n",
                  ';',
                  {"1: t|raw", "2: 2026|0,51"}},
        SplitCase{"tab_delimiter_keeps_tabs_as_fields", "a\t\tb\n", '\t', {"1: a||b"}},
        SplitCase{"nul_byte_is_a_bad_line",
                  std::string("a,b\n1,\0,2\n3,4\n", 14),
                  ',',
                  {"1: a|b", "2 bad: a NUL byte (is the file binary, or UTF-16 text?)", "3: 3|4"}},
        SplitCase{"text_after_closing_quote",
                  "\"a\"b,c\nd\n",
                  ',',
                  {"1 bad: text after the closing quote of field 1", "2: d"}},
        SplitCase{"quoted_line_break_breaks_the_file",
                  "a,b\n\"x\ny\",1\n2,3\n",
                  ',',
                  {"1: a|b",
                   "2 broken: a quoted field goes on past the end of the line; fields with line "
                   "breaks are not read"}},
        SplitCase{"utf16_text_is_refused",
                  "\xFF\xFE"
                  "a\0,\0",
                  ',',
                  {"1 broken: the log is UTF-16 text (it starts with a UTF-16 byte order mark); "
                   "save it as UTF-8 or plain text"}}),
    CaseName{});

// A line beyond the limit is reported and passed over without being held,
// also when it is the last; the lines around it are read.
TEST(CsvLineSplitter, PassesOverALineBeyondTheLimit) {
  const std::string huge(kMaxLogLineBytes + 10, 'x');
  const std::string reason = "bad: longer than " + std::to_string(kMaxLogLineBytes) + " bytes";
  for (const size_t piece : {size_t{4096}, size_t{3 * kMaxLogLineBytes}}) {
    EXPECT_EQ(SplitInPieces("a\n" + huge + "\nb\n" + huge, piece),
              (std::vector<std::string>{"1: a", "2 " + reason, "3: b", "4 " + reason}))
        << "pieces of " << piece;
  }
  // Exactly at the limit, line end included, a line is still read.
  const std::string longest(kMaxLogLineBytes - 1, 'y');
  EXPECT_EQ(SplitInPieces(longest + "\nz", 1000).back(), "2: z");
  EXPECT_EQ(SplitInPieces(longest + "\nz", 1000).front().size(), 3 + longest.size());
}

// More than the limit without a line end and with NUL bytes in it is a
// binary file: the splitter stops there, whether the line end comes in the
// same piece or never, and nothing after it is reported.
TEST(CsvLineSplitter, StopsAtAnOverlongLineOfBinaryData) {
  const std::string binary(kMaxLogLineBytes + 10, '\0');
  const std::string broken = "2 broken: longer than " + std::to_string(kMaxLogLineBytes) +
                             " bytes and holds NUL bytes: the file is binary, not a log";
  for (const std::string& tail : {std::string("\nb\n"), std::string()}) {
    for (const size_t piece : {size_t{4096}, size_t{3 * kMaxLogLineBytes}}) {
      EXPECT_EQ(SplitInPieces("a\n" + binary + tail, piece),
                (std::vector<std::string>{"1: a", broken}))
          << "pieces of " << piece << (tail.empty() ? ", no line end" : "");
    }
  }
}

// A sink that says stop is called no more.
TEST(CsvLineSplitter, StopsWhenTheSinkSaysSo) {
  class StopAtTwo : public Recording {
   public:
    bool Line(std::uint64_t number, std::string_view text,
              std::span<const std::string_view> fields) override {
      Recording::Line(number, text, fields);
      return number < 2;
    }
  } sink;
  CsvLineSplitter splitter(',');
  splitter.Feed("a\nb\nc\n", sink);
  splitter.Feed("d\n", sink);
  splitter.Finish(sink);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"1: a", "2: b"}));
}

}  // namespace
}  // namespace kalvory
