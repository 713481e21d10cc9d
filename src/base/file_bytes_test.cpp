// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/file_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kalvory {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder made by mkdtemp, removed with all its contents afterwards, so that
// no test sees another's files.
class FileBytesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kalvory_file_bytes_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(FileBytesTest, ReadsTheWholeFileUpToTheLimit) {
  const fs::path path = folder_ / "cal.json";
  // The explicit length 11 keeps the trailing NUL in the file; reading with a limit of exactly 11
  // shows that a file of the limit's size is accepted.
  const std::string bytes = std::string("{\"a\":\xc3\xa9}\r\n\0", 11);
  std::ofstream(path, std::ios::binary) << bytes;
  const FileBytes read = ReadFileBytes(path.string(), 11);
  EXPECT_EQ(read.bytes, bytes);
  EXPECT_EQ(read.reason, "");
}

// The twelve-byte file is one byte over the limit of 11, which is below 1 MiB, so its reason names
// bytes; /dev/zero, a character device, is refused by its type before any read, so its endless
// stream is never read.
TEST_F(FileBytesTest, RefusesWhatIsNoReadableFileOfTheSize) {
  std::ofstream(folder_ / "twelve.json", std::ios::binary) << "123456789012";
  fs::create_directory(folder_ / "folder.json");
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"missing", (folder_ / "missing.json").string(), "No such file or directory"},
      {"folder", (folder_ / "folder.json").string(), "it is a folder, not a file"},
      {"device", "/dev/zero", "it is not a regular file"},
      {"one_byte_over", (folder_ / "twelve.json").string(), "it is larger than 11 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileBytes read = ReadFileBytes(c.path, 11);
    EXPECT_FALSE(read.bytes.has_value());
    EXPECT_EQ(read.reason, c.reason);
  }
}

}  // namespace
}  // namespace kalvory
