// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/json_text.h"

#include <cmath>

#include "base/numbers.h"

namespace kalvory {
namespace {

// Writes `value` into `text` depth first, objects in the order their members were inserted, since
// ordered_json keeps that order.
void Append(const nlohmann::ordered_json& value, std::string& text) {
  switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
      text += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) text += ',';
        first = false;
        // Dumping the key as a one-string JSON value adds its quotes and escapes its characters.
        text += nlohmann::ordered_json(key).dump();
        text += ':';
        Append(member, text);
      }
      text += '}';
      return;
    }
    case nlohmann::ordered_json::value_t::array: {
      text += '[';
      for (size_t k = 0; k < value.size(); ++k) {
        if (k > 0) text += ',';
        Append(value[k], text);
      }
      text += ']';
      return;
    }
    case nlohmann::ordered_json::value_t::number_float: {
      const double number = value.get<double>();
      // NaN and both infinities have no JSON form.
      if (!std::isfinite(number)) {
        text += "null";
        return;
      }
      text += SignificantText(number, 17);
      return;
    }
    default:
      // Strings, integers, booleans and null use the library's compact dump (no indent, non-ASCII
      // kept as is); invalid UTF-8 in a string is replaced with U+FFFD instead of throwing.
      text += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      return;
  }
}

}  // namespace

std::string CompactJson(const nlohmann::ordered_json& value) {
  std::string text;
  Append(value, text);
  return text;
}

}  // namespace kalvory
