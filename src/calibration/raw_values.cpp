// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/raw_values.h"

#include <algorithm>

#include "base/numbers.h"

namespace kalvory {
namespace {

// Line ends are separators as well, so a text of many lines splits in one pass.
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void RawValueReader::Complete(std::string_view text, std::vector<RawItem>& items) {
  // overlong_ marks an item that Keep already cut. The length of partial_ alone would not show
  // that characters were dropped.
  if (text.size() > kMaxRawItemLength || overlong_) {
    // A cut item never gets a value, even when its first kMaxRawItemLength characters are all
    // digits.
    items.push_back(
        {++count_, std::nullopt, std::string(text.substr(0, kMaxRawItemLength)) + "..."});
  } else {
    items.push_back({++count_, ParseDecimal(text), std::string(text)});
  }
  // The next item starts uncut.
  overlong_ = false;
}

void RawValueReader::Keep(std::string_view piece) {
  // room keeps partial_ at no more than kMaxRawItemLength + 1 characters. One character past the
  // limit is enough for Complete to see the item as overlong. With 600 characters held, room is
  // 1001 - 600 = 401.
  const size_t room = kMaxRawItemLength + 1 - std::min(partial_.size(), kMaxRawItemLength + 1);
  if (piece.size() > room) overlong_ = true;
  partial_.append(piece.substr(0, room));
}

void RawValueReader::Feed(std::string_view chunk, std::vector<RawItem>& items) {
  size_t at = 0;
  while (at < chunk.size()) {
    if (IsSeparator(chunk[at])) {
      if (!partial_.empty()) {
        Complete(partial_, items);
        partial_.clear();
      }
      ++at;
      continue;
    }
    size_t end = at;
    while (end < chunk.size() && !IsSeparator(chunk[end])) ++end;
    const std::string_view piece = chunk.substr(at, end - at);
    // A piece that starts and ends inside this chunk is completed at once, without a copy into
    // partial_. A piece that continues a held item, or that reaches the chunk's end, is kept
    // instead.
    if (end < chunk.size() && partial_.empty()) {
      Complete(piece, items);
    } else {
      Keep(piece);  // the item may go on in the next chunk
    }
    at = end;
  }
}

void RawValueReader::Finish(std::vector<RawItem>& items) {
  // A separator at the very end has already emptied partial_, so no empty item is added.
  if (!partial_.empty()) Complete(partial_, items);
  partial_.clear();
}

std::vector<RawItem> ReadRawValues(std::string_view text) {
  RawValueReader reader;
  std::vector<RawItem> items;
  reader.Feed(text, items);
  reader.Finish(items);
  return items;
}

}  // namespace kalvory
