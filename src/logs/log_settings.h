// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "logs/time_stamp.h"

namespace kalvory {

// A logger file's dialect and what to take from it: everything a conversion
// is told besides the calibration.
struct LogSettings {
  // The field delimiter; none: ";" with decimal commas, else ",".
  std::optional<char> delimiter;
  // Numbers are written with a decimal comma ("7,25"), never a point.
  bool decimalComma = false;
  // Lines before the header (or the first row) that are not read at all: the
  // instrument's own lines.
  std::uint64_t skipLines = 0;
  // The first line after those is the header with the columns' names.
  bool header = true;
  // The columns by header text or by 1-based number; none: found by name.
  std::optional<std::string> timeColumn;
  std::optional<std::string> rawColumn;
  std::optional<std::string> temperatureColumn;
  // The stamps' pattern (see StampFormat); empty: ISO 8601.
  std::string timeFormat;
  // Where stamps without an offset were written.
  StampPlacement placement;
  // The window of time kept, each end as ISO 8601 or in the log's own
  // pattern, placed like the log's stamps. A date alone for `to` keeps that
  // whole day.
  std::optional<std::string> from;
  std::optional<std::string> to;
  // A row that cannot be read stops the conversion, or is skipped and
  // counted.
  enum class BadRows { Stop, Skip };
  BadRows onBadRow = BadRows::Stop;
};

// The delimiter the settings mean.
inline char DelimiterOf(const LogSettings& settings) {
  return settings.delimiter.value_or(settings.decimalComma ? ';' : ',');
}

}  // namespace kalvory
