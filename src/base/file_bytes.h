// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// The bytes of a whole file, or the reason they cannot be read. Exactly one
// of the two is set.
struct FileBytes {
  std::optional<std::string> bytes;
  std::string reason;     // "No such file or directory", "it is a folder, not a file", ...
  bool tooLarge = false;  // refused for its size, which a caller may explain in its own terms
};

// Reads a whole regular file of at most maxBytes bytes. Refused with a reason
// (a clause to follow the file's name): a path that cannot be opened, a
// folder or any other thing that is not a regular file (opened without
// blocking, so that a named pipe cannot hang the program), a file larger than
// maxBytes (also when it grows past that while it is read), and a failing
// read.
FileBytes ReadFileBytes(const std::string& path, std::int64_t maxBytes);

}  // namespace kalvory
