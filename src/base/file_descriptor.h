// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

namespace kalvory {

// The system's description of an errno value ("No such file or directory").
inline std::string SystemMessage(int error) {
  return std::system_category().message(error);
}

// Owns an open file descriptor and closes it when it goes, ignoring the
// result, unless Close was called.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

  // Closes the file; the error's description when closing reports one (a
  // write the system had deferred can fail only here).
  std::optional<std::string> Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return SystemMessage(errno);
    return std::nullopt;
  }

 private:
  int fd_;
};

}  // namespace kalvory
