// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/file_descriptor.h"

namespace kalvory {
namespace {

// The system follows at most 40 links in a path; a longer chain is a loop to
// it, and so it is here.
constexpr int kMaxLinks = 40;
// A stale temporary file of a process that died (its id since reused) only
// makes the next name be tried.
constexpr int kNameAttempts = 100;
// A file name holds at most 255 bytes: the target's name is cut to this many
// in the temporary file's name, leaving room for the dot, the process id, the
// counter and ".tmp".
constexpr size_t kMaxNameInTemporary = 200;

// The folder part of a path with its trailing "/", or "" for the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NotARegularFileMessage(mode_t mode) {
  std::string kind = "something other than a file";
  if (S_ISFIFO(mode)) kind = "a named pipe";
  if (S_ISSOCK(mode)) kind = "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) kind = "a device";
  return "Is " + kind + ", not a regular file";
}

// Flushes the folder's entries, so that the rename itself survives a power
// cut. Its failure is not reported: the new content is in place by then, and
// some file systems cannot flush a folder at all.
void SyncFolder(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  const FileDescriptor handle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (handle.get() >= 0) ::fsync(handle.get());
}

}  // namespace

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

std::optional<std::string> AtomicFile::Open(const std::string& path) {
  if (path.empty()) return SystemMessage(ENOENT);
  // Follow links by hand: the temporary file must go beside the file that is
  // replaced, and the rename must replace that file, not the link.
  target_ = path;
  for (int links = 0;; ++links) {
    struct stat status {};
    if (::lstat(target_.c_str(), &status) != 0) {
      // A new file; should its folder be missing, creating the temporary
      // file says so.
      if (errno == ENOENT) break;
      return SystemMessage(errno);
    }
    if (S_ISDIR(status.st_mode)) return SystemMessage(EISDIR);
    if (S_ISREG(status.st_mode)) {
      // Renaming over a file needs no right to write it, only to its folder;
      // a file the user may not write (a report kept read-only on purpose)
      // is refused as opening it for writing would be.
      if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        return SystemMessage(errno);
      }
      targetMode_ = status.st_mode & 07777;
      break;
    }
    if (!S_ISLNK(status.st_mode)) return NotARegularFileMessage(status.st_mode);
    if (links == kMaxLinks) return SystemMessage(ELOOP);
    std::error_code error;
    const std::filesystem::path link = std::filesystem::read_symlink(target_, error);
    if (error) return error.message();
    target_ = link.is_absolute() ? link.string() : FolderOf(target_) + link.string();
  }

  static std::atomic<unsigned> counter{0};
  const std::string prefix = FolderOf(target_) + "." +
                             NameOf(target_).substr(0, kMaxNameInTemporary) + "." +
                             std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = prefix + std::to_string(counter++) + ".tmp";
    // O_EXCL creates a new file or fails: never an existing file, pipe or link.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ >= 0) {
      temporary_ = std::move(name);
      return std::nullopt;
    }
    if (errno != EEXIST) break;
  }
  return SystemMessage(errno);
}

std::optional<std::string> AtomicFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return SystemMessage(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return std::nullopt;
}

std::optional<std::string> AtomicFile::Commit() {
  if (targetMode_ && ::fchmod(fd_, static_cast<mode_t>(*targetMode_)) != 0)
    return SystemMessage(errno);
  // Without the flush, a crash soon after the rename could leave an empty
  // file under the target's name on some file systems.
  if (::fsync(fd_) != 0) return SystemMessage(errno);
  // A write the system had deferred can fail only when the file is closed.
  if (::close(std::exchange(fd_, -1)) != 0) return SystemMessage(errno);
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) return SystemMessage(errno);
  temporary_.clear();
  SyncFolder(FolderOf(target_));
  return std::nullopt;
}

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file;
  if (auto error = file.Open(path)) return error;
  if (auto error = file.Write(bytes)) return error;
  return file.Commit();
}

}  // namespace kalvory
