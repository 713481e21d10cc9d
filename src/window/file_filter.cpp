#include "window/file_filter.h"

#include <vector>

namespace kalvory {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

std::string ToQtFileFilter(std::string_view filter) {
  const std::vector<std::string_view> fields = Split(filter, '|');
  std::string out;
  for (size_t i = 0; i < fields.size(); i += 2) {
    if (fields[i].empty() && i + 1 >= fields.size()) break;  // a trailing "|"
    std::string patterns;
    if (i + 1 < fields.size()) {
      for (std::string_view pattern : Split(fields[i + 1], ';')) {
        if (pattern.empty()) continue;
        if (!patterns.empty()) patterns += ' ';
        patterns += pattern;
      }
    }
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
