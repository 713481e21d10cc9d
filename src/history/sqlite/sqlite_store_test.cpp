// SPDX-License-Identifier: GPL-3.0-or-later
// What only a file shows: processes adding at once, a process killed in the
// middle of an add, files that are no history, a file that can only be read,
// a folder that cannot be written, and tables that refuse changes from any
// program. The behaviour shared with
// PostgreSQL is tested on both in src/history/location.
#include "history/sqlite/sqlite_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/temp_folder.h"
#include "history/content_hash.h"
#include "history/history_changes.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

using testing::PrintTo;

const UtcTime kMarch5 = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5);

// The i-th calibration a test adds: its own pH0 and its own file.
CalibrationToAdd Calibration(const std::string& text, std::string sensor, int i) {
  return {
      .fileText = text, .sensor = std::move(sensor), .created = kMarch5 + std::chrono::hours(i)};
}

std::string FileOf(int i, std::string_view tag) {
  return testing::SigmoidCalibrationFile({0.4, 3.1, 6.5 + 1e-3 * i, 0.85},
                                         SigmoidValues{0.004, 0.012, 0.013, 0.016},
                                         std::string(tag) + "-" + std::to_string(i));
}

// Runs `work` in a child process and returns its exit status, or -1 when it
// did not exit by itself. The child leaves with _exit, so that nothing of
// the test program (its output buffers, its other tests) runs twice.
int InChild(const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 1;
    try {
      status = work();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "child %d: %s\n", static_cast<int>(getpid()), error.what());
    }
    std::fflush(stderr);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SQLite's own check of every page and index of the file.
std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0] ? values[0] : "";
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close(db);
  return result;
}

// The statement run on the file (made when missing) by another program;
// SQLite's message, or "" when it succeeded.
std::string RawExecute(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  std::string result = code == SQLITE_OK ? "" : (message ? message : sqlite3_errstr(code));
  sqlite3_free(message);
  sqlite3_close(db);
  return result;
}

// Each entry is whole: its stored file is the file it was added from, and its
// columns are that file's numbers.
void ExpectEntriesWhole(SqliteStore& store) {
  for (const Entry& entry : store.List(std::nullopt)) {
    const std::optional<std::string> text = store.Export(entry.id);
    ASSERT_TRUE(text) << entry.id;
    EXPECT_EQ(ContentHash(*text), entry.contentHash) << entry.id;
    const NewEntry described = DescribeCalibration({.fileText = *text, .sensor = entry.sensor});
    EXPECT_EQ(described.params, entry.params) << entry.id;
    EXPECT_EQ(described.standardErrors, entry.standardErrors) << entry.id;
  }
}

TEST(SqliteStore, FourProcessesAddingAtOnceLoseNothing) {
  const testing::TempFolder folder;
  const std::string path = folder.Path("history.sqlite");
  constexpr int kProcesses = 4;
  constexpr int kAdds = 50;
  // Each child makes the file if it is first: creating the tables is raced too.
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    if (child == 0) {
      int status = 0;
      try {
        SqliteStore store(path);
        for (int i = 0; i < kAdds; ++i) {
          const std::string text = FileOf(i, "process-" + std::to_string(p));
          const AddOutcome outcome =
              AddCalibration(store, Calibration(text, "S" + std::to_string(p), i));
          if (outcome.result != AddOutcome::Result::Added) status = 2;
        }
      } catch (const std::exception& error) {
        std::fprintf(stderr, "process %d: %s\n", p, error.what());
        status = 1;
      }
      std::fflush(stderr);
      _exit(status);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  SqliteStore store(path, {.create = false});
  const std::vector<Entry> entries = store.List(std::nullopt);
  EXPECT_EQ(entries.size(), static_cast<size_t>(kProcesses * kAdds));
  std::set<EntryId> ids;
  for (const Entry& entry : entries) ids.insert(entry.id);
  EXPECT_EQ(ids.size(), entries.size());
  for (const SensorSummary& sensor : store.Sensors()) EXPECT_EQ(sensor.active, kAdds);
  EXPECT_EQ(IntegrityCheck(path), "ok");
}

TEST(SqliteStore, AProcessKilledDuringAnAddLeavesEveryEntryWholeOrAbsent) {
  const testing::TempFolder folder;
  const std::string path = folder.Path("history.sqlite");
  int added = 0;  // the adds that each child reported done, over all rounds
  // The first round is killed while it makes the file; the later ones while
  // they add to a file with entries.
  for (const int acknowledged : {0, 1, 7, 20}) {
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(done[0]);
      try {
        SqliteStore store(path);
        for (int i = 0;; ++i) {
          const std::string text = FileOf(i, "killed-" + std::to_string(acknowledged));
          AddCalibration(store, Calibration(text, "K", i));
          if (write(done[1], "+", 1) != 1) _exit(1);
        }
      } catch (const std::exception& error) {
        std::fprintf(stderr, "child: %s\n", error.what());
      }
      _exit(1);
    }
    close(done[1]);
    char byte = 0;
    for (int k = 0; k < acknowledged; ++k) ASSERT_EQ(read(done[0], &byte, 1), 1);
    // The child is now inside its next add.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(done[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
    added += acknowledged;

    if (!std::filesystem::exists(path)) continue;  // killed before SQLite made the file
    EXPECT_EQ(IntegrityCheck(path), "ok") << "after " << acknowledged;
    try {
      SqliteStore store(path);
      const size_t count = store.List(std::nullopt).size();
      // Every add that was reported done is there; the interrupted one is
      // there whole or not at all.
      EXPECT_GE(count, static_cast<size_t>(added));
      EXPECT_LE(count, static_cast<size_t>(added + 1));
      added = static_cast<int>(count);
      ExpectEntriesWhole(store);
    } catch (const HistoryError& error) {
      ADD_FAILURE() << "after " << acknowledged << ": " << error.what();
    }
  }
}

