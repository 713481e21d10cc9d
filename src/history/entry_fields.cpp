// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/entry_fields.h"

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

}  // namespace

bool IsUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;  // the least code point of this length: smaller is an overlong form
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
      least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
      least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - at < length) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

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
