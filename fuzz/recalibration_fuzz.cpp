// SPDX-License-Identifier: GPL-3.0-or-later
// The recalibration's buffers' table on arbitrary bytes, and each table that
// is read recalibrated in the mode the first byte chooses, from a base at
// one temperature or over temperatures. Properties:
// - a table is read or refused with a reason, never both; buffers read are
//   finite numbers, with a temperature only from a table with a temperature
//   column;
// - Recalibrate gives a calibration or refuses (RecalibrationRefused):
//   no crash, no other exception; a calibration given has finite
//   parameters, a covariance that is symmetric when there is one, and reads
//   each buffer with a pH or a reason, never both.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/property.h"
#include "logs/testing/sample_calibration.h"
#include "recalibration/buffer_table.h"

namespace kalvory {
namespace {

using fuzz::Require;

// The sample calibration with each parameter a line in T about 25 °C.
Calibration OverTemperatures() {
  Calibration c = testing::SampleCalibration();
  TemperatureDependence d;
  d.model.referenceTemperature = 25.0;
  d.params = {0.421, 2.5e-4, 3.13, 1.74e-3, 6.805, -9.11e-3, 0.846, 1.4e-4};
  Matrix covariance(8, std::vector<double>(8, 0.0));
  for (size_t k = 0; k < 8; ++k) covariance[k][k] = k % 2 == 0 ? 6.4e-6 : 5.1e-8;
  d.covariance = covariance;
  d.temperatureMin = 10.0;
  d.temperatureMax = 40.0;
  c.temperature = d;
  c.usableRange.reset();
  return c;
}

void CheckResult(const Recalibration& result) {
  const Calibration& c = result.calibration;
  for (const double p : c.params) Require(std::isfinite(p), "new parameters are finite");
  if (c.covariance) {
    const Matrix& m = *c.covariance;
    for (size_t i = 0; i < m.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        Require(m[i][j] == m[j][i] || (std::isnan(m[i][j]) && std::isnan(m[j][i])),
                "the covariance is symmetric");
      }
    }
  }
  for (const BufferReading& reading : result.buffers) {
    Require(reading.after.ph.has_value() == reading.after.reason.empty(),
            "a buffer reads as a pH or a reason, never both");
  }
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kalvory;
  using fuzz::Require;
  if (size < 1) return 0;
  static const Calibration atOne = testing::SampleCalibration();
  static const Calibration overTemperatures = OverTemperatures();
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const BufferTableRead read = ParseBufferTable(text);
  Require(read.buffers.has_value() == read.error.empty(), "buffers or a reason, never both");
  if (!read.buffers) return 0;
  for (const Buffer& buffer : *read.buffers) {
    Require(std::isfinite(buffer.ph) && std::isfinite(buffer.raw), "a buffer is two numbers");
    if (buffer.temperature) Require(std::isfinite(*buffer.temperature), "a finite temperature");
  }
  const auto mode = static_cast<RecalibrationMode>(data[0] % 3);
  const Calibration& base = (data[0] & 4) ? overTemperatures : atOne;
  RecalibrationOptions options{.mode = mode};
  if (data[0] & 8) options.rawSd = (data[0] >> 4) * 0.01;
  try {
    CheckResult(Recalibrate(base, *read.buffers, options));
  } catch (const RecalibrationRefused&) {
  }
  return 0;
}
