// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/raw_temperature_lines.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "calibration/physical_temperature.h"

namespace kalvory {
namespace {

using testing::CaseName;
using testing::PrintTo;

// Each value as "TEXT@T", T the line's own temperature or "-", a value that
// is not a number marked "!", separated by "; ".
std::string Describe(const std::vector<RawAtTemperature>& values) {
  std::string text;
  uint64_t position = 0;
  for (const RawAtTemperature& value : values) {
    EXPECT_EQ(value.item.position, ++position) << value.item.text;
    if (!text.empty()) text += "; ";
    text += value.item.text + (value.item.value ? "" : "!") + "@";
    text += value.temperature ? std::to_string(*value.temperature).substr(0, 4) : "-";
  }
  return text;
}

struct LinesCase {
  std::string name;
  std::string input;
  std::string expected;
};

class ReadRawValuesWithTemperaturesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ReadRawValuesWithTemperaturesTest, ReadsTwoNumbersOnALineAsAPair) {
  EXPECT_EQ(Describe(ReadRawValuesWithTemperatures(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadRawValuesWithTemperaturesTest,
    ::testing::Values(LinesCase{"Empty", "", ""}, LinesCase{"BlankLines", "\n \n\r\n", ""},
                      LinesCase{"OneValueALine", "2.1\n2.2", "2.1@-; 2.2@-"},
                      LinesCase{"PairsWithEachSeparator", "2.1 20\n2.2\t25.5\r\n2.3,30\r2.4 , 35",
                                "2.1@20.0; 2.2@25.5; 2.3@30.0; 2.4@35.0"},
                      LinesCase{"ThreeOnALineAreValues", "2.1 2.2 2.3", "2.1@-; 2.2@-; 2.3@-"},
                      LinesCase{"MixedLines", "2.1\n2.2 20\n2.3 2.4 2.5\n",
                                "2.1@-; 2.2@20.0; 2.3@-; 2.4@-; 2.5@-"},
                      // A line with a word is no pair: each item is said as it is.
                      LinesCase{"WordIsNoPair", "2.1 warm", "2.1@-; warm!@-"},
                      LinesCase{"NegativeTemperature", "2.1 -5", "2.1@-5.0"}),
    CaseName());

// A calibration whose pH0 falls by 0.01 a degree from 7 at 25 °C.
Calibration OverTemperatures() {
  Calibration c;
  c.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  c.phMin = 4.0;
  c.phMax = 10.0;
  TemperatureDependence d;
  d.model.varies = {false, false, true, false};
  d.params = {3.2, 0.9, 7.0, -0.01, 0.45};
  d.temperatureMin = 10.0;
  d.temperatureMax = 40.0;
  c.temperature = d;
  c.params = {3.2, 0.9, 7.0, 0.45};
  return c;
}

// A pair's own temperature wins over the one given for all; a value without
// either is refused as the command line refuses it.
TEST(ReadAtTemperature, ReadsAtTheLinesTemperatureElseTheGivenOne) {
  const PhReader reader(OverTemperatures());
  const std::vector<RawAtTemperature> values = ReadRawValuesWithTemperatures("2.05 35\n2.05\nx");
  ASSERT_EQ(values.size(), 3u);
  const auto ph = [&](const PhReading& reading) { return reading.ph.value_or(-1.0); };
  EXPECT_EQ(ph(ReadAtTemperature(reader, values[0], 15.0)), ph(reader.Read(2.05, {.celsius = 35})));
  EXPECT_EQ(ph(ReadAtTemperature(reader, values[1], 15.0)), ph(reader.Read(2.05, {.celsius = 15})));
  EXPECT_NE(ph(reader.Read(2.05, {.celsius = 35})), ph(reader.Read(2.05, {.celsius = 15})));
  EXPECT_EQ(ReadAtTemperature(reader, values[1], std::nullopt).reason, kReasonTemperatureNeeded);
  EXPECT_EQ(ReadAtTemperature(reader, values[2], 15.0).reason, kReasonNotANumber);
  EXPECT_TRUE(ReadAtTemperature(reader, values[0], std::nullopt).ph);
}

// A temperature no sample can have gives no pH, on the line or given for
// all; the range's ends still read. -300 °C once read as pH 9.8.
TEST(ReadAtTemperature, RefusesATemperatureASampleCannotHave) {
  const PhReader reader(OverTemperatures());
  const std::vector<RawAtTemperature> values =
      ReadRawValuesWithTemperatures("2.05 -300\n2.05 150.5\n2.05 -50\n2.05 150\n2.05");
  ASSERT_EQ(values.size(), 5u);
  const struct {
    size_t value;
    std::optional<double> given;
    bool read;
  } cases[] = {{0, 15.0, false},   {1, 15.0, false},   {2, 15.0, true},  {3, 15.0, true},
               {4, -300.0, false}, {4, 273.15, false}, {4, -50.0, true}, {4, 37.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(values[c.value].item.text + " at " + std::to_string(c.given.value_or(0)));
    const PhReading reading = ReadAtTemperature(reader, values[c.value], c.given);
    EXPECT_EQ(reading.ph.has_value(), c.read);
    if (!c.read) {
      EXPECT_EQ(reading.reason, kReasonTemperatureNotPhysical);
    }
  }
  EXPECT_EQ(PhysicalTemperatureProblem("The temperature", -300.0),
            "The temperature -300 \u00b0C is outside -50 to 150 \u00b0C, the range a sample can "
            "have");
  EXPECT_EQ(PhysicalTemperatureProblem("The temperature", 150.0), std::nullopt);
  EXPECT_FALSE(IsPhysicalTemperature(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace kalvory
