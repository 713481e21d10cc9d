// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kalvory {

// Which columns hold what, as the user names them: a header's text or a
// 1-based number; none to find the column by its name.
struct ColumnChoices {
  std::optional<std::string> time;
  std::optional<std::string> raw;
  std::optional<std::string> temperature;
};

// The columns found, 0-based. The temperature is optional.
struct LogColumns {
  size_t time = 0;
  size_t raw = 0;
  std::optional<size_t> temperature;
};

struct ColumnsFound {
  std::optional<LogColumns> columns;
  std::string error;  // a sentence for the user when `columns` is none
};

// Chooses the columns from the header's names. A choice is a column's name
// (its whole text, blanks around it ignored; letter case too when that is
// unambiguous) or else its number. A column not chosen is the one whose name
// contains "time" or "date", "raw" or "signal", "temp" (letter case ignored),
// among the columns not chosen for another role; none found is an error for
// the time and the raw value, and no temperature. More than one candidate,
// or one column for two roles, is refused. Errors list the header's columns.
ColumnsFound FindColumns(const ColumnChoices& choices, std::span<const std::string_view> header);

// Without a header: every column chosen by number, within `fieldCount`.
ColumnsFound NumberedColumns(const ColumnChoices& choices, size_t fieldCount);

}  // namespace kalvory
