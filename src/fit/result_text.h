// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/calibration.h"

namespace kalvory {

// The texts that a calibration shows.
struct CalibrationTexts {
  std::vector<std::string> params;  // parameters 1..NParams, at index 0..NParams-1
  std::string iterations;           // the iteration count
  std::optional<std::string> rms;   // none when NData equals NParams
  std::string message;              // empty when the search converged
};

CalibrationTexts FormatCalibration(const CalibrationResult& result, int nParams,
                                   std::string_view decimalSeparator);

}  // namespace kalvory
