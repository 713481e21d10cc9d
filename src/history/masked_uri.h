// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace kalvory {

// A history's location as it may be shown: a PostgreSQL connection URI with
// its password (the one after "user:" and any "password=" parameter) replaced
// by "****", and any other text as it is. Read as libpq reads a URI, also one
// that libpq would refuse (a missing "]", a bad "%" escape), so that no
// message, log or setting ever shows a password.
std::string MaskedUri(std::string_view location);

// The location as a setting may keep it: a PostgreSQL URI without its
// password (the user part's and any "password=" parameter), which libpq then
// takes from ~/.pgpass; any other text as it is.
std::string UriWithoutPassword(std::string_view location);

// The message with every trace of the location's password masked: the whole
// location wherever it is quoted, then the password itself wherever it
// appears (libpq quotes a bad value alone).
std::string WithoutPassword(std::string message, std::string_view location);

}  // namespace kalvory
