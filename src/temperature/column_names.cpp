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

// A name split into what it names and its unit.
struct NameAndUnit {
  std::string_view name;
  std::string_view unit;
};

NameAndUnit SplitUnit(std::string_view text) {
  NameAndUnit split{TrimBlanks(text), {}};
  std::string_view& name = split.name;
  if (name.ends_with(']') || name.ends_with(')')) {
    const char open = name.back() == ']' ? '[' : '(';
    const size_t at = name.rfind(open);
    if (at != std::string_view::npos && at > 0) {
      split.unit = TrimBlanks(name.substr(at + 1, name.size() - at - 2));
      name = TrimBlanks(name.substr(0, at));
    }
  }
  const size_t underscore = name.find('_');
  if (underscore != std::string_view::npos && underscore > 0) {
    if (split.unit.empty()) split.unit = TrimBlanks(name.substr(underscore + 1));
    name = TrimBlanks(name.substr(0, underscore));
  }
  return split;
}

}  // namespace

std::string_view DropUnit(std::string_view name) {
  return SplitUnit(name).name;
}

bool IsOtherTemperatureUnit(std::string_view name) {
  const std::string_view unit = SplitUnit(name).unit;
  for (const std::string_view other : {"K", "kelvin", "F", "\u00B0F", "degF", "fahrenheit"}) {
    if (EqualIgnoringCase(unit, other)) return true;
  }
  return false;
}

std::optional<TemperatureColumn> MatchColumnName(std::string_view name) {
  const std::string_view bare = DropUnit(name);
  for (const KnownName& known : kKnownNames) {
    if (EqualIgnoringCase(bare, known.name)) return known.column;
  }
  return std::nullopt;
}

std::optional<BufferColumn> MatchBufferColumnName(std::string_view name) {
  const std::string_view bare = DropUnit(name);
  if (EqualIgnoringCase(bare, "buffer")) return BufferColumn::Buffer;
  for (const std::string_view salinity : {"salinity", "sal", "s"}) {
    if (EqualIgnoringCase(bare, salinity)) return BufferColumn::Salinity;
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
