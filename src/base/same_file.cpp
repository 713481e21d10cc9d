// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace kalvory {

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link gives its target's identity; any failure, such as a
  // missing file, gives no identity.
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
}

bool SameOutput(const std::string& first, const std::string& second) {
  // Existing files are compared by identity. Otherwise each path is made weakly canonical, which
  // resolves the part that exists and normalises the rest, so outputs not yet written compare by
  // their normal absolute spelling.
  if (SameFile(first, second)) return true;
  std::error_code error;
  const auto a = std::filesystem::weakly_canonical(first, error);
  // When a path cannot be made canonical, the comparison falls back to the literal strings.
  if (error) return first == second;
  const auto b = std::filesystem::weakly_canonical(second, error);
  return error ? first == second : a == b;
}

bool SameFile(const std::string& first, const std::string& second) {
  const std::optional<FileIdentity> a = IdentityOf(first);
  // Checking `a` first makes two unexaminable paths unequal, because two empty optionals would
  // otherwise compare equal.
  return a && a == IdentityOf(second);
}

}  // namespace kalvory
