#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/file_descriptor.h"

namespace kalvory {
namespace {

// A stale temporary file of a process that died (its id since reused) only
// makes the next name be tried.
constexpr int kNameAttempts = 100;

struct Split {
  std::string folder;  // with its trailing "/", or empty for the current folder
  std::string name;
};

Split SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::optional<std::string> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return SystemMessage(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return std::nullopt;
}

// Creates a temporary file beside the target that no other writer uses: the
// process id and a counter make the name, and O_EXCL refuses one that exists.
int CreateTemporary(const Split& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = target.folder + "." + target.name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes, keeps the replaced file's permissions, flushes to the disk and
// closes; the error's description on failure.
std::optional<std::string> FillTemporary(int fd, const std::string& path, std::string_view bytes) {
  FileDescriptor file(fd);
  if (auto error = WriteAll(file.get(), bytes)) return error;
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (::fchmod(file.get(), existing.st_mode & 07777) != 0) return SystemMessage(errno);
  }
  // Without the flush, a crash soon after the rename could leave an empty
  // file under the new name on some file systems.
  if (::fsync(file.get()) != 0) return SystemMessage(errno);
  return file.Close();
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const Split target = SplitPath(path);
  if (target.name.empty()) return SystemMessage(EISDIR);
  std::string temporary;
  const int fd = CreateTemporary(target, temporary);
  if (fd < 0) return SystemMessage(errno);
  std::optional<std::string> error = FillTemporary(fd, path, bytes);
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = SystemMessage(errno);
  if (error) ::unlink(temporary.c_str());
  return error;
}

}  // namespace kalvory
