// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/box_text.h"

namespace kalvory {

std::string BoxToTableText(std::string_view boxText) {
  std::string out;
  // An eighth extra leaves room for the added CRs when the lines average eight or more bytes.
  out.reserve(boxText.size() + boxText.size() / 8);
  for (char c : boxText) {
    // The CR goes before the LF, so "a\nb" becomes "a\r\nb".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string TableToBoxText(std::string_view tableText) {
  std::string out;
  out.reserve(tableText.size());
  for (size_t i = 0; i < tableText.size(); ++i) {
    // Only a CR directly before an LF is dropped; a CR at the end or before other text is kept.
    if (tableText[i] == '\r' && i + 1 < tableText.size() && tableText[i + 1] == '\n') continue;
    out += tableText[i];
  }
  return out;
}

}  // namespace kalvory
