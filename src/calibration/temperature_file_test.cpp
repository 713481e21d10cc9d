// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration file of version 2, kind "temperature": written, read back,
// and refused when damaged.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using Json = nlohmann::ordered_json;

// A calibration over temperatures with pH0 and I(R,max) lines in T and the
// other two constant, as a joint fit gives it.
Calibration OverTemperatures() {
  // The model term is the sigmoid with a, b, c, d standing for the four parameters.
  Calibration c;
  c.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  c.phMin = 3.97;
  c.phMax = 10.03;
  c.residualSd = 0.00904;
  c.t975 = 2.0154;
  TemperatureDependence d;
  d.model.referenceTemperature = 22.5;
  // I(R,min) and dpH constant, I(R,max) and pH0 lines, giving a joint vector of 1 + 2 + 2 + 1 = 6
  // entries.
  d.model.varies = {false, true, true, false};
  // In Order's layout: I(R,min) 3.2169; I(R,max) 0.917 plus 0.001743 per degree; pH0 6.9905 minus
  // 0.009111 per degree; dpH 0.44462.
  d.params = {3.2169, 0.917, 0.001743, 6.9905, -0.009111, 0.44462};
  // 6 x 6 to match the joint vector and symmetric, both of which the reader checks.
  d.covariance = Matrix{{6.49e-6, 0, 0, -3.18e-6, 0, 3.40e-6},
                        {0, 6.40e-6, -3.10e-8, -3.03e-6, 1.62e-8, -3.28e-6},
                        {0, -3.10e-8, 5.12e-8, 1.62e-8, -8.9e-9, 1.28e-8},
                        {-3.18e-6, -3.03e-6, 1.62e-8, 8.79e-6, -2.51e-8, -1.1e-6},
                        {0, 1.62e-8, -8.9e-9, -2.51e-8, 7.02e-8, 1.3e-9},
                        {3.40e-6, -3.28e-6, 1.28e-8, -1.1e-6, 1.3e-9, 6.93e-6}};
  // These two equal the lowest and highest temperatures in kPoints, which the reader requires of
  // temperature_range.
  d.temperatureMin = 9.89;
  d.temperatureMax = 40.14;
  d.rangeThreshold = 0.15;
  c.temperature = d;
  // The values of the joint vector at the reference temperature, 22.5 °C; slopes take no part.
  c.params = {3.2169, 0.917, 6.9905, 0.44462};  // the writer takes the dependence
  return c;
}

// [temperature, pH, raw] triples; 9.89 and 40.14 °C are the extremes that the dependence's range
// must match.
const std::vector<TemperatureTablePoint> kPoints = {
    {10.07, 3.97, 3.22251}, {9.89, 7.12, 2.05}, {40.14, 10.03, 0.94}, {30.0, 6.94, 2.07}};

std::string WrittenFile() {
  // The same s and t as the calibration's residualSd and t975.
  const Json analysis = {{"residual_sd", 0.00904}, {"t_975", 2.0154}, {"dof", 44}};
  const Json groups = Json::array(
      {{{"temperature", 10.0}, {"points", 2}}, {{"temperature", 35.07}, {"points", 2}}});
  const Json fit = {{"method", "lm"}, {"iterations", 5}, {"evaluations", 6}, {"message", "m"}};
  return TemperatureCalibrationFileText({.calibration = OverTemperatures(),
                                         .analysis = analysis,
                                         .groups = groups,
                                         .fit = fit,
                                         .tableName = "t.csv",
                                         .points = kPoints,
                                         .created = "2026-03-05T14:07:00+01:00",
                                         .programVersion = "0.2.0"});
}

