// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvory {

// Raw values as a user gives them to be read as pH: numbers separated by
// blanks, tabs, commas and line ends, in any number and mix. Each item is read
// whole as a decimal number ("." as the separator, an optional sign and
// exponent); "-0.25" is a value, "0.3x" is not a number.
// An item longer than this is no number; its text is cut to this length
// and "..." appended, so that endless input without a separator cannot
// exhaust memory.
inline constexpr size_t kMaxRawItemLength = 1000;

struct RawItem {
  uint64_t position = 0;        // 1-based: the item's place among all items of the input
  std::optional<double> value;  // none when the text is not a number
  std::string text;             // the item as given
};

// Splits input that arrives in pieces (standard input, a pipe) without
// holding more than one unfinished item: an item cut at the end of a piece is
// kept until the next piece or Finish.
class RawValueReader {
 public:
  // Appends to `items` every item that `chunk` completes.
  void Feed(std::string_view chunk, std::vector<RawItem>& items);
  // Appends the last item when the input did not end with a separator.
  void Finish(std::vector<RawItem>& items);

 private:
  void Complete(std::string_view text, std::vector<RawItem>& items);
  void Keep(std::string_view piece);

  std::string partial_;    // an unfinished item, at most kMaxRawItemLength + 1 characters
  bool overlong_ = false;  // the unfinished item lost characters beyond that
  uint64_t count_ = 0;
};

// All the items of a whole text, such as the window's box or one argument.
std::vector<RawItem> ReadRawValues(std::string_view text);

}  // namespace kalvory
