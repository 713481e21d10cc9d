// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/testing/tables.h"
#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"

namespace kalvory {
namespace {

// 4 + 60 = 64 characters, the length of a hexadecimal SHA-256 digest.
const std::string kBaseHash = "5f0c" + std::string(60, '9');

// A recalibration's file reads back as the very calibration that was
// printed, in every mode, with and without a covariance.
TEST(RecalibrationFile, ReadsBackAsTheRecalibratedCalibration) {
  // One fitted base, parsed from its file, serves every case below.
  const std::string baseText = testing::FittedExampleFileText("p02");
  const Calibration base = ParseCalibrationFile(baseText);
  // Buffers are given as {pH, raw} only, so none has a temperature; the loop checks this survives
  // the file.
  const struct {
    RecalibrationMode mode;
    std::vector<Buffer> buffers;
  } cases[] = {
      {RecalibrationMode::TwoPoint, {{4.81, 0.262}, {7.82, 1.61}}},
      {RecalibrationMode::TwoPoint, {{4.81, 0.262}, {5.62, 0.47}}},  // one side: no covariance
      {RecalibrationMode::Gain, {{6.1, 0.83}}},
      {RecalibrationMode::Offset, {{6.1, 0.9}, {7.0, 1.5}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(ModeName(test.mode)));
    // Only the mode is set, so the raw sd falls back to the base's residual sd.
    const Recalibration r = Recalibrate(base, test.buffers, {.mode = test.mode});
    const std::string text = RecalibrationFileText(r, {.baseText = baseText,
                                                       .baseHash = kBaseHash,
                                                       .created = "2024-05-02T10:00:00+02:00",
                                                       .programVersion = "0.2.0"});
    // Parsing the output as a calibration file is itself part of the test: a malformed file would
    // throw here.
    const Calibration back = ParseCalibrationFile(text);
    const Calibration& c = r.calibration;
    // Every comparison is exact, so each double must survive the write and read bit for bit.
    EXPECT_EQ(back.terms, c.terms);
    EXPECT_EQ(back.params, c.params);
    // The range is the base's, since the file carries the base's table, not one of its own.
    EXPECT_EQ(back.phMin, base.phMin);
    EXPECT_EQ(back.phMax, base.phMax);
    EXPECT_EQ(back.residualSd, c.residualSd);
    EXPECT_EQ(back.t975, c.t975);
    // This also covers the one-side case, where both covariances must be absent.
    EXPECT_EQ(back.covariance, c.covariance);
    // Asserted first, so the members below are only read when both sides hold a range.
    ASSERT_EQ(back.usableRange.has_value(), c.usableRange.has_value());
    if (c.usableRange) {
      EXPECT_EQ(back.usableRange->from, c.usableRange->from);
      EXPECT_EQ(back.usableRange->to, c.usableRange->to);
      EXPECT_EQ(back.usableRange->bestU95, c.usableRange->bestU95);
    }
    // Its derivation: the base, the mode, what it moved, the buffers.
    const CalibrationFileRead read = ReadCalibrationFile(text);
    ASSERT_TRUE(read.derivation);
    EXPECT_EQ(read.derivation->baseSha256, kBaseHash);
    EXPECT_EQ(read.derivation->mode, ModeName(test.mode));
    // Only the count is checked: the file holds captions, not the indices in changed.
    EXPECT_EQ(read.derivation->changed.size(), r.changed.size());
    ASSERT_EQ(read.derivation->buffers.size(), test.buffers.size());
    for (std::size_t i = 0; i < test.buffers.size(); ++i) {
      EXPECT_EQ(read.derivation->buffers[i].ph, test.buffers[i].ph);
      EXPECT_EQ(read.derivation->buffers[i].raw, test.buffers[i].raw);
      EXPECT_FALSE(read.derivation->buffers[i].temperature);
    }
  }
}

// A temperature base gives a recalibration over temperatures: read back, it
// has the new lines in T and their joint covariance, reads every raw value
// at every temperature as the recalibration does, and records each buffer's
// temperature.
TEST(RecalibrationFile, OfATemperatureBaseReadsBackOverTemperatures) {
  // A temperature calibration built by hand and written through the real writer, so the base is
  // read as the program would read it.
  Calibration fitted;
  fitted.terms = {"((a-b)/(1+Exp((x-c)/d)))+b"};
  fitted.residualSd = 0.0117;
  fitted.t975 = 2.01;
  TemperatureDependence d;
  // Three parameters vary and one is fixed: 3 × 2 + 1 = 7 values, a value and a slope for each
  // varying one plus one for the fixed.
  d.model.varies = {true, true, true, false};
  d.params = {0.312, 0.0021, 2.941, -0.0051, 7.083, -0.0094, 0.587};
  // A diagonal of 1e-6 (sd 0.001) gives a covariance to carry, without cross terms to muddle the
  // joint result.
  d.covariance = Matrix(7, std::vector<double>(7, 0.0));
  for (std::size_t i = 0; i < 7; ++i) (*d.covariance)[i][i] = 1e-6;
  d.temperatureMin = 10.0;  // as the table below
  d.temperatureMax = 40.0;
  fitted.temperature = d;
  const std::vector<TemperatureTablePoint> points = {
      {10.0, 3.05, 2.9}, {40.0, 11.2, 0.3}, {25.0, 7.0, 1.7}};
  const std::string baseText =
      TemperatureCalibrationFileText({.calibration = fitted,
                                      .analysis = {{"residual_sd", 0.0117}, {"t_975", 2.01}},
                                      .groups = nlohmann::ordered_json::array(),
                                      .fit = nlohmann::ordered_json::object(),
                                      .tableName = "t01.csv",
                                      .points = points,
                                      .created = "2026-03-05T14:07:00+01:00",
                                      .programVersion = "0.2.0"});
  const Calibration base = ParseCalibrationFile(baseText);
  // Each buffer is {pH, raw, °C}; 14 and 33 lie within the base's 10 to 40.
  const std::vector<Buffer> buffers = {{5.6, 2.3, 14.0}, {8.6, 0.55, 33.0}};
  const Recalibration r = Recalibrate(base, buffers, {.mode = RecalibrationMode::TwoPoint});
  const std::string text = RecalibrationFileText(r, {.baseText = baseText,
                                                     .baseHash = kBaseHash,
                                                     .created = "2026-05-02T10:00:00+02:00",
                                                     .programVersion = "0.2.0"});
  const CalibrationFileRead read = ReadCalibrationFile(text);
  const Calibration& back = read.calibration;
  // Asserted first, since both temperature members are dereferenced below.
  ASSERT_TRUE(back.temperature && r.calibration.temperature);
  EXPECT_EQ(back.temperature->params, r.calibration.temperature->params);
  EXPECT_EQ(back.temperature->covariance, r.calibration.temperature->covariance);
  EXPECT_EQ(back.temperature->temperatureMin, 10.0);
  EXPECT_EQ(back.temperature->temperatureMax, 40.0);
  EXPECT_EQ(back.params, r.calibration.params);
  // Nine readings, three raw values at three temperatures inside the range, must match exactly in
  // pH and U95 between the solved calibration and its reread.
  const PhReader original(r.calibration), reread(back);
  for (double t : {12.0, 25.0, 38.0}) {
    for (double raw : {0.4, 1.2, 2.2}) {
      const PhReading a = original.Read(raw, {.celsius = t});
      const PhReading b = reread.Read(raw, {.celsius = t});
      EXPECT_EQ(a.ph, b.ph);
      EXPECT_EQ(a.u95, b.u95);
    }
  }
  // The temperatures must be read back as each buffer had them, in the same order.
  ASSERT_TRUE(read.derivation);
  EXPECT_EQ(read.derivation->buffers[0].temperature, 14.0);
  EXPECT_EQ(read.derivation->buffers[1].temperature, 33.0);
}

// Recalibrations written before the file had a kind for them are plain files
// of version 1, their fit record naming the mode and the base: they are read
// as any other.
TEST(RecalibrationFile, AnEarlierVersionOneRecalibrationIsStillRead) {
  const Calibration base = ParseCalibrationFile(testing::FittedExampleFileText("p02"));
  // Default options mean two-point; this pair spans the transition, so it has the covariance
  // dereferenced below.
  const Recalibration r = Recalibrate(base, std::vector<Buffer>{{4.81, 0.262}, {7.82, 1.61}}, {});
  const nlohmann::ordered_json analysis = {{"residual_sd", *r.calibration.residualSd},
                                           {"t_975", *r.calibration.t975},
                                           {"covariance", *r.calibration.covariance},
                                           {"usable_range", nullptr},
                                           {"warnings", nlohmann::ordered_json::array()}};
  // Two points at the base's limits give the written file the base's pH range.
  const std::vector<TablePoint> points = {{base.phMin, 0.3}, {base.phMax, 2.0}};
  // The plain writer has no derivation: the mode and base survive only in the fit message.
  const std::string text = CalibrationFileText(
      {.calibration = r.calibration,
       .analysis = analysis,
       .fit = {.initialValues = r.calibration.params,
               .message = "Recalibrated (two-point) from the calibration " + kBaseHash},
       .tableName = "p02.csv",
       .points = points,
       .created = "2026-05-02T10:00:00+02:00",
       .programVersion = "0.2.0"});
  const CalibrationFileRead read = ReadCalibrationFile(text);
  EXPECT_EQ(read.calibration.params, r.calibration.params);
  EXPECT_EQ(read.calibration.covariance, r.calibration.covariance);
  // A version 1 file yields no derivation, though its calibration reads back exactly.
  EXPECT_FALSE(read.derivation);
}

}  // namespace
}  // namespace kalvory
