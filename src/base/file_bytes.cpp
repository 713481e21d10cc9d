// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iterator>

#include "base/file_descriptor.h"

namespace kalvory {
namespace {

std::string TooLargeReason(std::int64_t maxBytes) {
  // From 1 MiB up the limit is given in whole MiB, rounded down (1572864 bytes reads as "larger
  // than 1 MiB"); below that in bytes.
  return maxBytes >= 1024 * 1024
             ? "it is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB"
             : "it is larger than " + std::to_string(maxBytes) + " bytes";
}

FileBytes Refused(std::string reason) {
  return {std::nullopt, std::move(reason)};
}

// Sets tooLarge, so that a caller can tell a size refusal from the others.
FileBytes TooLarge(std::int64_t maxBytes) {
  return {std::nullopt, TooLargeReason(maxBytes), true};
}

}  // namespace

FileBytes ReadFileBytes(const std::string& path, std::int64_t maxBytes) {
  // The descriptor closes itself on every return below, refusals included.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) return Refused(SystemMessage(errno));

  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return Refused(SystemMessage(errno));
  if (S_ISDIR(status.st_mode)) return Refused("it is a folder, not a file");
  if (!S_ISREG(status.st_mode)) return Refused("it is not a regular file");
  // The size from fstat refuses an oversize file before any byte of it is read.
  if (status.st_size > maxBytes) return TooLarge(maxBytes);

  std::string bytes;
  bytes.reserve(static_cast<size_t>(status.st_size));
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
    if (count == 0) break;
    if (count < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      return Refused(SystemMessage(errno));
    }
    bytes.append(chunk.data(), static_cast<size_t>(count));
    // Checked after each chunk too, because the file can grow after fstat; at most one chunk
    // beyond the limit is read before the refusal.
    if (std::ssize(bytes) > maxBytes) return TooLarge(maxBytes);
  }
  return {std::move(bytes), {}};
}

}  // namespace kalvory
