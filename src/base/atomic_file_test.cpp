// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/testing/file_size_limit.h"

namespace kalvory {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;
using testing::FileSizeLimit;

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// stat follows links, so this gives the bits of the file a link points to; the mask keeps the same
// bits that Open records as targetMode_.
unsigned PermissionBits(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Sets the process's umask for the life of the object.
class Umask {
 public:
  // umask returns the mask it replaces, which the destructor puts back so that later tests see the
  // process's own mask.
  explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;
  ~Umask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

class AtomicFileTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place and creates the folder, so each test starts in an empty
  // folder of its own and NamesIn sees only what the test made.
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kalvory_atomic_file_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The names in a folder, to show that no temporary file was left behind.
  static Names NamesIn(const fs::path& folder) {
    Names names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

TEST_F(AtomicFileTest, CreatesANewFileWithTheUsualPermissions) {
  // A new file gets 0666 less the umask: 0666 & ~022 = 0644.
  const Umask mask(022);
  // The length is given because the NUL would end a C string early: 7 bytes of "7 0.5\r\n", then
  // NUL, 0xB5 and "\r\n" make 11.
  const std::string bytes("7 0.5\r\n\0\xB5\r\n", 11);
  EXPECT_EQ(WriteFileAtomically(PathOf("report.txt"), bytes), std::nullopt);
  EXPECT_EQ(ReadBytes(PathOf("report.txt")), bytes);
  EXPECT_EQ(PermissionBits(PathOf("report.txt")), 0644u);
  EXPECT_EQ(NamesIn(folder_), Names{"report.txt"});

  // The temporary name is "." + at most 200 bytes of the name + "." + pid + "-" + counter +
  // ".tmp", so a 250-byte target still gives a name under 255 bytes.
  const std::string longName(250, 'n');
  EXPECT_EQ(WriteFileAtomically(PathOf(longName), "7"), std::nullopt)
      << "the temporary file's name must fit in 255 bytes";
  EXPECT_EQ(ReadBytes(PathOf(longName)), "7");
}

TEST_F(AtomicFileTest, ReplacesAFileKeepingItsPermissionBits) {
  // With umask 077 a new file would get 0600; getting back 0751 and the rest shows the bits come
  // from the replaced file, not the mask.
  const Umask mask(077);
  for (const unsigned mode : {0600u, 0640u, 0664u, 0751u}) {
    SCOPED_TRACE(mode);
    // The old content is longer than the new, so a write in place would leave a tail; only a whole
    // replacement reads back as exactly "new report".
    WriteBytes(PathOf("report.txt"), std::string(20000, 'x'));
    fs::permissions(PathOf("report.txt"), static_cast<fs::perms>(mode));
    EXPECT_EQ(WriteFileAtomically(PathOf("report.txt"), "new report"), std::nullopt);
    EXPECT_EQ(ReadBytes(PathOf("report.txt")), "new report");
    EXPECT_EQ(PermissionBits(PathOf("report.txt")), mode);
    EXPECT_EQ(NamesIn(folder_), Names{"report.txt"});
  }
}

// A link is how a user keeps a report under a second name or in a shared
// place; replacing the link with a plain file would cut that tie.
TEST_F(AtomicFileTest, WritesThroughLinksAndKeepsThem) {
  fs::create_directory(folder_ / "reports");
  fs::create_directory(folder_ / "links");
  WriteBytes(folder_ / "reports" / "p01.txt", "old");
  fs::create_symlink(folder_ / "reports" / "p01.txt", folder_ / "links" / "absolute");
  fs::create_symlink("../reports/p01.txt", folder_ / "links" / "relative");
  fs::create_symlink("relative", folder_ / "links" / "chain");
  // A dangling link names a file that does not yet exist; Open stops at ENOENT and the rename
  // creates new.txt where the link points.
  fs::create_symlink("../reports/new.txt", folder_ / "links" / "dangling");
  const struct {
    const char* link;
    const char* target;
  } cases[] = {
      {"absolute", "p01.txt"},
      {"relative", "p01.txt"},
      {"chain", "p01.txt"},
      {"dangling", "new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const fs::path link = folder_ / "links" / c.link;
    EXPECT_EQ(WriteFileAtomically(link.string(), c.link), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(folder_ / "reports" / c.target), c.link);
  }
  // Only the two targets are in the reports folder, so no temporary file is left beside them.
  EXPECT_EQ(NamesIn(folder_ / "reports"), (Names{"p01.txt", "new.txt"}));
  EXPECT_EQ(NamesIn(folder_ / "links"), (Names{"absolute", "relative", "chain", "dangling"}));
}

TEST_F(AtomicFileTest, RefusesWhatIsNotARegularFileWithoutOpeningIt) {
  WriteBytes(PathOf("table.txt"), "7 0.5\r\n");
  fs::create_directory(folder_ / "folder");
  fs::create_symlink("folder", folder_ / "link_to_folder");
  fs::create_symlink("loop_b", folder_ / "loop_a");
  fs::create_symlink("loop_a", folder_ / "loop_b");
  // Opening a named pipe for writing would wait for a reader for ever.
  ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
  // Binding the socket creates a socket file in the folder for the "socket" case.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = PathOf("socket");
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  const Names before = NamesIn(folder_);
  const struct {
    const char* name;
    std::string path;
    std::string error;
  } cases[] = {
      {"empty_path", "", "No such file or directory"},
      {"missing_folder", PathOf("nowhere/report.txt"), "No such file or directory"},
      {"under_a_file", PathOf("table.txt/report.txt"), "Not a directory"},
      {"folder", PathOf("folder"), "Is a directory"},
      {"folder_with_slash", PathOf("folder/"), "Is a directory"},
      {"link_to_folder", PathOf("link_to_folder"), "Is a directory"},
      {"link_loop", PathOf("loop_a"), "Too many levels of symbolic links"},
      {"named_pipe", PathOf("pipe"), "Is a named pipe, not a regular file"},
      {"socket", socketPath, "Is a socket, not a regular file"},
  };
  // The folder must not change in any case, which shows each refusal comes before the temporary
  // file is made; "folder/" is seen by lstat as a folder, and "under_a_file" fails in lstat with
  // ENOTDIR.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteFileAtomically(c.path, "report"), std::optional<std::string>(c.error));
    EXPECT_EQ(NamesIn(folder_), before);
  }
  // The pipe is still a pipe and the folder still empty: neither was replaced or written into.
  EXPECT_TRUE(fs::is_fifo(PathOf("pipe")));
  EXPECT_TRUE(fs::is_empty(folder_ / "folder"));
  ::close(listener);
}

TEST_F(AtomicFileTest, RefusesAFileTheUserMayNotWrite) {
  // The superuser passes the faccessat check, so the refusal cannot be shown.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  WriteBytes(PathOf("kept.txt"), "kept");
  fs::permissions(PathOf("kept.txt"), fs::perms::owner_read);
  // faccessat refuses the read-only target before any temporary file exists, so the folder keeps
  // one name.
  EXPECT_EQ(WriteFileAtomically(PathOf("kept.txt"), "new"), "Permission denied");
  EXPECT_EQ(ReadBytes(PathOf("kept.txt")), "kept");
  EXPECT_EQ(NamesIn(folder_), Names{"kept.txt"});
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  WriteBytes(PathOf("report.txt"), "older report");
  {
    // While the limit holds, writing 10000 bytes fails partway with "File too large", both over an
    // existing file and for a new one; the destructor then removes each temporary file.
    const FileSizeLimit limit(4096);
    EXPECT_EQ(WriteFileAtomically(PathOf("report.txt"), std::string(10000, 'r')), "File too large");
    EXPECT_EQ(WriteFileAtomically(PathOf("new.txt"), std::string(10000, 'r')), "File too large");
  }
  EXPECT_EQ(ReadBytes(PathOf("report.txt")), "older report");
  EXPECT_EQ(NamesIn(folder_), Names{"report.txt"});
}

TEST_F(AtomicFileTest, TheTargetKeepsItsOldContentUntilTheCommit) {
  WriteBytes(PathOf("report.txt"), "older report");
  {
    // Leaving the block without Commit runs the destructor, which closes and unlinks the temporary
    // file.
    AtomicFile file;
    ASSERT_EQ(file.Open(PathOf("report.txt")), std::nullopt);
    ASSERT_EQ(file.Write("the first half of a new report"), std::nullopt);
    EXPECT_EQ(ReadBytes(PathOf("report.txt")), "older report");
    EXPECT_EQ(NamesIn(folder_).size(), 2u) << "the temporary file is beside the target";
    // Abandoned without a commit, as when a later step fails.
  }
  EXPECT_EQ(ReadBytes(PathOf("report.txt")), "older report");
  EXPECT_EQ(NamesIn(folder_), Names{"report.txt"});

  AtomicFile file;
  ASSERT_EQ(file.Open(PathOf("report.txt")), std::nullopt);
  // Writes append in order to the one temporary file; the target changes only at Commit's rename.
  ASSERT_EQ(file.Write("new "), std::nullopt);
  ASSERT_EQ(file.Write("report"), std::nullopt);
  EXPECT_EQ(file.Commit(), std::nullopt);
  EXPECT_EQ(ReadBytes(PathOf("report.txt")), "new report");
  EXPECT_EQ(NamesIn(folder_), Names{"report.txt"});
}

}  // namespace
}  // namespace kalvory
