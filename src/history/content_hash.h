// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// The SHA-256 digest of the bytes in lowercase hexadecimal, as sha256sum
// prints it: the history's fingerprint of a calibration file.
std::string ContentHash(std::string_view bytes);

}  // namespace kalvory
