// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/column_names.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace kalvory {
namespace {

struct KnownName {
  std::string_view name;  // lower case
  TemperatureColumn column;
};

constexpr std::array<KnownName, 6> kKnownNames = {{
    {"temperature", TemperatureColumn::Temperature},
    {"temp", TemperatureColumn::Temperature},
    {"t", TemperatureColumn::Temperature},
    {"ph", TemperatureColumn::Ph},
    {"raw", TemperatureColumn::Raw},
    {"signal", TemperatureColumn::Raw},
}};

}  // namespace

std::string_view DropUnit(std::string_view name) {
  name = TrimBlanks(name);
  if (name.ends_with(']') || name.ends_with(')')) {
    const char open = name.back() == ']' ? '[' : '(';
    const size_t at = name.rfind(open);
    if (at != std::string_view::npos && at > 0) name = TrimBlanks(name.substr(0, at));
  }
  const size_t underscore = name.find('_');
  if (underscore != std::string_view::npos && underscore > 0) name = name.substr(0, underscore);
  return TrimBlanks(name);
}

std::optional<TemperatureColumn> MatchColumnName(std::string_view name) {
  const std::string_view bare = DropUnit(name);
  for (const KnownName& known : kKnownNames) {
    if (EqualIgnoringCase(bare, known.name)) return known.column;
  }
  return std::nullopt;
}

bool SameColumnName(std::string_view headerName, std::string_view given) {
  return EqualIgnoringCase(TrimBlanks(headerName), TrimBlanks(given));
}

std::string_view ColumnDescription(TemperatureColumn column) {
  switch (column) {
    case TemperatureColumn::Temperature:
      return "temperature";
    case TemperatureColumn::Ph:
      return "pH";
    case TemperatureColumn::Raw:
      break;
  }
  return "raw value";
}

}  // namespace kalvory
