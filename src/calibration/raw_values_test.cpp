// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/raw_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvory {
namespace {

// An item as a test expects it: its text and, when it is a number, the value.
struct Item {
  std::string text;
  std::optional<double> value;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of items.
  bool operator==(const Item&) const = default;
};
// This lets gtest print an item in a failure message: its quoted text, then its value when it has
// one.
void PrintTo(const Item& item, std::ostream* os) {
  *os << '"' << item.text << '"' << (item.value ? " " + std::to_string(*item.value) : "");
}

// The positions are checked here to run 1, 2, 3 in order, and are then dropped from the
// comparison.
std::vector<Item> Items(const std::vector<RawItem>& raw) {
  std::vector<Item> items;
  for (size_t i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(raw[i].position, i + 1);
    items.push_back({raw[i].text, raw[i].value});
  }
  return items;
}

TEST(ReadRawValues, SplitsAtBlanksCommasAndLineEnds) {
  // Repeated separators and a trailing comma make no empty items. "+7" and ".5" are numbers, and
  // "2e-1" is 0.2.
  EXPECT_EQ(Items(ReadRawValues("0.4515 1.25\t2e-1,,-0.3\r\n\r\n+7  \n.5,")),
            (std::vector<Item>{{"0.4515", 0.4515},
                               {"1.25", 1.25},
                               {"2e-1", 0.2},
                               {"-0.3", -0.3},
                               {"+7", 7.0},
                               {".5", 0.5}}));
  EXPECT_TRUE(ReadRawValues("").empty());
  EXPECT_TRUE(ReadRawValues(" ,\r\n\t ").empty());
}

TEST(ReadRawValues, ReportsTextThatIsNoNumberWithItsPosition) {
  // The comma splits "1,5e" into "1" and "5e". "1e400" is beyond the range of a double, so it has
  // no value, and "nan" is not read as a number either.
  const std::vector<RawItem> items = ReadRawValues("0.42 0.5x 1,5e 1e400 nan -");
  EXPECT_EQ(Items(items), (std::vector<Item>{{"0.42", 0.42},
                                             {"0.5x", std::nullopt},
                                             {"1", 1.0},
                                             {"5e", std::nullopt},
                                             {"1e400", std::nullopt},
                                             {"nan", std::nullopt},
                                             {"-", std::nullopt}}));
  // Every item counts toward the position, number or not, so "5e" is fourth.
  EXPECT_EQ(items[3].position, 4u);
}

// Input from a pipe arrives in pieces cut anywhere: every cut must give the
// items of the whole text.
TEST(RawValueReader, GivesTheSameItemsWhereverTheInputIsCut) {
  const std::string text = "0.4515 1.25\t-2e-1,,x7\r\n3.5";
  const std::vector<Item> whole = Items(ReadRawValues(text));
  // Every pair of cut points is tried, including empty pieces at the start, between the cuts and
  // at the end.
  for (size_t first = 0; first <= text.size(); ++first) {
    for (size_t second = first; second <= text.size(); ++second) {
      RawValueReader reader;
      std::vector<RawItem> items;
      reader.Feed(std::string_view(text).substr(0, first), items);
      reader.Feed(std::string_view(text).substr(first, second - first), items);
      reader.Feed(std::string_view(text).substr(second), items);
      reader.Finish(items);
      EXPECT_EQ(Items(items), whole) << first << " " << second;
    }
  }
}

TEST(RawValueReader, CutsAnEndlessItemInsteadOfHoldingIt) {
  RawValueReader reader;
  std::vector<RawItem> items;
  const std::string digits(600, '1');
  // 600,000 characters with no separator arrive in pieces of 600. The reader holds no more than
  // 1001 of them at once.
  for (int i = 0; i < 1000; ++i) reader.Feed(digits, items);
  reader.Feed(" 0.5", items);
  reader.Finish(items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].value);
  EXPECT_EQ(items[0].text, std::string(kMaxRawItemLength, '1') + "...");
  EXPECT_EQ(items[1].value, 0.5);
  // The cut item still takes position 1.
  EXPECT_EQ(items[1].position, 2u);

  // An overlong item within one piece, and one just within the limit.
  const std::string longest = "0." + std::string(kMaxRawItemLength - 3, '0') + "5";
  // longest has 2 + 997 + 1 = 1000 characters. Adding "3" makes 1001, one over the limit, so the
  // first item comes back as longest plus "...".
  const std::vector<RawItem> one = ReadRawValues(longest + "3 " + longest);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_FALSE(one[0].value);
  EXPECT_EQ(one[0].text, longest + "...");
  // An item of exactly kMaxRawItemLength characters is still read as a number.
  EXPECT_EQ(one[1].text, longest);
  EXPECT_TRUE(one[1].value);
}

}  // namespace
}  // namespace kalvory
