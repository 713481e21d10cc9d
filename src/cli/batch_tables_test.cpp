// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/batch_tables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace kalvory {
namespace {

namespace fs = std::filesystem;

// A fresh folder of its own for each test, removed afterwards.
class BatchTablesTest : public ::testing::Test {
 protected:
  // Tests ListBatchTables on real files. Each test gets its own temporary folder from mkdtemp and
  // builds tables, folders and a link in it with File, Folder and create_symlink. It then compares
  // the listed paths, the entries' errors and the refusal sentence. Path only spells a name under
  // the folder without creating it, which is how missing paths and other spellings are made. The
  // destructor removes the whole folder, so tests do not see each other's files.
  BatchTablesTest() {
    std::string pattern = (fs::temp_directory_path() / "kalvory-tables-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is held in a mutable string.
    root_ = ::mkdtemp(pattern.data());
  }
  ~BatchTablesTest() override { fs::remove_all(root_); }

  std::string File(const std::string& name) const {
    const fs::path path = root_ / name;
    // Parent folders are made first so names like "sub/inner.txt" and "a/p01.txt" work; every file
    // holds the same one data line.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "4.1 0.35\n";
    return path.string();
  }
  std::string Folder(const std::string& name) const {
    fs::create_directories(root_ / name);
    return (root_ / name).string();
  }
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

  static std::vector<std::string> Paths(const BatchTableList& list) {
    std::vector<std::string> paths;
    for (const BatchTable& table : list.tables) paths.push_back(table.path);
    return paths;
  }

  fs::path root_;
};

TEST_F(BatchTablesTest, AFolderGivesItsTablesSortedByteByByte) {
  // Five of these nine files are tables: notes.csv and p01.txt.bak have other extensions,
  // .hidden.txt is hidden, and sub/inner.txt is not directly in the folder.
  for (const char* name : {"b.txt", "a.DAT", "z.txt", "\xC3\xA9.txt", "B.txt", "notes.csv",
                           ".hidden.txt", "sub/inner.txt", "p01.txt.bak"}) {
    File(std::string("run/") + name);
  }
  // A folder whose name ends in .txt must be left out as well.
  Folder("run/folder.txt");
  const BatchTableList list = ListBatchTables(std::vector{Path("run")}, {});
  EXPECT_EQ(list.refusal, "");
  // Upper case sorts before lower case, and the UTF-8 bytes of "é" after
  // every ASCII letter.
  EXPECT_EQ(Paths(list), (std::vector{Path("run/B.txt"), Path("run/a.DAT"), Path("run/b.txt"),
                                      Path("run/z.txt"), Path("run/\xC3\xA9.txt")}));
  for (const BatchTable& table : list.tables) EXPECT_EQ(table.error, "") << table.path;
}

TEST_F(BatchTablesTest, KeepsTheOrderAndSpellingOfThePathsGiven) {
  const std::string last = File("last.txt");
  File("run/b.txt");
  File("run/a.txt");
  // The spelling with ".." must come back unchanged in the list, not resolved.
  const std::string spelled = Path("run/../first.csv");
  File("first.csv");  // a file given by name is a table whatever its extension
  // The folder given with a trailing slash still yields single separators, and its tables come out
  // sorted between the two files named around it.
  const BatchTableList list = ListBatchTables(std::vector{spelled, Path("run/"), last}, {});
  EXPECT_EQ(list.refusal, "");
  EXPECT_EQ(Paths(list), (std::vector{spelled, Path("run/a.txt"), Path("run/b.txt"), last}));
}

TEST_F(BatchTablesTest, PathsWithoutTablesAreEntriesWithAnError) {
  const std::string missing = Path("missing.txt");
  const std::string empty = Folder("empty");
  // A folder holding only a non-table file counts as holding no table, just like an empty one.
  File("other/notes.csv");
  const std::string other = Path("other");
  const std::string good = File("good.txt");
  const BatchTableList list = ListBatchTables(std::vector{missing, empty, good, other}, {});
  EXPECT_EQ(list.refusal, "");
  // ASSERT stops before the indexed checks below if the list has another length.
  ASSERT_EQ(Paths(list), (std::vector{missing, empty, good, other}));
  EXPECT_EQ(list.tables[0].error,
            "Cannot read the data file \"" + missing + "\": No such file or directory.");
  EXPECT_EQ(list.tables[1].error, "The folder \"" + empty + "\" holds no *.txt or *.dat table.");
  EXPECT_EQ(list.tables[2].error, "");
  EXPECT_EQ(list.tables[3].error, "The folder \"" + other + "\" holds no *.txt or *.dat table.");
}

TEST_F(BatchTablesTest, RefusesABatchThatWouldFitOrWriteAFileTwice) {
  const std::string a = File("a/p01.txt");
  const std::string b = File("b/p01.txt");
  const std::string dat = File("a/p01.dat");
  const std::string upper = File("c/P01.txt");
  const std::string out = Folder("out");
  // link.txt points to a, so the two paths spell one file.
  fs::create_symlink(a, Path("link.txt"));
  struct Case {
    std::string name;
    std::vector<std::string> paths;
    BatchOutputs outputs;
    std::string refusal;  // empty: none
  };
  // In through_a_link the link comes first, so it is the name kept and a is the other. In
  // txt_and_dat_in_one_folder the folder sorts p01.dat before p01.txt, so dat is named first.
  // in_its_folder_too gets the short message because the folder joins to exactly dat's spelling.
  const std::vector<Case> cases = {
      {"same_path_twice",
       {a, b, a},
       {},
       "The table \"" + a + "\" is given twice; give each table once."},
      {"other_spelling",
       {a, Path("a/./p01.txt")},
       {},
       "The table \"" + a + "\" is given twice (also as \"" + Path("a/./p01.txt") +
           "\"); give each table once."},
      {"through_a_link",
       {Path("link.txt"), a},
       {},
       "The table \"" + Path("link.txt") + "\" is given twice (also as \"" + a +
           "\"); give each table once."},
      {"in_its_folder_too",
       {dat, Path("a")},
       {},
       "The table \"" + dat + "\" is given twice; give each table once."},
      {"same_name_without_out_dir", {a, b, dat, upper}, {}, ""},
      {"same_name_in_two_folders",
       {a, b},
       {.outDir = out},
       "The tables \"" + a + "\" and \"" + b +
           "\" would both be written as p01-report.txt and p01.json in the output folder; rename "
           "one of them or fit them in separate batches."},
      {"txt_and_dat_in_one_folder",
       {Path("a")},
       {.outDir = out},
       "The tables \"" + dat + "\" and \"" + a +
           "\" would both be written as p01-report.txt and p01.json in the output folder; rename "
           "one of them or fit them in separate batches."},
      {"names_differing_in_case",
       {upper, b},
       {.outDir = out},
       "The tables \"" + upper + "\" and \"" + b +
           "\" would both be written as p01-report.txt and p01.json in the output folder; rename "
           "one of them or fit them in separate batches."},
      {"summary_over_a_table",
       {a, b},
       {.summary = b},
       "Writing \"" + b + "\" would replace the table \"" + b +
           "\"; write the results to another place."},
      {"missing_paths_are_not_compared",
       {Path("x/p01.txt"), Path("x/p01.txt")},
       {.outDir = out},
       ""},
  };
  // missing_paths_are_not_compared passes because paths that do not exist carry an error and skip
  // every check, even when named twice with an output folder.
  for (const Case& c : cases) {
    EXPECT_EQ(ListBatchTables(c.paths, c.outputs).refusal, c.refusal) << c.name;
  }
}

TEST_F(BatchTablesTest, RefusesAReportThatWouldReplaceATable) {
  // Fitting a folder into itself: the report of p01.txt is p01-report.txt,
  // which is a table of the batch.
  const std::string table = File("run/p01.txt");
  const std::string report = File("run/p01-report.txt");
  // The report of p01-report.txt itself would be p01-report-report.txt, which does not exist, so
  // only the report of p01.txt meets a table.
  const BatchTableList list = ListBatchTables(std::vector{table, report}, {.outDir = Path("run")});
  EXPECT_EQ(list.refusal, "Writing \"" + report + "\" would replace the table \"" + report +
                              "\"; write the results to another place.");
  // Once earlier results are out of the way, the same folder is a valid output folder.
  EXPECT_EQ(ListBatchTables(std::vector{table}, {.outDir = Path("run")}).refusal, "");
}

// Only the last path component counts; the folders before it play no part in the name.
TEST(OutputNames, AreTheFileNameWithoutItsExtension) {
  EXPECT_EQ(OutputBaseName("runs/2024-03/p01.txt"), "p01");
  EXPECT_EQ(OutputBaseName("p01.raw.dat"), "p01.raw");
  EXPECT_EQ(OutputBaseName("sensor 7"), "sensor 7");
  EXPECT_EQ(ReportFileName("p01"), "p01-report.txt");
  EXPECT_EQ(CalibrationFileName("p01"), "p01.json");
}

}  // namespace
}  // namespace kalvory
