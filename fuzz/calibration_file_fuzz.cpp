// SPDX-License-Identifier: GPL-3.0-or-later
// The calibration file reader and the pH reading on arbitrary bytes.
// Properties:
// - a text is either refused with a CalibrationFileError (a short sentence
//   for the user) or gives a calibration whose parameters match its model;
// - reading finishes in time proportional to the input: deep nesting and
//   many keys cost no more than their bytes;
// - a calibration that a reader accepts reads any raw value: a pH with no
//   reason, or a reason with no pH; every reading has a U95 of at least 0 or
//   none, and only a pH inside the table's range is not extrapolated.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "calibration/calibration_file.h"
#include "calibration/ph_reader.h"
#include "fuzz/property.h"

namespace kalvory {
namespace {

using fuzz::Require;

// Reading may take this much processor time and this much more per byte:
// five times what the linear reader needs under the sanitizers (about 1 us a
// byte), far less than a quadratic one takes on a few hundred kilobytes of
// keys. Processor time, not the clock, so that a busy machine does not count.
constexpr double kBaseSeconds = 0.25;
constexpr double kSecondsPerByte = 5e-6;

double ProcessorSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void CheckReading(const Calibration& calibration, const PhReading& reading) {
  Require(reading.ph.has_value() == reading.reason.empty(), "a pH or a reason, never both");
  if (reading.u95) Require(*reading.u95 >= 0.0, "a U95 is at least 0, or there is none");
  if (reading.ph && !reading.extrapolated) {
    Require(*reading.ph >= calibration.phMin && *reading.ph <= calibration.phMax,
            "a pH that is not extrapolated lies within the table");
  }
}

// Reading the text, accepted or refused, takes time in proportion to it.
void RequireLinearTime(double start, std::string_view text) {
  const double took = ProcessorSeconds() - start;
  Require(took < kBaseSeconds + kSecondsPerByte * static_cast<double>(text.size()),
          "reading takes time proportional to the input");
}

void Check(std::string_view text) {
  Calibration calibration;
  const double start = ProcessorSeconds();
  try {
    calibration = ParseCalibrationFile(text);
  } catch (const CalibrationFileError& error) {
    RequireLinearTime(start, text);
    const std::string_view message = error.what();
    Require(!message.empty(), "a refusal says why");
    Require(message.size() < 400, "a refusal quotes only the start of a value");
    return;
  }
  RequireLinearTime(start, text);
  Require(!calibration.terms.empty(), "an accepted file names its model");
  std::optional<PhReader> reader;
  try {
    reader.emplace(calibration);
  } catch (const std::invalid_argument&) {
    Require(false, "an accepted file can be read with");
  }
  const double lo = calibration.params.empty() ? 0.0 : calibration.params.front();
  const double hi = calibration.params.size() < 2 ? 1.0 : calibration.params[1];
  for (const double raw : {lo, hi, 0.5 * (lo + hi), 0.25 * lo + 0.75 * hi, -1.0, 1e300,
                           std::numeric_limits<double>::quiet_NaN()}) {
    CheckReading(calibration, reader->Read(raw));
  }
}

}  // namespace
}  // namespace kalvory

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kalvory::Check(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
