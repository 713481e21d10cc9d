#include "data/validation.h"

#include <vector>

#include "base/text.h"
#include "data/table_format.h"

namespace kalvory {
namespace {

// Texts this short are erased on leaving the box.
constexpr size_t kMinTypedCharacters = 3;

// The number of characters of a UTF-8 text: the bytes that start a character.
size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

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
