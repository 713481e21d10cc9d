// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace kalvory {

// `kalvory buffer --list` prints the buffer catalogue (names, compositions,
// sources with their ranges, aliases); `kalvory buffer NAME --temperature T
// [--salinity S] [--equation KEY] [--json]` prints the buffer's pH there with
// its standard uncertainty (k = 1) and its source, as text or as one JSON
// object {"ph", "u", "source", "buffer", "equation", "temperature",
// "salinity"}. A refused command line, an unknown buffer and a value outside
// the buffer's range exit with 2, the reason on `err`.
int RunBuffer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// The text of `kalvory buffer --help`.
std::string BufferUsageText();

}  // namespace kalvory
