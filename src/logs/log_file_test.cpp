// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/testing/temp_folder.h"

namespace kalvory {
namespace {

TEST(OpenLogFile, OpensAFileAndSaysWhyAnythingElseCannotBeRead) {
  testing::TempFolder folder;
  const std::string file = folder.File("log.csv", "time,raw\n1,2\n");
  const std::string pipe = folder.Path("pipe");
  // The FIFO exists before the cases are built, so the pipe case opens a real pipe; ASSERT ends
  // the test at once if mkfifo fails, since later cases would fail for the wrong reason.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const struct {
    std::string path;
    LogOpening opening;
    std::string reason;  // empty: opened
    // Only the ordinary file is expected as regular; the pipe opens but is not regular.
    bool regular;
    // 13 is the byte count of "time,raw\n1,2\n" (9 + 4); the pipe has no size, and failed cases
    // never reach this field.
    std::optional<std::uint64_t> size;
  } cases[] = {
      {file, LogOpening::Waiting, "", true, 13},
      {file, LogOpening::NotWaiting, "", true, 13},
      // A pipe without a writer is opened at once when the caller polls it.
      {pipe, LogOpening::NotWaiting, "", false, std::nullopt},
      {folder.Path("missing.csv"), LogOpening::Waiting, "No such file or directory", false,
       std::nullopt},
      {folder.Path(""), LogOpening::NotWaiting, "it is a folder, not a file", false, std::nullopt},
  };
  // Each case either fails with exactly the reason text, or opens with a non-negative descriptor
  // whose kind and size match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto opened = OpenLogFile(c.path, c.opening);
    if (!c.reason.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(opened));
      EXPECT_EQ(std::get<std::string>(opened), c.reason);
      continue;
    }
    // When the open fails unexpectedly, the streamed string is the reason OpenLogFile gave, shown
    // in the failure message.
    ASSERT_TRUE(std::holds_alternative<OpenedLog>(opened)) << std::get<std::string>(opened);
    const OpenedLog& log = std::get<OpenedLog>(opened);
    EXPECT_GE(log.fd.get(), 0);
    EXPECT_EQ(log.regular, c.regular);
    EXPECT_EQ(log.size, c.size);
  }
}

// Surrounding spaces and tabs are ignored; blank input gives neither offset nor zone, and "+05:30"
// gives 5 * 60 + 30 = 330 minutes.
TEST(ParsePlacement, TakesNothingAnOffsetOrAZoneAndNamesWhatItCannotRead) {
  const struct {
    std::string typed;
    std::optional<std::chrono::minutes> offset;
    std::string zone;    // the zone's name, empty for none
    std::string reason;  // empty: read
  } cases[] = {
      {"", std::nullopt, "", ""},
      {" \t", std::nullopt, "", ""},
      {" +05:30\t", std::chrono::minutes(330), "", ""},
      {"-05:00", std::chrono::minutes(-300), "", ""},
      {" Europe/Berlin ", std::nullopt, "Europe/Berlin", ""},
      {"Mars/Olympus", std::nullopt, "",
       "'Mars/Olympus' is neither a UTC offset such as -05:00 nor a time zone such as "
       "Europe/Berlin."},
  };
  // A non-empty reason means the text is refused with exactly that message; otherwise the offset
  // and the zone's name must both match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto placement = ParsePlacement(c.typed);
    if (!c.reason.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(placement));
      EXPECT_EQ(std::get<std::string>(placement), c.reason);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<StampPlacement>(placement));
    const StampPlacement& place = std::get<StampPlacement>(placement);
    EXPECT_EQ(place.utcOffset, c.offset);
    // A null zone counts as the empty name, so offset-only and empty cases expect "".
    EXPECT_EQ(place.zone == nullptr ? std::string() : std::string(place.zone->name()), c.zone);
  }
}

}  // namespace
}  // namespace kalvory
