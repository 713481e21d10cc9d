// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/table_format.h"

#include "base/text.h"

namespace kalvory {

std::vector<std::string_view> SplitLines(std::string_view text) {
  // The choice is made once for the whole text: a single CR LF anywhere makes CR LF the only
  // separator, so "7\n0.5\r\n8" gives "7\n0.5" and "8".
  const bool hasCrLf = text.find("\r\n") != std::string_view::npos;
  return SplitAt(text, hasCrLf ? "\r\n" : "\n");
}

std::string SeparatorsToSpaces(std::string_view line) {
  std::string result(TrimSpaces(line));
  for (char& c : result) {
    if (c == '\t' || c == ',') c = ' ';
  }
  return result;
}

std::string ReduceSpaceRuns(std::string_view line) {
  // The string is compacted in place, with kept as the write index. A blank is skipped only when
  // the last character written is a blank, so "7   0" becomes "7 0" and a single leading blank
  // stays.
  std::string result(line);
  size_t kept = 0;
  for (size_t at = 0; at < result.size(); ++at) {
    if (result[at] == ' ' && kept > 0 && result[kept - 1] == ' ') continue;
    result[kept++] = result[at];
  }
  result.resize(kept);
  return result;
}

std::string NormaliseLine(std::string_view line) {
  return ReduceSpaceRuns(SeparatorsToSpaces(line));
}

std::vector<std::string_view> SplitFields(std::string_view normalisedLine) {
  if (normalisedLine.empty()) return {};
  return SplitAt(normalisedLine, " ");
}

}  // namespace kalvory
