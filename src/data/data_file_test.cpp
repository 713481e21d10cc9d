// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/testing/temp_folder.h"

namespace kalvory {
namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own under the temporary folder.
class DataFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return folder_.File(name, bytes);
  }

  // A file of the given size that takes no room on disk.
  std::string Sparse(const std::string& name, std::uintmax_t size) {
    // The file is first created empty, then resize_file extends it with zero bytes, so a test can
    // ask for a size at or past kMaxDataFileBytes without writing that much.
    const std::string path = Write(name, "");
    fs::resize_file(path, size);
    return path;
  }

  // Every path in these tests comes from this folder, apart from the device and the example tables
  // in the source tree.
  testing::TempFolder folder_;
};

// An error result must have no text, and its message must name both the path and the reason; on
// failure the message that was given is printed.
void ExpectError(const DataFileText& result, const std::string& path, const std::string& reason) {
  EXPECT_FALSE(result.text.has_value());
  EXPECT_NE(result.error.find(path), std::string::npos) << result.error;
  EXPECT_NE(result.error.find(reason), std::string::npos) << result.error;
}

// Each byte is read as one character: 0xB5 and 0x80 come back as the UTF-8 forms of their
// Windows-1252 characters, the tab, the CR LF and the lone LF are kept, and the last line without
// a line end is kept as it is.
TEST_F(DataFileTest, ReadsBytesAsWindows1252WithLineEndsUnchanged) {
  const std::string path = Write("table.txt", "pH\xB5 \x80\r\n3.12\t0.4515\n4.93 0.6907");
  const DataFileText result = ReadDataFile(path);
  ASSERT_TRUE(result.text.has_value()) << result.error;
  EXPECT_EQ(*result.text, "pH\u00B5 \u20AC\r\n3.12\t0.4515\n4.93 0.6907");
  EXPECT_EQ(result.error, "");
}

TEST_F(DataFileTest, ReadsAnExampleTableWhole) {
  // The first and the last line of the example show that its CR LF ends are kept and that nothing
  // is cut at either end.
  const DataFileText result = ReadDataFile(std::string(KALVORY_SOURCE_DIR) + "/examples/p01.txt");
  ASSERT_TRUE(result.text.has_value()) << result.error;
  EXPECT_TRUE(result.text->starts_with("3.12\t0.4515\r\n"));
  EXPECT_TRUE(result.text->ends_with("11.19\t3.0990\r\n"));
}

// Some editors start a UTF-8 file with a byte-order mark. Decoded as 8-bit
// text it would be glued to the first pH value; no table starts with it.
TEST_F(DataFileTest, SkipsALeadingUtf8ByteOrderMarkOnly) {
  // Only the first three bytes of a file can count as the mark. A second mark, a mark inside a
  // line or an incomplete mark is decoded byte by byte like any other text, and a file holding
  // only the mark gives the empty text.
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"mark_then_table",
       "\xEF\xBB\xBF"
       "3.12\t0.4515\r\n",
       "3.12\t0.4515\r\n"},
      {"mark_only", "\xEF\xBB\xBF", ""},
      {"second_mark_kept",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "7",
       "\u00EF\u00BB\u00BF"
       "7"},
      {"mark_inside_kept",
       "7 \xEF\xBB\xBF"
       "0.5",
       "7 \u00EF\u00BB\u00BF"
       "0.5"},
      {"part_of_a_mark_kept",
       "\xEF\xBB"
       "7",
       "\u00EF\u00BB"
       "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DataFileText result = ReadDataFile(Write("marked.txt", c.bytes));
    // Comparing the optionals also fails when no text came back, and the reader's error is then
    // printed.
    EXPECT_EQ(result.text, std::optional<std::string>(c.text)) << result.error;
  }
}

TEST_F(DataFileTest, EmptyFileGivesEmptyText) {
  const DataFileText result = ReadDataFile(Write("empty.dat", ""));
  // The empty file must give a text that is set and empty, not an error.
  EXPECT_EQ(result.text, std::optional<std::string>(""));
}

TEST_F(DataFileTest, ReadsAFileOfExactlyTheLimit) {
  // A sparse file of exactly 1024 * 1024 bytes is the largest one accepted. Each zero byte decodes
  // to one character, so the text is 1048576 characters long.
  const DataFileText result = ReadDataFile(Sparse("limit.txt", kMaxDataFileBytes));
  ASSERT_TRUE(result.text.has_value()) << result.error;
  EXPECT_EQ(std::ssize(*result.text), kMaxDataFileBytes);
}

TEST_F(DataFileTest, RefusesWhatCannotBeATable) {
  // The file is written and then removed, so this path existed once but no longer does; it must
  // fail like a path that never existed.
  const std::string removed = Write("removed.txt", "7 0.5\r\n");
  fs::remove(removed);
  // The folder has a table file's name, so it is refused for what it is and not for its name.
  fs::create_directory(folder_.Root() / "folder.txt");
  // Each reason is a part of the expected message: the system's text for a missing path, and the
  // reader's own words for a folder, a device and a size one byte over the limit or at 2 GiB (2 <<
  // 30, sparse).
  const struct {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing", folder_.Path("missing.txt"), "No such file or directory"},
      {"in_missing_folder", folder_.Path("nowhere/t.txt"), "No such file or directory"},
      {"removed", removed, "No such file or directory"},
      {"folder", folder_.Path("folder.txt"), "folder"},
      {"device", "/dev/zero", "not a regular file"},
      {"one_byte_over_the_limit", Sparse("big.txt", kMaxDataFileBytes + 1), "larger than 1 MiB"},
      {"two_gigabytes", Sparse("huge.dat", std::uintmax_t{2} << 30), "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectError(ReadDataFile(c.path), c.path, c.reason);
  }
}

TEST_F(DataFileTest, RefusesAFileWithoutReadPermission) {
  // The superuser can read a file that has no permission bits, so this test could not see the
  // refusal and is skipped.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const std::string path = Write("locked.txt", "7 0.5\r\n");
  // perms::none removes the owner's read bit too, so opening the file fails with the system's
  // Permission denied.
  fs::permissions(path, fs::perms::none);
  ExpectError(ReadDataFile(path), path, "Permission denied");
}

}  // namespace
}  // namespace kalvory
