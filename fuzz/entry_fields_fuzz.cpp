// SPDX-License-Identifier: GPL-3.0-or-later
// The rules for the texts an entry records (a sensor's name, an operator's,
// a note) on arbitrary bytes. Properties:
// - IsUtf8 takes exactly what a strict decoder takes: no overlong form, no
//   surrogate, nothing beyond U+10FFFF, no byte cut off;
// - a sensor's name that is taken is UTF-8, 1 to 200 bytes, without control
//   characters or blanks at either end, and one that keeps those rules is
//   refused only for a character that prints as another; an operator's name
//   is taken exactly without control characters, a note without those but
//   tabs and line ends; each refusal says what it refuses.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"
#include "fuzz/property.h"
#include "history/entry_fields.h"

namespace {

// A strict UTF-8 decoder, written from the table of well-formed byte
// sequences rather than from code points.
bool WellFormed(std::string_view text) {
  size_t at = 0;
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const auto in = [&](size_t k, unsigned lo, unsigned hi) {
    return k < text.size() && byte(k) >= lo && byte(k) <= hi;
  };
  while (at < text.size()) {
    const unsigned b = byte(at);
    if (b <= 0x7F) {
      at += 1;
    } else if (b >= 0xC2 && b <= 0xDF && in(at + 1, 0x80, 0xBF)) {
      at += 2;
    } else if (b == 0xE0 && in(at + 1, 0xA0, 0xBF) && in(at + 2, 0x80, 0xBF)) {
      at += 3;
    } else if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && in(at + 1, 0x80, 0xBF) &&
               in(at + 2, 0x80, 0xBF)) {
      at += 3;
    } else if (b == 0xED && in(at + 1, 0x80, 0x9F) && in(at + 2, 0x80, 0xBF)) {
      at += 3;
    } else if (b == 0xF0 && in(at + 1, 0x90, 0xBF) && in(at + 2, 0x80, 0xBF) &&
               in(at + 3, 0x80, 0xBF)) {
      at += 4;
    } else if (b >= 0xF1 && b <= 0xF3 && in(at + 1, 0x80, 0xBF) && in(at + 2, 0x80, 0xBF) &&
               in(at + 3, 0x80, 0xBF)) {
      at += 4;
    } else if (b == 0xF4 && in(at + 1, 0x80, 0x8F) && in(at + 2, 0x80, 0xBF) &&
               in(at + 3, 0x80, 0xBF)) {
      at += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool HasControl(std::string_view text, std::string_view allowed) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalvory;
  using fuzz::Require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool utf8 = WellFormed(text);
  Require(IsUtf8(text) == utf8, "IsUtf8 is the strict decoder's judgement");

  const std::optional<std::string> sensor = CheckSensorName(text);
  const bool plain = utf8 && !text.empty() && text.size() <= kMaxSensorBytes &&
                     !HasControl(text, {}) && text.front() != ' ' && text.back() != ' ';
  Require(!sensor ? plain : sensor->starts_with("the sensor's name"),
          "a sensor's name taken keeps the rules; one refused is named");
  // Past the plain rules, only a character that prints as another is refused.
  Require(!sensor || !plain || sensor->find("holds U+") != std::string::npos,
          "a plain name is refused only for a look-alike character");

  const std::optional<std::string> operatorName = CheckOperatorName(text);
  Require(!operatorName == (utf8 && !HasControl(text, {})),
          "an operator's name is taken exactly by the rules");
  const std::optional<std::string> note = CheckFreeText("the note", text);
  Require(!note == (utf8 && !HasControl(text, "\t\n\r")), "a note is taken exactly by the rules");
  Require(!note || note->starts_with("the note"), "a refused note is named");
  return 0;
}
