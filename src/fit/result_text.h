#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/calibration.h"

namespace kalvory {

// How the window writes numbers: initial values, fitted parameters and the
// RMS error, each with the regional decimal separator.
inline constexpr std::string_view kInitialValuePattern = "#0.0##";
inline constexpr std::string_view kResultPattern = "###0.0##";
inline constexpr std::string_view kRmsPattern = "0.0000E+00";

// The texts that a calibration shows.
struct CalibrationTexts {
  std::vector<std::string> params;  // parameters 1..NParams, at index 0..NParams-1
  std::string iterations;           // count / 5
  std::optional<std::string> rms;   // none when NData equals NParams
  std::string message;              // empty when the search converged
};

CalibrationTexts FormatCalibration(const CalibrationResult& result, int nParams,
                                   std::string_view decimalSeparator);

}  // namespace kalvory
