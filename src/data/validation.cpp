#include "data/validation.h"

#include <vector>

#include "base/text.h"
#include "data/table_format.h"

namespace kalvory {
namespace {

// Texts this short are erased on leaving the box.
constexpr size_t kMinTypedCharacters = 3;

}  // namespace

std::string NormaliseTypedTable(std::string_view text) {
  if (CharacterCount(text) < kMinTypedCharacters) return {};
  std::string result;
  for (const std::string_view line : SplitLines(TrimSpaces(text))) {
    if (line.empty()) continue;
    result += line;
    result += "\r\n";
  }
  return result;
}

}  // namespace kalvory