// Read back, the calibration has the dependence it was written with, its
// parameters at the reference temperature, and reads every raw value at every
// temperature as the original does, bit for bit.
TEST(TemperatureCalibrationFile, ReadsBackTheDependenceExactly) {
  const Calibration original = OverTemperatures();
  // A full round trip: the writer's text goes straight into the reader.
  const Calibration read = ParseCalibrationFile(WrittenFile());
  ASSERT_TRUE(read.temperature);
  const TemperatureDependence& d = *read.temperature;
  EXPECT_EQ(d.model.referenceTemperature, 22.5);
  EXPECT_EQ(d.model.varies, (std::array<bool, 4>{false, true, true, false}));
  EXPECT_EQ(d.params, original.temperature->params);
  // Exact comparisons: the file must keep every double bit for bit, not to some printed precision.
  EXPECT_EQ(d.covariance, original.temperature->covariance);
  EXPECT_EQ(d.temperatureMin, 9.89);
  EXPECT_EQ(d.temperatureMax, 40.14);
  EXPECT_EQ(d.rangeThreshold, 0.15);
  EXPECT_EQ(read.phMin, 3.97);
  EXPECT_EQ(read.phMax, 10.03);
  // The reader derives these from the dependence at 22.5 °C, matching what OverTemperatures put
  // there.
  EXPECT_EQ(read.params, (std::vector<double>{3.2169, 0.917, 6.9905, 0.44462}));
  EXPECT_FALSE(read.usableRange);

  const PhReader before(original);
  const PhReader after(read);
  // -5 and 44 °C lie more than 2 °C outside 9.89 to 40.14, 9.89 sits on the edge, and 22.5 is the
  // reference temperature, so both flagged and unflagged readings are compared.
  for (const double t : {-5.0, 9.89, 22.5, 31.7, 44.0}) {
    for (const double raw : {0.95, 1.4, 2.07, 3.1}) {
      const PhReading a = before.Read(raw, {.celsius = t, .standardUncertainty = 0.2});
      const PhReading b = after.Read(raw, {.celsius = t, .standardUncertainty = 0.2});
      EXPECT_EQ(a.ph, b.ph) << raw << " at " << t;
      EXPECT_EQ(a.u95, b.u95) << raw << " at " << t;
      EXPECT_EQ(a.usable, b.usable);
      EXPECT_EQ(a.temperatureExtrapolated, b.temperatureExtrapolated);
    }
  }
  // The read calibration keeps its dependence, so a reading needs a temperature.
  EXPECT_TRUE(after.NeedsTemperature());
  EXPECT_EQ(after.Read(2.07).reason, kReasonTemperatureNeeded);
}

struct DamagedCase {
  std::string name;
  // A JSON pointer such as "/temperature/varies/pH0".
  std::string pointer;      // into the written file
  std::string replacement;  // JSON text; "remove" removes the member
  std::string message;      // what the error says, in part
};

class DamagedTemperatureFileTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedTemperatureFileTest, SaysWhatIsWrong) {
  const DamagedCase& c = GetParam();
  // Each case starts from a freshly written, valid file and damages exactly one member.
  Json file = Json::parse(WrittenFile());
  const Json::json_pointer pointer(c.pointer);
  // Removal erases the pointer's last token from its parent object; the pointer must name an
  // existing member.
  if (c.replacement == "remove") {
    file[pointer.parent_pointer()].erase(pointer.back());
  } else {
    // Assigning through a pointer replaces the value, or creates the member if absent.
    file[pointer] = Json::parse(c.replacement);
  }
  try {
    ParseCalibrationFile(file.dump());
    // Reached only when parsing succeeds; an exception of another type leaves the catch and fails
    // the test through gtest.
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    // The message is matched as a substring, so the reader may add context around it.
    EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
  }
}

