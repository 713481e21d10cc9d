// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/location/history_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "base/testing/temp_folder.h"

namespace kalvory {
namespace {

TEST(HistoryLocation, TheDefaultFileFollowsTheXdgRule) {
  EXPECT_EQ(DefaultHistoryPath("/data/ann", "/home/ann"), "/data/ann/kalvory/history.sqlite");
  EXPECT_EQ(DefaultHistoryPath(std::nullopt, "/home/ann"),
            "/home/ann/.local/share/kalvory/history.sqlite");
  // Empty or relative: as if it were not set.
  EXPECT_EQ(DefaultHistoryPath("", "/home/ann"), "/home/ann/.local/share/kalvory/history.sqlite");
  // A relative XDG_DATA_HOME is ignored just as an empty one is.
  EXPECT_EQ(DefaultHistoryPath("data", "/home/ann"),
            "/home/ann/.local/share/kalvory/history.sqlite");
  EXPECT_EQ(DefaultHistoryPath(std::nullopt, std::nullopt), std::nullopt);
  // A relative HOME gives no folder either, so with XDG_DATA_HOME empty there is no default at
  // all.
  EXPECT_EQ(DefaultHistoryPath("", "home"), std::nullopt);
}

TEST(HistoryLocation, OnlyPostgresUrisNameADatabaseServer) {
  EXPECT_TRUE(IsPostgresUri("postgresql://lab@db.example/kalvory"));
  EXPECT_TRUE(IsPostgresUri("postgres://db.example"));
  EXPECT_FALSE(IsPostgresUri("postgresql.sqlite"));
  // The scheme has to open the location; the same text found later in it does not count.
  EXPECT_FALSE(IsPostgresUri("./postgresql://x"));
  // The libpq keyword form is not recognised here, so it would be opened as a file.
  EXPECT_FALSE(IsPostgresUri("host=db.example dbname=kalvory"));
}

TEST(HistoryLocation, TheDefaultFolderIsMadeForTheUserAloneAndOnlyWhenAsked) {
  const testing::TempFolder folder;
  const std::string path = folder.Path("share/kalvory/history.sqlite");
  // With the defaults (create on, makeFolder off), SQLite cannot make a file inside a missing
  // folder, so the open throws and no folder appears.
  EXPECT_THROW(OpenHistoryStore(path, {}), HistoryError);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("share")));
  // makeFolder without create makes nothing, so the read fails on the missing file.
  EXPECT_THROW(OpenHistoryStore(path, {.create = false, .makeFolder = true}), HistoryError);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("share")));

  // Only create and makeFolder together build share/kalvory and then the file.
  const std::unique_ptr<HistoryStore> store = OpenHistoryStore(path, {.makeFolder = true});
  EXPECT_EQ(store->Name(), "the history file " + path);
  struct stat status {};
  ASSERT_EQ(stat(folder.Path("share/kalvory").c_str(), &status), 0);
  // Only the permission bits are compared: read, write and search for the user alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST(HistoryLocation, APostgresUriOpensThePostgresModuleAndItsErrorsCrossAsTheyAre) {
  const testing::TempFolder folder;
  const std::filesystem::path built = KALVORY_POSTGRES_MODULE_FILE;
  // A host given as a folder path makes libpq look for a socket in that folder; the empty temp
  // folder has none, so the connection fails.
  const std::string noServer = "postgresql:///kalvory?host=" + folder.Path("no-server");
  const struct {
    const char* name;
    std::string uri;
    std::filesystem::path module;
    HistoryError::Kind kind;
    std::string message;
  } cases[] = {
      {"missing_module", "postgresql://lab@db.example/kalvory", folder.Path("kalvory-postgres.so"),
       HistoryError::Kind::Failed,
       "cannot use a PostgreSQL history: its module " + folder.Path("kalvory-postgres.so") +
           " is missing"},
      {"module_that_does_not_load", "postgresql://lab@db.example/kalvory",
       folder.File("empty.so", ""), HistoryError::Kind::Failed,
       "cannot use a PostgreSQL history: its module " + folder.Path("empty.so") +
           " does not load: " + folder.Path("empty.so") + ": file too short"},
      // Said by libpq in the module, thrown there and caught here by kind.
      {"no_server", noServer, built, HistoryError::Kind::Failed,
       "cannot connect to the PostgreSQL database kalvory on " + folder.Path("no-server") + ": "},
      {"unreadable_uri", "postgresql://lab@[db.example/kalvory", built, HistoryError::Kind::Refused,
       "the PostgreSQL address is not a connection URI"},
  };
  // Every case has to throw. Only the start of each message is compared, because libpq's own
  // reason follows the last colon.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // create is off, so even a connection that succeeded would make no tables.
      OpenHistoryStore(c.uri, {.create = false, .postgresModule = c.module});
      ADD_FAILURE() << "opened " << c.uri;
    } catch (const HistoryError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_TRUE(std::string_view(error.what()).starts_with(c.message)) << error.what();
    }
  }
}

}  // namespace
}  // namespace kalvory
