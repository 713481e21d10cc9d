// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration file of version 2, kind "recalibration": written, read
// back as its base's kind would be, and refused when damaged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "calibration/calibration_file.h"
#include "calibration/temperature_calibration.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Json = nlohmann::ordered_json;

// 64 lowercase hex characters, a form that derivation.base_sha256 accepts. The same length in
// uppercase is refused in a damaged case below.
const std::string kHash(64, 'c');

// A calibration at one temperature with a full analysis: residual SD, t value, a symmetric 4×4
// covariance of the four parameters, and a usable range.
Calibration Plain() {
  Calibration c;
  c.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  c.params = {0.2496, 2.3528, 7.083, 0.587};
  c.phMin = 3.05;
  c.phMax = 11.2;
  c.residualSd = 0.0117;
  c.t975 = 2.03;
  c.covariance = Matrix{{4.1e-5, 1.3e-6, 2.2e-5, 6.0e-6},
                        {1.3e-6, 5.3e-5, -2.5e-5, 7.1e-6},
                        {2.2e-5, -2.5e-5, 9.4e-5, 1.2e-6},
                        {6.0e-6, 7.1e-6, 1.2e-6, 3.3e-5}};
  // The fields are from, to, threshold and best U95, in the order AnalysisOf writes them.
  c.usableRange = UsableRange{4.5, 9.7, 0.1, 0.031};
  return c;
}

// The same four parameters, now over temperatures. Its usable range is removed, so the file writes
// usable_range as null.
Calibration OverTemperatures() {
  Calibration c = Plain();
  c.usableRange.reset();
  TemperatureDependence d;
  d.model.referenceTemperature = 22.5;
  // Two of the four parameters vary, which makes six in all. Each varying one is followed by an
  // extra parameter: -0.0041 after 2.3528, and -0.0094 after 7.083.
  d.model.varies = {false, true, true, false};
  d.params = {0.2496, 2.3528, -0.0041, 7.083, -0.0094, 0.587};
  // The two added parameters have tiny variances and no covariance with the rest.
  d.covariance = Matrix{{4.1e-5, 0, 0, 2.2e-5, 0, 6.0e-6},
                        {0, 5.3e-5, 0, -2.5e-5, 0, 7.1e-6},
                        {0, 0, 1e-8, 0, 0, 0},
                        {2.2e-5, -2.5e-5, 0, 9.4e-5, 0, 1.2e-6},
                        {0, 0, 0, 0, 1e-8, 0},
                        {6.0e-6, 7.1e-6, 0, 1.2e-6, 0, 3.3e-5}};
  d.temperatureMin = 10.0;
  d.temperatureMax = 40.0;
  d.rangeThreshold = 0.15;
  c.temperature = d;
  // params and covariance hold the calibration at the reference temperature of 22.5 °C, as
  // CalibrationAtTemperature gives it.
  const Calibration atReference = CalibrationAtTemperature(c, d.model.referenceTemperature);
  c.params = atReference.params;
  c.covariance = atReference.covariance;
  return c;
}

// "two-point" is paired with exactly the changed list the reader requires for that mode. Each
// buffer is pH, raw and temperature. The second buffer has no temperature, so it must read back
// without one.
const Derivation kDerivation{.baseSha256 = kHash,
                             .mode = "two-point",
                             .changed = {"I(R,min)", "I(R,max)"},
                             .buffers = {{5.583, 2.1, 14.0}, {8.583, 0.4, std::nullopt}}};

// This is the analysis section in JSON, built from the calibration's statistics. It dereferences
// residualSd, t975 and covariance, so all three must be set.
Json AnalysisOf(const Calibration& c) {
  Json covariance = Json::array();
  for (const auto& row : *c.covariance) covariance.push_back(row);
  Json range = nullptr;
  if (c.usableRange) {
    range = {{"from", c.usableRange->from},
             {"to", c.usableRange->to},
             {"threshold", c.usableRange->threshold},
             {"best_u95", c.usableRange->bestU95}};
  }
  // warnings is written as an empty list.
  return {{"residual_sd", *c.residualSd},
          {"t_975", *c.t975},
          {"covariance", covariance},
          {"usable_range", range},
          {"warnings", Json::array()}};
}

