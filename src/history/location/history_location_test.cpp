// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/location/history_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/testing/temp_folder.h"

namespace kalvory {
namespace {

TEST(HistoryLocation, TheDefaultFileFollowsTheXdgRule) {
  EXPECT_EQ(DefaultHistoryPath("/data/ann", "/home/ann"), "/data/ann/kalvory/history.sqlite");
  EXPECT_EQ(DefaultHistoryPath(std::nullopt, "/home/ann"),
            "/home/ann/.local/share/kalvory/history.sqlite");
  // Empty or relative: as if it were not set.
  EXPECT_EQ(DefaultHistoryPath("", "/home/ann"), "/home/ann/.local/share/kalvory/history.sqlite");
  EXPECT_EQ(DefaultHistoryPath("data", "/home/ann"),
            "/home/ann/.local/share/kalvory/history.sqlite");
  EXPECT_EQ(DefaultHistoryPath(std::nullopt, std::nullopt), std::nullopt);
  EXPECT_EQ(DefaultHistoryPath("", "home"), std::nullopt);
}

TEST(HistoryLocation, OnlyPostgresUrisNameADatabaseServer) {
  EXPECT_TRUE(IsPostgresUri("postgresql://lab@db.example/kalvory"));
  EXPECT_TRUE(IsPostgresUri("postgres://db.example"));
  EXPECT_FALSE(IsPostgresUri("postgresql.sqlite"));
  EXPECT_FALSE(IsPostgresUri("./postgresql://x"));
  EXPECT_FALSE(IsPostgresUri("host=db.example dbname=kalvory"));
}

TEST(HistoryLocation, TheDefaultFolderIsMadeForTheUserAloneAndOnlyWhenAsked) {
  const testing::TempFolder folder;
  const std::string path = folder.Path("share/kalvory/history.sqlite");
  EXPECT_THROW(OpenHistoryStore(path, {}), HistoryError);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("share")));
  EXPECT_THROW(OpenHistoryStore(path, {.create = false, .makeFolder = true}), HistoryError);
  EXPECT_FALSE(std::filesystem::exists(folder.Path("share")));

  const std::unique_ptr<HistoryStore> store = OpenHistoryStore(path, {.makeFolder = true});
  EXPECT_EQ(store->Name(), "the history file " + path);
  struct stat status {};
  ASSERT_EQ(stat(folder.Path("share/kalvory").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace kalvory
