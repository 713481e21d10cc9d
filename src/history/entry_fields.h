// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// The rules for the texts an entry records. Each check returns why the text
// cannot be used, as a clause that names it, or none when it can.

// The longest sensor name, in bytes: far beyond a serial number or a lab's
// own label, short enough to show in a list.
inline constexpr std::size_t kMaxSensorBytes = 200;

// A sensor is named by UTF-8 text of 1 to kMaxSensorBytes bytes without
// control characters and without blanks at either end, so that "S1" and
// "S1 " cannot be two sensors by mistake, and without characters that print
// as nothing or as a blank or turn the text around (a no-break space, a
// zero-width space, a right-to-left mark), so that two names that print
// alike are one name. Quotes, semicolons, "=" and anything else are kept as
// they are.
std::optional<std::string> CheckSensorName(std::string_view sensor);

// An operator's name: UTF-8 without control characters.
std::optional<std::string> CheckOperatorName(std::string_view name);

// A note or a reason (`what` names it: "the note"): UTF-8 whose only control
// characters are tabs and line ends.
std::optional<std::string> CheckFreeText(std::string_view what, std::string_view text);

}  // namespace kalvory
