// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kalvory {

// The largest data file read: 1 MiB. A calibration table is tens of lines,
// well under a kilobyte, so this is a thousand times what is needed, and it
// keeps a file chosen by mistake (a 2 GB image, a device) from exhausting
// memory or freezing the window while it is read, parsed and shown.
inline constexpr std::int64_t kMaxDataFileBytes = 1024 * 1024;

// The text of a data file (UTF-8), or a clear, user-readable error that names
// the file and the reason. Exactly one of the two is set.
struct DataFileText {
  std::optional<std::string> text;
  std::string error;
};

// Reads a whole data file as bytes and decodes them as Windows-1252 text
// (base/code_page.h), line ends as they are; a leading UTF-8 byte-order mark
// is skipped. Refused with an error: a path
// that cannot be opened (missing, removed, no permission), a folder or any
// other thing that is not a regular file, a file larger than kMaxDataFileBytes
// (also when it grows past that while it is read), and a failing read. The
// empty file gives the empty text.
DataFileText ReadDataFile(const std::string& path);

// Why a table of `bytes` bytes on the clipboard is not pasted: it is longer
// than a data file may be, for the same reasons; none when it may be pasted.
std::optional<std::string> ClipboardTableTooLong(std::size_t bytes);

}  // namespace kalvory
