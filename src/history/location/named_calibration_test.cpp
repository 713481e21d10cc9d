// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/location/named_calibration.h"

#include <gtest/gtest.h>

#include "base/testing/case_name.h"
#include "base/testing/temp_folder.h"
#include "history/history_changes.h"
#include "history/history_store.h"
#include "history/location/history_location.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

using testing::PrintTo;

const UtcTime kMonday = std::chrono::sys_days(std::chrono::year(2024) / 4 / 1);

// Sensor S1 with three calibrations a day apart, the last one retired, and
// sensor S2 whose only calibration is retired.
class NamedCalibrationTest : public ::testing::Test {
 protected:
  NamedCalibrationTest() {
    for (int i = 0; i < 4; ++i) {
      texts_.push_back(testing::SigmoidCalibrationFile({0.42 - 0.01 * i, 3.13, 6.81, 0.85},
                                                       std::nullopt, "cal" + std::to_string(i)));
    }
    const auto store = OpenHistoryStore(place_.location, {.create = true});
    for (size_t i = 0; i < texts_.size(); ++i) {
      EXPECT_EQ(AddCalibration(*store, {.fileText = texts_[i],
                                        .sensor = i < 3 ? "S1" : "S2",
                                        .created = kMonday + std::chrono::days(i)})
                    .result,
                AddOutcome::Result::Added);
    }
    store->Retire(3, {kMonday + std::chrono::days(9), "cracked"});
    store->Retire(4, {kMonday + std::chrono::days(9), "lost"});
  }

  testing::TempFolder folder_;
  HistoryPlace place_{folder_.Path("history.sqlite"), false};
  std::vector<std::string> texts_;
};

TEST_F(NamedCalibrationTest, AnEntryAndASensorsLatestActiveCalibrationComeWithTheirEntry) {
  const struct {
    std::string argument;
    EntryId entry;
  } cases[] = {{"history:3", 3}, {"history:1", 1}, {"sensor:S1", 2}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.argument);
    const NamedCalibrationRead read = ReadNamedCalibration(test.argument, place_);
    ASSERT_TRUE(read.calibration) << read.error;
    EXPECT_EQ(read.calibration->text, texts_[static_cast<size_t>(test.entry - 1)]);
    ASSERT_TRUE(read.calibration->entry);
    EXPECT_EQ(read.calibration->entry->id, test.entry);
    EXPECT_NE(read.calibration->name.find("entry " + std::to_string(test.entry) + " of"),
              std::string::npos);
  }
}

TEST_F(NamedCalibrationTest, AFileIsReadAsItIsWithoutOpeningTheHistory) {
  const std::string path = folder_.File("history:2", texts_[0]);  // a file may be named so
  const HistoryPlace nowhere{folder_.Path("missing/history.sqlite"), false};
  const NamedCalibrationRead read = ReadNamedCalibration(path, nowhere);
  ASSERT_TRUE(read.calibration) << read.error;
  EXPECT_EQ(read.calibration->text, texts_[0]);
  EXPECT_FALSE(read.calibration->entry);
  EXPECT_EQ(read.calibration->name, "\"" + path + "\"");
  EXPECT_EQ(read.calibration->path, path);
}

struct RefusalCase {
  std::string name;
  std::string argument;
  std::string message;  // a part of the error
  bool failed = false;  // the history failed, rather than refused the name
  bool historyMissing = false;
};

class NamedCalibrationRefusals : public NamedCalibrationTest,
                                 public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NamedCalibrationRefusals, NameTheCulprit) {
  const RefusalCase& test = GetParam();
  const HistoryPlace missing{folder_.Path("elsewhere.sqlite"), false};
  const NamedCalibrationRead read =
      ReadNamedCalibration(test.argument, test.historyMissing ? missing : place_);
  EXPECT_FALSE(read.calibration);
  EXPECT_EQ(read.failed, test.failed);
  EXPECT_NE(read.error.find(test.message), std::string::npos) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    NamedCalibration, NamedCalibrationRefusals,
    ::testing::Values(
        RefusalCase{"no_such_entry", "history:9", "there is no entry 9 in the history file"},
        RefusalCase{"entry_zero", "history:0", "history:0: an entry is named by its number"},
        RefusalCase{"entry_not_a_number", "history:two", "an entry is named by its number"},
        RefusalCase{"entry_with_a_sign", "history:+2", "an entry is named by its number"},
        RefusalCase{"sensor_unknown", "sensor:S9", "has no active calibration of the sensor 'S9'"},
        RefusalCase{"sensor_all_retired", "sensor:S2",
                    "has no active calibration of the sensor 'S2'"},
        RefusalCase{"file_missing", "nowhere.json",
                    "Cannot read the calibration file \"nowhere.json\""},
        RefusalCase{"history_missing", "sensor:S1", "there is no history file", true, true}),
    testing::CaseName());

TEST(NamedCalibration, AHistoryNameWithoutAPlaceForTheHistoryIsRefused) {
  const NamedCalibrationRead read = ReadNamedCalibration("sensor:S1", std::nullopt);
  EXPECT_FALSE(read.calibration);
  EXPECT_FALSE(read.failed);
  EXPECT_NE(read.error.find("sensor:S1 names the history"), std::string::npos) << read.error;
}

}  // namespace
}  // namespace kalvory
