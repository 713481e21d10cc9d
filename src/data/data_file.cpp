// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/data_file.h"

#include <string_view>

#include "base/code_page.h"
#include "base/file_bytes.h"

namespace kalvory {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

DataFileText ReadDataFile(const std::string& path) {
  // The reader opens without blocking, so that a named pipe cannot hang the
  // window, and counts the bytes as it reads: the file may have grown since
  // its size was looked at, and must still not pass the limit.
  const FileBytes file = ReadFileBytes(path, kMaxDataFileBytes);
  if (!file.bytes) {
    const std::string reason =
        file.tooLarge ? file.reason + ", too large for a data table" : file.reason;
    return {std::nullopt, "Cannot read the data file \"" + path + "\": " + reason + "."};
  }
  // Some editors start a UTF-8 file with a byte-order mark. Decoded as 8-bit
  // text it would be glued to the first pH value and spoil the whole table;
  // no table starts with these bytes, so one leading mark is skipped.
  std::string_view content = *file.bytes;
  if (content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
  return {Cp1252ToUtf8(content), {}};
}

std::optional<std::string> ClipboardTableTooLong(std::size_t bytes) {
  if (bytes <= static_cast<std::size_t>(kMaxDataFileBytes)) return std::nullopt;
  return "The clipboard's text is too long for a data table: " + std::to_string(bytes) +
         " bytes, at most " + std::to_string(kMaxDataFileBytes) + ".";
}

}  // namespace kalvory
