// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// A file as the system knows it, whatever the spelling of its path: its
// device and inode. Two paths with one identity are one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file at `path`, links followed; none when it cannot be
// examined, for example because it does not exist yet.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// True when writing both paths would write one file: they name one existing
// file (SameFile), or, when they do not exist yet, the same path once made
// absolute and normal ("out/a.json", "./out/../out/a.json").
bool SameOutput(const std::string& first, const std::string& second);

// True when both paths name one existing file, links followed: the same
// device and the same inode, whatever the spelling of the paths ("a.txt",
// "./a.txt", a symbolic or a hard link to it). False when either cannot be
// examined. Used to refuse writing a report over the table it is made from.
bool SameFile(const std::string& first, const std::string& second);

}  // namespace kalvory
