// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/entry_fields.h"

#include <cstdio>
#include <vector>

#include "base/utf8.h"

namespace kalvory {
namespace {

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

bool HasControl(std::string_view text, std::string_view allowed) {
  for (const char c : text) {
    if (IsControl(static_cast<unsigned char>(c)) && allowed.find(c) == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// The code points of well-formed UTF-8.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1   ? lead
                    : length == 2 ? lead & 0x1F
                    : length == 3 ? lead & 0x0F
                                  : lead & 0x07;
    for (size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    points.push_back(code);
    at += length;
  }
  return points;
}

// A character that prints as nothing, or as a plain blank, or that turns the
// text around it: a name holding one looks like another name ("S1" with a
// no-break space, or a right-to-left mark, is not "S1"). C1 control
// characters, the blanks other than the space, the soft hyphen, the
// zero-width and joining characters, the direction marks, embeddings and
// isolates, the line and paragraph separators and the byte-order mark.
bool IsLookAlike(char32_t c) {
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x061C || c == 0x115F ||
         c == 0x1160 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
         c == 0x3164 || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFFB) ||
         (c >= 0xE0000 && c <= 0xE007F);
}

}  // namespace

std::optional<std::string> CheckSensorName(std::string_view sensor) {
  if (sensor.empty()) return "the sensor's name is empty";
  if (sensor.size() > kMaxSensorBytes) {
    return "the sensor's name is longer than " + std::to_string(kMaxSensorBytes) + " bytes";
  }
  if (!IsUtf8(sensor)) return "the sensor's name is not UTF-8 text";
  if (HasControl(sensor, {})) return "the sensor's name holds a control character";
  if (sensor.front() == ' ' || sensor.back() == ' ') {
    return "the sensor's name begins or ends with a blank";
  }
  for (const char32_t c : CodePoints(sensor)) {
    if (IsLookAlike(c)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
      return "the sensor's name holds " + std::string(code) +
             ", an invisible character or one that prints as a blank, so that it would look "
             "like another name";
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckOperatorName(std::string_view name) {
  if (!IsUtf8(name)) return "the operator's name is not UTF-8 text";
  if (HasControl(name, {})) return "the operator's name holds a control character";
  return std::nullopt;
}

std::optional<std::string> CheckFreeText(std::string_view what, std::string_view text) {
  if (!IsUtf8(text)) return std::string(what) + " is not UTF-8 text";
  if (HasControl(text, "\t\n\r")) {
    return std::string(what) + " holds a control character other than a tab or a line end";
  }
  return std::nullopt;
}

}  // namespace kalvory
