#include "window/box_text.h"

namespace kalvory {

std::string BoxToTableText(std::string_view boxText) {
  std::string out;
  out.reserve(boxText.size() + boxText.size() / 8);
  for (char c : boxText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string TableToBoxText(std::string_view tableText) {
  std::string out;
  out.reserve(tableText.size());
  for (size_t i = 0; i < tableText.size(); ++i) {
    if (tableText[i] == '\r' && i + 1 < tableText.size() && tableText[i + 1] == '\n') continue;
    out += tableText[i];
  }
  return out;
}

size_t CharacterCount(std::string_view utf8) {
  size_t count = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace kalvory
