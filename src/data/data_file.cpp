// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iterator>
#include <string_view>
#include <system_error>

#include "base/code_page.h"
#include "base/file_descriptor.h"

namespace kalvory {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

DataFileText Failure(const std::string& path, const std::string& reason) {
  return {std::nullopt, "Cannot read the data file \"" + path + "\": " + reason + "."};
}

std::string TooLargeReason() {
  return "it is larger than " + std::to_string(kMaxDataFileBytes / (1024 * 1024)) +
         " MiB, too large for a data table";
}

}  // namespace

DataFileText ReadDataFile(const std::string& path) {
  // Opening without blocking keeps a named pipe from hanging the window; the
  // type check below refuses it anyway.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return Failure(path, SystemMessage(errno));

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Failure(path, SystemMessage(errno));
  if (S_ISDIR(status.st_mode)) return Failure(path, "it is a folder, not a file");
  if (!S_ISREG(status.st_mode)) return Failure(path, "it is not a regular file");
  if (status.st_size > kMaxDataFileBytes) return Failure(path, TooLargeReason());

  // Read until the end of the file, not just the size reported above: the
  // file may have changed since, and must still not pass the limit.
  std::string bytes;
  bytes.reserve(static_cast<size_t>(status.st_size));
  std::array<char, 16 * 1024> chunk{};
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return Failure(path, SystemMessage(errno));
    }
    bytes.append(chunk.data(), static_cast<size_t>(count));
    if (std::ssize(bytes) > kMaxDataFileBytes) return Failure(path, TooLargeReason());
  }
  // Some editors start a UTF-8 file with a byte-order mark. Decoded as 8-bit
  // text it would be glued to the first pH value and spoil the whole table;
  // no table starts with these bytes, so one leading mark is skipped.
  std::string_view content = bytes;
  if (content.starts_with(kUtf8ByteOrderMark)) content.remove_prefix(kUtf8ByteOrderMark.size());
  return {Cp1252ToUtf8(content), {}};
}

}  // namespace kalvory
