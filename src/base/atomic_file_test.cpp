#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kalvory {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kalvory_atomic_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }

  static std::string Read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // The names in the folder, so that a left-over temporary file shows.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, CreatesTheFileWithTheBytesAndNothingElse) {
  const std::string path = (folder_ / "cal.json").string();
  const std::string bytes = std::string("{\"a\":1}\n\0\xff", 10);
  EXPECT_EQ(WriteFileAtomically(path, bytes), std::nullopt);
  EXPECT_EQ(Read(path), bytes);
  EXPECT_EQ(Names(), std::vector<std::string>{"cal.json"});
}

TEST_F(AtomicFileTest, ReplacesAFileAndKeepsItsPermissions) {
  const fs::path path = folder_ / "cal.json";
  std::ofstream(path) << "an older and longer content";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(WriteFileAtomically(path.string(), "new"), std::nullopt);
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::vector<std::string>{"cal.json"});
}

TEST_F(AtomicFileTest, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  const fs::path path = folder_ / "cal.json";
  std::ofstream(path) << "old";
  if (::geteuid() != 0) {  // root writes into a read-only folder anyway
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    const std::optional<std::string> error = WriteFileAtomically(path.string(), "new");
    EXPECT_EQ(error, "Permission denied");
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_EQ(Read(path), "old");
  }
  // The target is a folder: the rename fails after the temporary was written.
  fs::create_directory(folder_ / "folder");
  EXPECT_EQ(WriteFileAtomically((folder_ / "folder").string(), "new"), "Is a directory");
  EXPECT_EQ(Names(), (std::vector<std::string>{"cal.json", "folder"}));
}

TEST_F(AtomicFileTest, AMissingFolderIsNamedAsTheError) {
  EXPECT_EQ(WriteFileAtomically((folder_ / "no" / "cal.json").string(), "x"),
            "No such file or directory");
  EXPECT_EQ(WriteFileAtomically(folder_.string() + "/", "x"), "Is a directory");
}

}  // namespace
}  // namespace kalvory
