// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "calibration/ph_calibration.h"

namespace kalvory {

// Reading raw values of the sensor as pH with a Calibration.

// Why a raw value has no pH.
inline constexpr std::string_view kReasonNotANumber = "The raw value is not a finite number.";
inline constexpr std::string_view kReasonOutsideLimits =
    "The raw value is not strictly between the two limits of the calibration curve, so no pH "
    "gives it.";
inline constexpr std::string_view kReasonOutsideTable =
    "No pH within the calibration table's range gives this raw value.";
inline constexpr std::string_view kReasonNotMonotonic =
    "The calibration curve is not monotonic over the table's pH range, so a raw value may match "
    "more than one pH.";
inline constexpr std::string_view kReasonTemperatureNeeded =
    "The calibration depends on temperature, and no temperature is given for the raw value.";
inline constexpr std::string_view kReasonTemperatureNotANumber =
    "The temperature is not a finite number.";
inline constexpr std::string_view kReasonTemperatureOutsideRange =
    "The temperature lies outside -50 to 150 \u00B0C, where no sample is measured.";

// One raw value read as pH.
struct PhReading {
  std::optional<double> ph;   // none when no pH gives the raw value (see reason)
  std::optional<double> u95;  // the 95 % uncertainty of ph for one new reading; none without
                              // statistics
  bool extrapolated = false;  // ph lies outside the table's pH range
  bool usable = false;        // ph lies within the usable range (false when there is none)
  // Read at a temperature further than kTemperatureExtrapolationMargin
  // outside the calibration table's temperatures.
  bool temperatureExtrapolated = false;
  // A calibration at one temperature with its temperature recorded, read at
  // a sample temperature more than SampleTemperature::maxDifference from it;
  // or at one that is no number, which cannot be checked.
  bool temperatureDiffers = false;
  bool temperatureUnknown = false;
  std::string_view reason;  // empty when ph is set; else one of the kReason... sentences
};

// How far, in °C, a sample's temperature may lie from the one a calibration
// at one temperature was made at before its readings are flagged: at 10 °C
// from it the sigmoid's pH0 has moved by about 0.1 pH.
inline constexpr double kDefaultMaxTemperatureDifference = 2.0;

// The temperature of the sample a raw value was measured in, °C, and its
// standard uncertainty; and how far it may lie from a calibration's recorded
// temperature.
struct SampleTemperature {
  double celsius = 0.0;
  double standardUncertainty = 0.0;
  double maxDifference = kDefaultMaxTemperatureDifference;
};

// Reads raw values as pH with one calibration. For the sigmoid
// y = (a - b) / (1 + exp((x - c) / d)) + b the pH is the closed form
// x = c + d ln((a - y) / (y - b)), defined when y lies strictly between a
// and b, extrapolated beyond the table too. For another model it is the root
// of f(x) = y within the table's pH range, found by a bracketed search; a
// model that is not strictly monotonic there reads nothing. The U95 is
// t sqrt(g' C g + (dx/dy)^2 s^2), g the gradient of the read pH in the
// parameters. Copies are cheap and share the prepared state.
//
// A calibration over temperatures (Calibration::temperature) reads a raw
// value at its sample's temperature T: the sigmoid at T, its U95 by the delta
// method over all joint parameters, t sqrt(g' C g + (dx/dy)^2 s^2 +
// (dx/dT)^2 u_T^2), g now the read pH's gradient in the joint parameters and
// u_T the temperature's standard uncertainty. Such a reading is usable when
// its pH lies within the table's pH range, T is not temperature-extrapolated
// and its U95 is within the calibration's threshold.
class PhReader {
 public:
  // Throws std::invalid_argument when the calibration is not consistent: a
  // term outside the catalogue, a parameter count that is not the model's, a
  // covariance of another size, or a pH range that is not finite. (Parameters
  // that are not finite read no pH.)
  explicit PhReader(const Calibration& calibration);

  // A calibration over temperatures reads no pH without a temperature
  // (kReasonTemperatureNeeded).
  PhReading Read(double raw) const;
  // At the sample's temperature. A calibration without a temperature model
  // reads as Read(raw): the temperature changes nothing, but with its
  // calibration temperature recorded a reading with a pH is flagged
  // temperatureDiffers when the sample's lies more than maxDifference from
  // it, and temperatureUnknown when the sample's is no finite number.
  PhReading Read(double raw, const SampleTemperature& temperature) const;
  bool NeedsTemperature() const;
  // Whether a sample's temperature means anything to the calibration: it
  // needs one, or checks it against the temperature it was made at.
  bool ChecksTemperature() const;

 private:
  struct Prepared;
  std::shared_ptr<const Prepared> prepared_;
};

}  // namespace kalvory
