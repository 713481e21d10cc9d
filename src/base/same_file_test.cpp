// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/same_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kalvory {
namespace {

namespace fs = std::filesystem;

TEST(SameFile, ComparesFilesNotTheirPaths) {
  std::string pattern = ::testing::TempDir() + "kalvory_same_file_XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so `pattern` then holds the path of the folder it made.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  fs::create_directory(folder / "sub");
  std::ofstream(folder / "table.txt") << "7 0.5\r\n";
  // The copy has the same bytes as the table, which shows that contents are never compared.
  std::ofstream(folder / "copy.txt") << "7 0.5\r\n";
  fs::create_symlink("table.txt", folder / "link.txt");
  // A symbolic link's target is resolved from the link's own folder, so "../link.txt" reaches
  // link.txt and, through it, the table: a chain of two links.
  fs::create_symlink("../link.txt", folder / "sub" / "link_to_link.txt");
  fs::create_hard_link(folder / "table.txt", folder / "hard.txt");
  const std::string table = (folder / "table.txt").string();
  const struct {
    const char* name;
    std::string other;
    bool same;
  } cases[] = {
      {"itself", table, true},
      {"other_spelling", (folder / "sub" / ".." / "." / "table.txt").string(), true},
      {"symbolic_link", (folder / "link.txt").string(), true},
      {"link_to_a_link", (folder / "sub" / "link_to_link.txt").string(), true},
      {"hard_link", (folder / "hard.txt").string(), true},
      {"copy", (folder / "copy.txt").string(), false},
      {"folder", folder.string(), false},
      {"missing", (folder / "report.txt").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SameFile(table, c.other), c.same);
    // Every case is checked both ways round, because the comparison must not depend on argument
    // order.
    EXPECT_EQ(SameFile(c.other, table), c.same);
  }
  // The same spelling of a missing path is still not one file, since neither side has an identity.
  EXPECT_FALSE(SameFile((folder / "report.txt").string(), (folder / "report.txt").string()))
      << "a file that does not exist is not the same as anything";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kalvory
