// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/file_filter.h"

#include <vector>

#include "base/text.h"

namespace kalvory {
// Fields are taken two at a time, with the description at i and its patterns at i + 1. For
// "Text|*.txt|" the fields are "Text", "*.txt" and "", and the empty third field with nothing
// after it ends the loop.
std::string ToQtFileFilter(std::string_view filter) {
  const std::vector<std::string_view> fields = SplitAt(filter, "|");
  std::string out;
  for (size_t i = 0; i < fields.size(); i += 2) {
    if (fields[i].empty() && i + 1 >= fields.size()) break;  // a trailing "|"
    std::string patterns;
    if (i + 1 < fields.size()) {
      for (std::string_view pattern : SplitAt(fields[i + 1], ";")) {
        if (pattern.empty()) continue;
        if (!patterns.empty()) patterns += ' ';
        patterns += pattern;
      }
    }
    // A missing or all-empty pattern field becomes "*", so "Anything" gives "Anything (*)".
    if (patterns.empty()) patterns = "*";
    if (!out.empty()) out += ";;";
    out += fields[i];
    out += " (";
    out += patterns;
    out += ')';
  }
  return out;
}

}  // namespace kalvory
