#include "data/table_format.h"

namespace kalvory {
namespace {

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  const bool hasCrLf = text.find("\r\n") != std::string_view::npos;
  return SplitAt(text, hasCrLf ? "\r\n" : "\n");
}

std::string_view TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string SeparatorsToSpaces(std::string_view line) {
  std::string result(TrimSpaces(line));
  for (char& c : result) {
    if (c == '\t' || c == ',') c = ' ';
  }
  return result;
}

std::string ReduceSpaceRuns(std::string_view line) {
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
