// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/same_file.h"

#include <sys/stat.h>

namespace kalvory {

bool SameFile(const std::string& first, const std::string& second) {
  struct stat a {};
  struct stat b {};
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace kalvory
