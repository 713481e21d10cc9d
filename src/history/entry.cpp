// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/entry.h"

namespace kalvory {

// Gives the names the database stores; KindFromName inverts them, so each name must stay distinct.
std::string_view KindName(CalibrationKind kind) {
  switch (kind) {
    case CalibrationKind::Full:
      return "full";
    case CalibrationKind::Temperature:
      return "temperature";
    case CalibrationKind::Recalibration:
      return "recalibration";
  }
  return "full";
}

// Tries each kind through KindName, so the two never disagree; "Full", or any name not listed,
// gives none.
std::optional<CalibrationKind> KindFromName(std::string_view name) {
  for (const CalibrationKind kind :
       {CalibrationKind::Full, CalibrationKind::Temperature, CalibrationKind::Recalibration}) {
    if (KindName(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace kalvory
