// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/same_file.h"

#include <sys/stat.h>

namespace kalvory {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

bool SameFile(const std::string& first, const std::string& second) {
  const std::optional<FileIdentity> a = IdentityOf(first);
  return a && a == IdentityOf(second);
}

}  // namespace kalvory