std::string Written(const Calibration& c) {
  // A table over temperatures has three columns and rows of three numbers. A plain table has [pH,
  // raw] rows, which the last damaged case turns into triples.
  const Json table =
      c.temperature ? Json{{"name", "t.csv"},
                           {"columns", {"temperature", "pH", "raw"}},
                           {"points", {{10.0, 3.05, 2.3}, {40.0, 11.2, 0.3}, {25.0, 7.0, 1.4}}}}
                    : Json{{"name", "p.csv"}, {"points", {{3.05, 2.3}, {11.2, 0.3}}}};
  // The created time and program version are fixed, so the written text is the same on every run.
  return RecalibrationKindFileText({.calibration = c,
                                    .analysis = AnalysisOf(c),
                                    .derivation = kDerivation,
                                    .table = table,
                                    .created = "2026-03-05T14:07:00+01:00",
                                    .programVersion = "0.2.0"});
}

// Read back, a recalibration is the calibration it was written from, plain
// or over temperatures, with its derivation as written.
TEST(RecalibrationKindFile, ReadsBackTheCalibrationAndItsDerivation) {
  // Both kinds go through the same writer and the same reader.
  for (const Calibration& c : {Plain(), OverTemperatures()}) {
    SCOPED_TRACE(c.temperature ? "over temperatures" : "plain");
    const std::string text = Written(c);
    const Json json = Json::parse(text);
    EXPECT_EQ(json["version"], 2);
    EXPECT_EQ(json["kind"], "recalibration");
    // ReadCalibrationFile returns the calibration together with the derivation it was written
    // with.
    const CalibrationFileRead read = ReadCalibrationFile(text);
    const Calibration& back = read.calibration;
    EXPECT_EQ(back.params, c.params);
    EXPECT_EQ(back.covariance, c.covariance);
    // phMin and phMax come back exactly as set in Plain.
    EXPECT_EQ(back.phMin, 3.05);
    EXPECT_EQ(back.phMax, 11.2);
    EXPECT_EQ(back.residualSd, c.residualSd);
    EXPECT_EQ(back.t975, c.t975);
    // Only the presence of the usable range is compared here. The range itself is not compared.
    EXPECT_EQ(back.usableRange.has_value(), c.usableRange.has_value());
    ASSERT_EQ(back.temperature.has_value(), c.temperature.has_value());
    if (c.temperature) {
      EXPECT_EQ(back.temperature->params, c.temperature->params);
      EXPECT_EQ(back.temperature->covariance, c.temperature->covariance);
      EXPECT_EQ(back.temperature->model.varies, c.temperature->model.varies);
      // The threshold is read back exactly as written.
      EXPECT_EQ(back.temperature->rangeThreshold, 0.15);
    }
    ASSERT_TRUE(read.derivation);
    EXPECT_EQ(read.derivation->baseSha256, kHash);
    EXPECT_EQ(read.derivation->mode, "two-point");
    EXPECT_EQ(read.derivation->changed, kDerivation.changed);
    ASSERT_EQ(read.derivation->buffers.size(), 2u);
    EXPECT_EQ(read.derivation->buffers[0].temperature, 14.0);
    EXPECT_EQ(read.derivation->buffers[1].raw, 0.4);
    // A buffer written without a temperature reads back without one, not as zero.
    EXPECT_FALSE(read.derivation->buffers[1].temperature);
  }
  // A plain calibration does not gain a temperature dependence on reading.
  EXPECT_FALSE(ReadCalibrationFile(Written(Plain())).calibration.temperature);
}

// The buffers are read one by one, not kept as members: a recalibration from
// many buffers is read whole.
TEST(RecalibrationKindFile, ReadsManyBuffers) {
  // The two buffers of kDerivation and 500 more make 502.
  Json file = Json::parse(Written(Plain()));
  Json& buffers = file["derivation"]["buffers"];
  for (int i = 0; i < 500; ++i) buffers.push_back({{"ph", 7.0}, {"raw", 1.0}, {"temperature", i}});
  const CalibrationFileRead read = ReadCalibrationFile(file.dump());
  ASSERT_TRUE(read.derivation);
  EXPECT_EQ(read.derivation->buffers.size(), 502u);
  // The last added temperature is the integer 499, read back as the double 499.0.
  EXPECT_EQ(read.derivation->buffers.back().temperature, 499.0);
}

struct DamagedCase {
  std::string name;
  // A JSON pointer such as "/derivation/mode".
  std::string pointer;      // into the plain file
  std::string replacement;  // JSON text; "remove" removes the member
  std::string message;      // what the error says, in part
};

class DamagedRecalibrationFileTest : public ::testing::TestWithParam<DamagedCase> {};

