// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvory::testing {

// The whole file as bytes. Throws std::runtime_error when it cannot be read.
std::string ReadBytes(const std::string& path);

// The lines of a text in which every line ends with CR LF, without their line
// ends; the empty text has none. Throws std::invalid_argument when the text
// does not end with CR LF.
std::vector<std::string> CrLfLines(std::string_view text);

// The lines, each followed by CR LF.
std::string JoinCrLf(const std::vector<std::string>& lines);

}  // namespace kalvory::testing
