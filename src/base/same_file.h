// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace kalvory {

// True when both paths name one existing file, links followed: the same
// device and the same inode, whatever the spelling of the paths ("a.txt",
// "./a.txt", a symbolic or a hard link to it). False when either cannot be
// examined, for example because it does not exist yet. Used to refuse
// writing a report over the table it is made from.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace kalvory