// Each case damages one member of the plain file. ParseCalibrationFile must then throw
// CalibrationFileError, with a message that contains the expected text.
TEST_P(DamagedRecalibrationFileTest, SaysWhatIsWrong) {
  const DamagedCase& c = GetParam();
  Json file = Json::parse(Written(Plain()));
  const Json::json_pointer pointer(c.pointer);
  if (c.replacement == "remove") {
    // Removing a member erases the pointer's last token from its parent object.
    file[pointer.parent_pointer()].erase(pointer.back());
  } else {
    file[pointer] = Json::parse(c.replacement);
  }
  try {
    ParseCalibrationFile(file.dump());
    // Reaching this line means the damaged file was accepted.
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    // Only a part of the message must match, so a longer message still passes.
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
}

// In these messages, buffers are counted from 1 where the pointers count from 0. Removing a
// buffer's temperature member makes that buffer invalid, so the member must be present even when
// it has no value. Setting the mode to "offset" leaves the "two-point" changed list in place, so
// the mismatch is reported on "derivation.changed".
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedRecalibrationFileTest,
    ::testing::Values(
        DamagedCase{"no_derivation", "/derivation", "remove", "\"derivation\" is missing"},
        DamagedCase{"a_derivation_that_is_no_object", "/derivation", "[]",
                    "\"derivation\" must be an object"},
        DamagedCase{"no_base_hash", "/derivation/base_sha256", "remove",
                    "\"derivation.base_sha256\" is missing"},
        DamagedCase{"a_short_base_hash", "/derivation/base_sha256", R"("ab12")",
                    "\"derivation.base_sha256\" must be a SHA-256 digest"},
        DamagedCase{"an_uppercase_base_hash", "/derivation/base_sha256",
                    "\"" + std::string(64, 'C') + "\"",
                    "\"derivation.base_sha256\" must be a SHA-256 digest"},
        DamagedCase{"an_unknown_mode", "/derivation/mode", R"("three-point")",
                    "\"derivation.mode\" must be \"two-point\", \"gain\" or \"offset\""},
        DamagedCase{"a_mode_that_is_no_string", "/derivation/mode", "2",
                    "\"derivation.mode\" must be a string"},
        DamagedCase{"a_changed_parameter_that_is_none", "/derivation/changed", R"(["pKa"])",
                    "\"derivation.changed\" must be a list"},
        DamagedCase{"a_changed_list_the_mode_does_not_move", "/derivation/changed", R"(["pH0"])",
                    "\"derivation.changed\" must be [\"I(R,min)\",\"I(R,max)\"] for the mode "
                    "\"two-point\""},
        DamagedCase{"an_offset_that_moved_the_plateaus", "/derivation/mode", R"("offset")",
                    "\"derivation.changed\" must be [\"pH0\"] for the mode \"offset\""},
        DamagedCase{"a_recalibration_of_version_1", "/version", "1",
                    "\"kind\" belongs to a file of version 2"},
        DamagedCase{"no_buffers", "/derivation/buffers", "[]",
                    "\"derivation.buffers\" must be a list of the buffers"},
        DamagedCase{"buffers_that_are_no_list", "/derivation/buffers", R"({"ph": 7})",
                    "\"derivation.buffers\" must be a list of the buffers"},
        DamagedCase{"a_buffer_without_temperature", "/derivation/buffers/1/temperature", "remove",
                    "\"derivation.buffers\": buffer 2 must be an object"},
        DamagedCase{"a_raw_value_that_is_text", "/derivation/buffers/0/raw", R"("0.4")",
                    "\"derivation.buffers\": buffer 1 must be an object"},
        DamagedCase{"a_buffer_that_is_a_list", "/derivation/buffers/0", "[5.5, 2.1, null]",
                    "\"derivation.buffers\": buffer 1 must be an object"},
        DamagedCase{"a_buffer_with_a_nested_ph", "/derivation/buffers/1/ph", R"({"value": 8})",
                    "\"derivation.buffers\": buffer 2 must be an object"},
        DamagedCase{"no_temperature_member", "/temperature", "remove",
                    "\"temperature\" is missing"},
        DamagedCase{"a_temperature_that_is_a_number", "/temperature", "25",
                    "\"temperature\" must be an object, or null"},
        DamagedCase{"a_plain_one_without_params", "/params", "remove", "\"params\" is missing"},
        DamagedCase{"a_table_of_triples_for_a_plain_one", "/table/points",
                    "[[10, 3, 2], [40, 11, 0.3]]", "\"table.points\" must be a list of [pH, raw]"}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory
