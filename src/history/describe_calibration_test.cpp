// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/describe_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "base/testing/file_bytes.h"
#include "calibration/calibration_file.h"
#include "history/content_hash.h"
#include "history/history_store.h"
#include "history/measured_parameters.h"
#include "history/testing/calibration_files.h"

namespace kalvory {
namespace {

constexpr SigmoidValues kParams = {0.421, 3.130, 6.805, 0.846};
constexpr SigmoidValues kErrors = {0.0213, 0.0377, 0.0412, 0.0298};
const UtcTime kMarch5 =
    std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + std::chrono::hours(13);

CalibrationToAdd ToAdd(std::string_view text) {
  return {.fileText = text, .sensor = "PSt3-0417", .created = kMarch5};
}

// The message of the error that describing throws, or "" when none.
std::string Refusal(const CalibrationToAdd& calibration) {
  try {
    DescribeCalibration(calibration);
  } catch (const HistoryError& error) {
    EXPECT_EQ(error.kind(), HistoryError::Kind::Refused);
    return error.what();
  } catch (const CalibrationFileError& error) {
    return error.what();
  }
  return "";
}

TEST(DescribeCalibration, ASigmoidFileGivesItsParametersAndTheRootsOfItsVariances) {
  const std::string text = testing::SigmoidCalibrationFile(kParams, kErrors, "p01");
  CalibrationToAdd calibration = ToAdd(text);
  calibration.operatorName = "Ann";
  calibration.note = "after cleaning";
  const NewEntry entry = DescribeCalibration(calibration);
  EXPECT_EQ(entry.sensor, "PSt3-0417");
  EXPECT_EQ(entry.created, kMarch5);
  EXPECT_EQ(entry.operatorName, "Ann");
  EXPECT_EQ(entry.note, "after cleaning");
  EXPECT_EQ(entry.kind, CalibrationKind::Full);
  EXPECT_FALSE(entry.base);
  ASSERT_TRUE(entry.params);
  EXPECT_EQ(*entry.params, kParams);
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    ASSERT_TRUE(entry.standardErrors[k]);
    // The file holds the variance se²; its root gives se back to the last bit or next to it.
    EXPECT_NEAR(*entry.standardErrors[k], kErrors[k], 1e-16) << k;
  }
  EXPECT_EQ(entry.fileText, text);
  EXPECT_EQ(entry.contentHash, ContentHash(text));
}

TEST(DescribeCalibration, ARecalibrationIsKeptWithItsBaseAndABaseAloneMakesNone) {
  const std::string text = testing::SigmoidCalibrationFile(kParams, kErrors, "p01");
  CalibrationToAdd calibration = ToAdd(text);
  calibration.recalibration = true;
  calibration.base = 7;
  NewEntry entry = DescribeCalibration(calibration);
  EXPECT_EQ(entry.kind, CalibrationKind::Recalibration);
  EXPECT_EQ(entry.base, 7);
  EXPECT_TRUE(entry.params);

  calibration.base.reset();  // a base from outside the history
  entry = DescribeCalibration(calibration);
  EXPECT_EQ(entry.kind, CalibrationKind::Recalibration);
  EXPECT_FALSE(entry.base);

  // The history's rule: only a recalibration has a base.
  calibration.recalibration = false;
  calibration.base = 7;
  entry = DescribeCalibration(calibration);
  EXPECT_EQ(entry.kind, CalibrationKind::Full);
  EXPECT_FALSE(entry.base);
}

// A recalibration file of the mode, derived from a plain calibration.
std::string RecalibrationFile(std::string_view mode, std::vector<std::string> changed) {
  return testing::RecalibrationFile(mode, std::move(changed), std::string(64, '0'), "p01");
}

// A file of kind "recalibration" says what it is: added as a file, it is a
// recalibration, with its parameters as any other.
TEST(DescribeCalibration, ARecalibrationFileIsARecalibrationWhoeverAddsIt) {
  const std::string text = RecalibrationFile("gain", {"I(R,min)", "I(R,max)"});
  const NewEntry entry = DescribeCalibration(ToAdd(text));
  EXPECT_EQ(entry.kind, CalibrationKind::Recalibration);
  EXPECT_FALSE(entry.base);
  // The base as the file names it, by which the add links the entry.
  EXPECT_EQ(entry.baseHash, std::string(64, '0'));
  ASSERT_TRUE(entry.params);
  EXPECT_EQ(*entry.params, kParams);
  EXPECT_TRUE(entry.standardErrors[3]);
  EXPECT_EQ(entry.fileText, text);
}

// A recalibration measured what its derivation moved; its kept parameters are
// its base's. A file without a derivation measured all four.
TEST(MeasuredBy, ARecalibrationMeasuredWhatItsModeMoved) {
  EXPECT_EQ(MeasuredBy(RecalibrationFile("two-point", {"I(R,min)", "I(R,max)"})),
            (MeasuredParameters{true, true, false, false}));
  EXPECT_EQ(MeasuredBy(RecalibrationFile("offset", {"pH0"})),
            (MeasuredParameters{false, false, true, false}));
  EXPECT_EQ(MeasuredBy(testing::SigmoidCalibrationFile(kParams, kErrors, "p01")), kAllMeasured);
  EXPECT_THROW(MeasuredBy("{}"), CalibrationFileError);
}

TEST(DescribeCalibration, AFittedFileGivesTheStandardErrorsItsAnalysisPrinted) {
  // Written by `kalvory --fit examples/p02.txt --calibration`.
  const std::string text = testing::ReadBytes(std::string(KALVORY_SOURCE_DIR) +
                                              "/src/history/testdata/p02-calibration.json");
  const NewEntry entry = DescribeCalibration(ToAdd(text));
  ASSERT_TRUE(entry.params);
  EXPECT_EQ(*entry.params, (SigmoidValues{0.3150057111548471, 2.0827978743735889, 6.32122650351711,
                                          0.51402745332460054}));
  const SigmoidValues printed = {0.004413017143952877, 0.0031728942358285866, 0.006829045463797154,
                                 0.005991944661780125};
  for (size_t k = 0; k < kSigmoidParams; ++k) {
    ASSERT_TRUE(entry.standardErrors[k]);
    EXPECT_DOUBLE_EQ(*entry.standardErrors[k], printed[k]) << k;
  }
}

TEST(DescribeCalibration, MissingOrUnusableVariancesGiveNoStandardErrors) {
  EXPECT_EQ(DescribeCalibration(ToAdd(testing::SigmoidCalibrationFile(kParams, {}, "ill")))
                .standardErrors,
            StandardErrors{});
  // A covariance whose diagonal has two zero variances.
  const std::string odd =
      testing::SigmoidCalibrationFileWithVariances(kParams, {0.0, 0.0, 1.7e-3, 8.9e-4}, "odd");
  const NewEntry entry = DescribeCalibration(ToAdd(odd));
  EXPECT_FALSE(entry.standardErrors[0]);
  EXPECT_FALSE(entry.standardErrors[1]);
  EXPECT_TRUE(entry.standardErrors[2]);
  EXPECT_TRUE(entry.params);
  // A negative variance is a damaged file, which the history never takes.
  EXPECT_THROW(DescribeCalibration(ToAdd(testing::SigmoidCalibrationFileWithVariances(
                   kParams, {-4.5e-4, 2.1e-4, 1.7e-3, 8.9e-4}, "negative"))),
               CalibrationFileError);
}

TEST(DescribeCalibration, AnotherModelIsKeptWithoutSigmoidParameters) {
  const std::string text = testing::ExponentialCalibrationFile(3.2, -0.41, "exp");
  const NewEntry entry = DescribeCalibration(ToAdd(text));
  EXPECT_FALSE(entry.params);
  EXPECT_EQ(entry.standardErrors, StandardErrors{});
  EXPECT_EQ(entry.fileText, text);
}

TEST(DescribeCalibration, EmptyOperatorAndNoteAreNotRecorded) {
  const std::string text = testing::SigmoidCalibrationFile(kParams, kErrors, "p01");
  CalibrationToAdd calibration = ToAdd(text);
  calibration.operatorName = "";
  calibration.note = "";
  const NewEntry entry = DescribeCalibration(calibration);
  EXPECT_FALSE(entry.operatorName);
  EXPECT_FALSE(entry.note);
}

TEST(DescribeCalibration, RefusesWhatCannotBeKeptNamingIt) {
  const std::string text = testing::SigmoidCalibrationFile(kParams, kErrors, "p01");
  CalibrationToAdd badSensor = ToAdd(text);
  badSensor.sensor = "S1 ";
  EXPECT_NE(Refusal(badSensor).find("sensor's name"), std::string::npos);
  CalibrationToAdd badNote = ToAdd(text);
  badNote.note = "a\x1b[31m red note";
  EXPECT_NE(Refusal(badNote).find("the note"), std::string::npos);
  CalibrationToAdd badOperator = ToAdd(text);
  badOperator.operatorName = "Zo\xEB";
  EXPECT_NE(Refusal(badOperator).find("operator's name"), std::string::npos);
  EXPECT_NE(Refusal(ToAdd("pH\traw\n4.0\t2.9\n")).find("not valid JSON"), std::string::npos);
  EXPECT_NE(Refusal(ToAdd(R"({"format": "kalvory-calibration", "version": 7})")).find("version 7"),
            std::string::npos);
}

TEST(ContentHash, IsSha256InLowercaseHex) {
  // The hashes of histories already kept must not change: FIPS 180-2's
  // examples (one block, a message whose padding spills into a second block,
  // a million bytes), a whole block, every byte value, and a calibration file
  // as sha256sum prints its hash.
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  const struct {
    const char* name;
    std::string bytes;
    std::string_view sha256;
  } cases[] = {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"one_whole_block", std::string(64, 'a'),
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {"a_million_bytes", std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"every_byte_value", everyByte,
       "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
      {"calibration_file",
       testing::ReadBytes(std::string(KALVORY_SOURCE_DIR) +
                          "/src/history/testdata/p02-calibration.json"),
       "2b6e496086d3bc5a7f063b2a4288757377b2acb1883d28dc97f6a67eea383d1f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentHash(c.bytes), c.sha256) << c.name;
  }
}

}  // namespace
}  // namespace kalvory
