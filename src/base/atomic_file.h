// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// Replaces a file so that its path always names either the old content or the
// whole new content, never a part, and never touches anything but a regular
// file. The bytes go to a new temporary file in the target's folder (named
// ".NAME.PID-N.tmp", so that it is hidden and tells whose it is); Commit
// flushes it to the disk and renames it over the target. Until then the
// target is not opened at all, so a named pipe cannot block the writer, a
// device is never written, and a failure or an interruption leaves the target
// as it was (an interruption that kills the process may leave the hidden
// temporary file behind, never a half target).
//
// The target is the file a symbolic link points to, links followed, so that
// the link stays a link. A file that is replaced keeps its permission bits; a
// new one gets the usual ones (0666 less the umask). Its owner and any other
// hard links to it are not kept: the new file is a new file. The folder must
// be writable, as for creating a file.
//
// Each step returns nothing on success, or the system's description of the
// error ("No such file or directory", "Is a directory", ...) for the caller to
// show with the path; after an error only the destructor is left to run.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Closes and removes the temporary file unless Commit succeeded.
  ~AtomicFile();

  // Finds the target (links followed), refuses one that exists and is not a
  // regular file ("Is a directory", "Is a named pipe, not a regular file"),
  // and creates the temporary file. Called once.
  std::optional<std::string> Open(const std::string& path);
  // Writes straight to the system, so that an error surfaces here.
  std::optional<std::string> Write(std::string_view bytes);
  // Sets the permission bits, flushes to the disk, closes and renames the
  // temporary file over the target.
  std::optional<std::string> Commit();

 private:
  std::string target_;
  std::string temporary_;
  std::optional<unsigned> targetMode_;  // the permission bits of a target that exists
  int fd_ = -1;
};

// Writes the bytes to `path` with an AtomicFile: Open, Write, Commit.
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kalvory
