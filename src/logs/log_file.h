// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/file_descriptor.h"
#include "logs/time_stamp.h"

namespace kalvory {

// What every front end reads a log with: the file opened, and the place of
// its time stamps as the user types it.

// How a log is opened. Waiting, as a program reads a file: opening a named
// pipe waits for its writer, and each read for the next bytes. NotWaiting,
// for a caller that must stay able to stop at any moment: the open returns at
// once, and the caller polls a pipe or a device before it reads.
enum class LogOpening { Waiting, NotWaiting };

struct OpenedLog {
  FileDescriptor fd;
  bool regular = false;               // a regular file, whose bytes are all there
  std::optional<std::uint64_t> size;  // a regular file's size, for the progress shown
};

// The log at `path` opened for reading, or why it cannot be read: the
// system's reason, or "it is a folder, not a file".
std::variant<OpenedLog, std::string> OpenLogFile(const std::string& path, LogOpening opening);

// The place of stamps written without an offset, as typed (blanks around it
// ignored): nothing, a UTC offset ("+05:30", ParseUtcOffset) or an IANA time
// zone from the system's database ("Europe/Berlin"). Else the reason, a
// sentence that quotes the text.
std::variant<StampPlacement, std::string> ParsePlacement(std::string_view typed);

}  // namespace kalvory