// A history file with entries, closed, so that everything is in the file.
std::string HistoryWithEntries(const testing::TempFolder& folder, int count) {
  const std::string path = folder.Path("history.sqlite");
  SqliteStore store(path);
  for (int i = 0; i < count; ++i) AddCalibration(store, Calibration(FileOf(i, "full"), "S1", i));
  return path;
}

void Overwrite(const std::string& path, std::streamoff at, std::string_view bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(at);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct NoHistoryCase {
  std::string name;
  // Makes the path in the folder and returns it.
  std::function<std::string(const testing::TempFolder&)> make;
  std::string reason;  // a part of the message after the file's name
};

class NoHistoryTest : public ::testing::TestWithParam<NoHistoryCase> {};

TEST_P(NoHistoryTest, IsRefusedByNameAndLeftAsItIs) {
  const NoHistoryCase& c = GetParam();
  const testing::TempFolder folder;
  const std::string path = c.make(folder);
  const bool isFile = std::filesystem::is_regular_file(path);
  const std::string before = isFile ? testing::ReadBytes(path) : "";
  for (const bool create : {false, true}) {
    try {
      SqliteStore store(path, {.create = create});
      store.List(std::nullopt);
      store.Add(DescribeCalibration(Calibration(FileOf(99, "new"), "S1", 99)));
      ADD_FAILURE() << "a store was made of " << path;
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), HistoryError::Kind::Failed);
      const std::string message = error.what();
      EXPECT_NE(message.find("the history file " + path), std::string::npos) << message;
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
  }
  if (isFile) {
    EXPECT_EQ(testing::ReadBytes(path), before);
    // Nothing was made beside it either (no journal, no shared-memory file).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, NoHistoryTest,
    ::testing::Values(
        NoHistoryCase{"a_folder",
                      [](const testing::TempFolder& folder) {
                        std::filesystem::create_directory(folder.Path("history.sqlite"));
                        return folder.Path("history.sqlite");
                      },
                      "is a folder, not a file"},
        NoHistoryCase{"a_data_table",
                      [](const testing::TempFolder& folder) {
                        return folder.File("p01.txt", "4.0\t2.9\r\n5.5\t2.6\r\n6.5\t1.8\r\n");
                      },
                      "is not an SQLite database"},
        NoHistoryCase{"another_programs_database",
                      [](const testing::TempFolder& folder) {
                        const std::string path = folder.Path("other.db");
                        RawExecute(path,
                                   "PRAGMA journal_mode = DELETE; "
                                   "CREATE TABLE samples (id INTEGER, ph REAL)");
                        return path;
                      },
                      "a database of another program"},
        NoHistoryCase{"another_programs_database_of_views_alone",
                      [](const testing::TempFolder& folder) {
                        const std::string path = folder.Path("views.db");
                        RawExecute(path,
                                   "PRAGMA journal_mode = DELETE; "
                                   "CREATE VIEW today AS SELECT 7.0 AS ph");
                        return path;
                      },
                      "a database of another program"},
        NoHistoryCase{"a_damaged_header",
                      [](const testing::TempFolder& folder) {
                        const std::string path = HistoryWithEntries(folder, 3);
                        Overwrite(path, 0, std::string(16, '\x5A'));
                        return path;
                      },
                      "is not an SQLite database"},
        NoHistoryCase{"damaged_pages",
                      [](const testing::TempFolder& folder) {
                        const std::string path = HistoryWithEntries(folder, 40);
                        const auto size =
                            static_cast<std::streamoff>(std::filesystem::file_size(path));
                        // Everything after the first page, which lists the tables.
                        Overwrite(path, 4096,
                                  std::string(static_cast<size_t>(size - 4096), '\x5A'));
                        return path;
                      },
                      "is damaged"}),
    testing::CaseName());

TEST(SqliteStore, AMissingFileOrFolderIsSaidAndAReadMakesNothing) {
  const testing::TempFolder folder;
  const std::string missing = folder.Path("history.sqlite");
  try {
    SqliteStore store(missing, {.create = false});
    ADD_FAILURE() << "opened a missing file";
  } catch (const HistoryError& error) {
    EXPECT_NE(std::string(error.what()).find("there is no history file " + missing),
              std::string::npos)
        << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  try {
    SqliteStore store(folder.Path("no-such-folder/history.sqlite"));
    ADD_FAILURE() << "made a file in a missing folder";
  } catch (const HistoryError& error) {
    EXPECT_NE(std::string(error.what()).find("does not exist"), std::string::npos) << error.what();
  }
}

TEST(SqliteStore, AFileThatCanOnlyBeReadListsButRefusesToAdd) {
  const testing::TempFolder folder;
  const std::string path = HistoryWithEntries(folder, 3);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = testing::ReadBytes(path);
  // Root may write any file: the check runs as an unprivileged user then, who
  // may make SQLite's files beside the history, as in one's own data folder.
  ASSERT_EQ(chmod(folder.Root().c_str(), 0777), 0);
  int message[2];
  ASSERT_EQ(pipe(message), 0);
  const int status = InChild([&] {
    close(message[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    SqliteStore store(path, {.create = false});
    if (store.List(std::nullopt).size() != 3) return 4;
    try {
      store.Add(DescribeCalibration(Calibration(FileOf(9, "new"), "S1", 9)));
    } catch (const HistoryError& error) {
      const std::string text = error.what();
      return write(message[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                              : 5;
    }
    return 6;
  });
  close(message[1]);
  std::string said(512, '\0');
  said.resize(
      static_cast<size_t>(std::max<ssize_t>(0, read(message[0], said.data(), said.size()))));
  close(message[0]);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find("the history file " + path + " can only be read"), std::string::npos) << said;
  EXPECT_NE(said.find("nothing was added"), std::string::npos) << said;
  EXPECT_EQ(testing::ReadBytes(path), before);
}

// SQLite makes its working files beside the history even to read it, so a
// history in a folder the user cannot write can be neither read nor made; the
// message says so, naming the folder, and nothing is written.
TEST(SqliteStore, AFolderThatCannotBeWrittenIsNamed) {
  const testing::TempFolder folder;
  const std::filesystem::path locked = folder.Root() / "locked";
  std::filesystem::create_directory(locked);
  const std::string path = (locked / "history.sqlite").string();
  {
    SqliteStore store(path);
    AddCalibration(store, Calibration(FileOf(1, "full"), "S1", 1));
  }
  const std::string before = testing::ReadBytes(path);
  // Writable by anyone, so that only the folder stands in the way; the test
  // runs as an unprivileged user when it runs as root, who may write anything.
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(folder.Root().c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string path;
    bool create;
    std::string message;
  } cases[] = {
      {"read", path, false,
       "the history file " + path +
           " cannot be used: SQLite keeps its working files (history.sqlite-wal, "
           "history.sqlite-shm) beside it, and the folder " +
           locked.string() + " cannot be written by this user; nothing was changed"},
      {"add", path, true,
       "the history file " + path +
           " cannot be used: SQLite keeps its working files (history.sqlite-wal, "
           "history.sqlite-shm) beside it, and the folder " +
           locked.string() + " cannot be written by this user; nothing was changed"},
      {"make", (locked / "new.sqlite").string(), true,
       "the history file " + (locked / "new.sqlite").string() + " cannot be made: the folder " +
           locked.string() + " cannot be written by this user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int message[2];
    ASSERT_EQ(pipe(message), 0);
    const int status = InChild([&] {
      close(message[0]);
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
      try {
        SqliteStore store(c.path, {.create = c.create});
        store.List(std::nullopt);
        if (c.create) store.Add(DescribeCalibration(Calibration(FileOf(9, "new"), "S1", 9)));
      } catch (const HistoryError& error) {
        const std::string text = error.what();
        return write(message[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0
                                                                                                : 5;
      }
      return 6;
    });
    close(message[1]);
    std::string said(1024, '\0');
    said.resize(
        static_cast<size_t>(std::max<ssize_t>(0, read(message[0], said.data(), said.size()))));
    close(message[0]);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, c.message);
  }
  EXPECT_EQ(testing::ReadBytes(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), {}), 1);
  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);  // for the folder's removal
}

TEST(SqliteStore, TheTablesRefuseEveryChangeFromAnyProgram) {
  const testing::TempFolder folder;
  const std::string path = HistoryWithEntries(folder, 2);
  {
    SqliteStore store(path);
    ASSERT_EQ(store.Retire(1, {kMarch5, "wrong buffer"}), RetireOutcome::Retired);
  }
  for (const char* sql :
       {"UPDATE calibrations SET ph0 = 7.0 WHERE id = 2", "DELETE FROM calibrations WHERE id = 2",
        "UPDATE retirements SET reason = 'none'", "DELETE FROM retirements"}) {
    EXPECT_NE(RawExecute(path, sql).find("append-only"), std::string::npos) << sql;
  }
  SqliteStore store(path, {.create = false});
  EXPECT_EQ(store.List(std::nullopt).size(), 2u);
  EXPECT_EQ(store.Show(1)->retired->reason, "wrong buffer");
  EXPECT_EQ(store.Show(2)->params->at(kPh0), 6.5 + 1e-3);
}

TEST(SqliteStore, TheFileIsInWalMode) {
  const testing::TempFolder folder;
  const std::string path = HistoryWithEntries(folder, 1);
  std::string mode;
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_exec(
      db, "PRAGMA journal_mode",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) = values[0];
        return 0;
      },
      &mode, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(mode, "wal");
}

// The history file deleted, or replaced by another history, while a store
// has it open: the changes of the file opened stay with that file, and the
// history at the path afterwards is the one put there, with nothing of the
// other. SQLite left the first file's changes in a WAL at the path, and the
// next history there took them for its own.
TEST(SqliteStore, AFileDeletedOrReplacedWhileOpenLeavesNothingToTheNextAtItsPath) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    const testing::TempFolder folder;
    const std::string path = folder.Path("history.sqlite");
    const std::string moved = folder.Path("moved.sqlite");
    const std::string other = folder.Path("other.sqlite");
    {
      SqliteStore store(other, {.create = true});
      AddCalibration(store, Calibration(FileOf(9, "other"), "S9", 9));
    }
    {
      auto store = std::make_unique<SqliteStore>(path, SqliteStoreOptions{.create = true});
      AddCalibration(*store, Calibration(FileOf(1, "first"), "S1", 1));
      AddCalibration(*store, Calibration(FileOf(2, "second"), "S1", 2));
      // A hard link keeps the first file to look at once it is gone.
      std::filesystem::create_hard_link(path, moved);
      if (replaced) {
        std::filesystem::rename(other, path);
      } else {
        std::filesystem::remove(path);
      }
      store.reset();
    }
    EXPECT_EQ(IntegrityCheck(moved), "ok");
    EXPECT_EQ(SqliteStore(moved).List(std::nullopt).size(), 2u);
    SqliteStore next(path, {.create = true});
    const std::vector<Entry> entries = next.List(std::nullopt);
    ASSERT_EQ(entries.size(), replaced ? 1u : 0u);
    if (replaced) {
      EXPECT_EQ(entries[0].sensor, "S9");
    }
    AddCalibration(next, Calibration(FileOf(3, "third"), "S1", 3));
    EXPECT_EQ(IntegrityCheck(path), "ok");
  }
}

}  // namespace
}  // namespace kalvory
