// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kalvory::testing {

// A new, empty folder of its own under the system's temporary folder, removed
// with everything in it when the object goes. Throws std::runtime_error when
// the folder cannot be made.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // The path of `name` in the folder; nothing is made.
  std::string Path(std::string_view name) const;
  // Writes the bytes to the file `name` in the folder and returns its path.
  std::string File(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path root_;
};

}  // namespace kalvory::testing
