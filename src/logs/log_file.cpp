// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "base/text.h"

namespace kalvory {

std::variant<OpenedLog, std::string> OpenLogFile(const std::string& path, LogOpening opening) {
  // NotWaiting adds O_NONBLOCK, so opening a named pipe without a writer returns at once;
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int flags = O_RDONLY | O_CLOEXEC | (opening == LogOpening::NotWaiting ? O_NONBLOCK : 0);
  FileDescriptor fd(::open(path.c_str(), flags));
  // errno is read right after the failing call, before another call can change it.
  if (fd.get() < 0) return SystemMessage(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return SystemMessage(errno);
  // A folder opens read-only without an error, so fstat is what catches it.
  if (S_ISDIR(status.st_mode)) return std::string("it is a folder, not a file");
  OpenedLog log{.fd = std::move(fd), .regular = S_ISREG(status.st_mode), .size = std::nullopt};
  // Only a regular file's st_size is its length; a pipe or a device keeps no size.
  if (log.regular) log.size = static_cast<std::uint64_t>(status.st_size);
  return log;
}

std::variant<StampPlacement, std::string> ParsePlacement(std::string_view typed) {
  const std::string text(TrimBlanks(typed));
  // A blank text means no placement at all.
  if (text.empty()) return StampPlacement{};
  // An offset is tried first, and only text that is not one is looked up as a zone name.
  if (auto offset = ParseUtcOffset(text)) return StampPlacement{.utcOffset = offset};
  try {
    // locate_zone throws for a name the time zone database does not have; that becomes the message
    // below.
    return StampPlacement{.zone = date::locate_zone(text)};
  } catch (const std::exception&) {
    return "'" + text +
           "' is neither a UTC offset such as -05:00 nor a time zone such as Europe/Berlin.";
  }
}

}  // namespace kalvory
