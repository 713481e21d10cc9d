// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace kalvory {

// The program's version, given once by the build (the project's version in
// the top CMakeLists.txt): --version prints it, a calibration file records it.
inline constexpr std::string_view kVersion = KALVORY_VERSION;

}  // namespace kalvory
