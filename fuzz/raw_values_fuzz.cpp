// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of raw values (the --read input and the window's Read pH box)
// on arbitrary bytes. Properties:
// - the text fed in two pieces, cut anywhere, gives the same items as the
//   whole text: an item cut at a piece's end is neither lost nor split;
// - positions count 1, 2, 3, ... and no item is empty or holds a separator;
// - an item that reads as a value reads the same through the number reader
//   again, and a kept text never exceeds the cut length plus its ellipsis.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calibration/raw_values.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;

bool SameItems(const std::vector<RawItem>& a, const std::vector<RawItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].position != b[i].position || a[i].text != b[i].text ||
        a[i].value.has_value() != b[i].value.has_value() ||
        (a[i].value && !(*a[i].value == *b[i].value))) {
      return false;
    }
  }
  return true;
}

void Check(std::string_view text, size_t cut) {
  const std::vector<RawItem> whole = ReadRawValues(text);

  RawValueReader reader;
  std::vector<RawItem> pieces;
  reader.Feed(text.substr(0, cut), pieces);
  reader.Feed(text.substr(cut), pieces);
  reader.Finish(pieces);
  Require(SameItems(whole, pieces), "two pieces give the items of the whole text");

  for (size_t i = 0; i < whole.size(); ++i) {
    const RawItem& item = whole[i];
    Require(item.position == i + 1, "positions count from 1 without gaps");
    Require(!item.text.empty(), "no item is empty");
    Require(item.text.find_first_of(" \t\r\n,") == std::string::npos, "no item holds a separator");
    Require(item.text.size() <= kMaxRawItemLength + 3, "a kept text is cut to its limit");
    if (item.value) {
      const std::vector<RawItem> again = ReadRawValues(item.text);
      Require(again.size() == 1 && again[0].value && *again[0].value == *item.value,
              "a value reads the same again");
    }
  }
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the text is cut in two.
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t cut = text.empty() ? 0 : data[0] % (text.size() + 1);
  kalvory::Check(text, cut);
  return 0;
}
