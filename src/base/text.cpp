// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text.h"

#include <algorithm>
#include <cctype>

namespace kalvory {

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // Each search resumes after the separator just found: in "a,,b" the second comma is found at 2,
  // right at start, and gives an empty piece.
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  // The piece after the last separator is always added, which is why "" gives one empty piece and
  // "," gives two.
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string Quoted(std::string_view text, char mark) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string quoted(1, mark);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL are escaped; bytes from 0x80 up pass through unchanged, so
    // UTF-8 text stays readable.
    if (byte < 0x20 || byte == 0x7F) {
      quoted += "\\x";
      // High nibble first, then low: a line feed, byte 0x0A, is written as \x0A.
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xF];
    } else {
      quoted += c;
    }
  }
  return quoted + mark;
}

std::string Excerpt(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t end = maxBytes;
  // A byte 10xxxxxx continues a character: cut before the byte that starts it.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "...";
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // std::equal with both ranges returns false when the lengths differ; the unsigned char casts
    // keep bytes from 0x80 up out of the negative values tolower does not accept.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  // Adds one for each byte that is not of the form 10xxxxxx: E2 82 AC followed by '1' has two such
  // bytes, so the count is 2.
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace kalvory
