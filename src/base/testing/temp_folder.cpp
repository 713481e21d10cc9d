// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/testing/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kalvory::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kalvory-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so on success pattern
  // holds the real path of the new folder.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder from " + pattern);
  }
  root_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload does not throw, so a folder already removed or a file that cannot be
  // deleted never makes the destructor throw.
  std::filesystem::remove_all(root_, ignored);
}

std::string TempFolder::Path(std::string_view name) const {
  return (root_ / name).string();
}

std::string TempFolder::File(std::string_view name, std::string_view bytes) const {
  const std::string path = Path(name);
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream's state also records a failed open or a failed write, so this single check covers
  // the open, the write and the flush.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace kalvory::testing