// CaseName turns each case's name field into the test's name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTemperatureFileTest,
    ::testing::Values(
        DamagedCase{"an_unknown_kind", "/kind", R"("spectral")",
                    "holds a calibration of the kind \"spectral\", which this program does not "
                    "know"},
        DamagedCase{"a_kind_that_is_no_name", "/kind", "7", "\"kind\" must name the kind"},
        DamagedCase{"a_later_version", "/version", "3",
                    "has version 3; this program reads versions 1 and 2 only"},
        DamagedCase{"no_temperature_model", "/temperature", "remove", "\"temperature\""},
        DamagedCase{"another_model", "/model/terms", R"(["a*x"])",
                    "a temperature calibration is of the sigmoid alone"},
        DamagedCase{"a_parameter_left_out_of_varies", "/temperature/varies/pH0", "remove",
                    "\"temperature.varies\" must be"},
        DamagedCase{"varies_not_a_flag", "/temperature/varies/dpH", R"("no")",
                    "\"temperature.varies\" must be"},
        DamagedCase{"params_for_other_varies", "/temperature/varies/dpH", "true",
                    "\"temperature.params\""},
        DamagedCase{"a_reference_temperature_that_is_no_number",
                    "/temperature/reference_temperature", R"("25")",
                    "\"temperature.reference_temperature\""},
        DamagedCase{"an_order_that_is_not_the_varies", "/temperature/order",
                    R"(["I(R,min).value", "I(R,max).value"])",
                    "\"temperature.order\" must be [\"I(R,min).value\",\"I(R,max).value\","},
        DamagedCase{"no_order", "/temperature/order", "remove", "\"temperature.order\" is missing"},
        DamagedCase{"a_covariance_not_symmetric", "/temperature/covariance/0/3", "1e-3",
                    "\"temperature.covariance\" is not symmetric"},
        DamagedCase{"a_covariance_of_another_size", "/temperature/covariance",
                    "[[1e-6, 0], [0, 1e-6]]", "\"temperature.covariance\" must be a 6 x 6 table"},
        DamagedCase{"a_range_that_is_not_the_table_s", "/temperature/temperature_range/max", "45.0",
                    "is not the range of the table's temperatures"},
        DamagedCase{"no_range_threshold", "/temperature/range_threshold", "0",
                    "\"temperature.range_threshold\" must be above 0"},
        DamagedCase{"points_without_temperature", "/table/points", "[[7.0, 2.0], [8.0, 1.5]]",
                    "\"table.points\" must be a list of [temperature, pH, raw] triples"},
        // The plateaus meet at 37.9 °C, inside the table's 9.89 to 40.14 °C, though
        // they lie apart at the reference temperature.
        DamagedCase{"plateaus_that_meet_inside_the_range", "/temperature/params/2", "0.15",
                    "\"temperature.params\": I(R,min) and I(R,max) meet between 9.89 and 40.14 "
                    "\u00B0C"},
        DamagedCase{"a_reference_temperature_beyond_any_sample",
                    "/temperature/reference_temperature", "1e308",
                    "\"temperature.reference_temperature\" must lie within -50 to 150 \u00B0C"},
        DamagedCase{"a_reference_temperature_below_absolute_zero",
                    "/temperature/reference_temperature", "-300",
                    "\"temperature.reference_temperature\" must lie within -50 to 150 \u00B0C"},
        DamagedCase{"deep_nesting_in_the_temperature_model", "/temperature/varies/pH0",
                    std::string(50, '[') + std::string(50, ']'), "nests deeper than 8 levels"}),
    testing::CaseName());

// dpH as a line in T that is 0.23 at the table's lowest temperature and
// -0.08 at its highest: at 32.5 °C every raw value would read as pH0.
TEST(TemperatureCalibrationFile, ADpHThatCrossesZeroInsideTheRangeIsRefused) {
  Calibration c = OverTemperatures();
  // Now dpH varies too, so the joint vector has 7 entries: dpH is 0.1 at 22.5 °C with slope -0.01.
  c.temperature->model.varies = {false, true, true, true};
  // dpH at 9.89 °C: 0.1 - 0.01 (9.89 - 22.5) = 0.226; at 40.14 °C: 0.1 - 0.01 x 17.64 = -0.076;
  // zero at 32.5 °C.
  c.temperature->params = {3.2169, 0.917, 0.001743, 6.9905, -0.009111, 0.1, -0.01};
  // The 6 x 6 covariance would not fit the 7-entry joint vector, so the file is written without
  // one.
  c.temperature->covariance.reset();
  const std::string text = TemperatureCalibrationFileText(
      {.calibration = c,
       .analysis = {{"residual_sd", 0.00904}, {"t_975", 2.0154}, {"dof", 44}},
       .groups = Json::array(),
       .fit = {{"method", "lm"}, {"iterations", 5}, {"evaluations", 6}, {"message", "m"}},
       .tableName = "t.csv",
       .points = kPoints,
       .created = "2026-03-05T14:07:00+01:00",
       .programVersion = "0.2.0"});
  try {
    ParseCalibrationFile(text);
    FAIL() << "accepted";
  } catch (const CalibrationFileError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("\"temperature.params\": dpH reaches 0 between 9.89 and 40.14 \u00B0C"),
              std::string::npos)
        << error.what();
  }
  // The same line, steep enough to stay above 0 over the range, is read.
  Json file = Json::parse(text);
  // Entry 6 is dpH's slope; with -0.005 dpH runs from 0.163 at 9.89 °C to 0.0118 at 40.14 °C,
  // above 0 throughout.
  file["temperature"]["params"][6] = -0.005;
  EXPECT_NO_THROW(ParseCalibrationFile(file.dump()));
}

}  // namespace
}  // namespace kalvory
