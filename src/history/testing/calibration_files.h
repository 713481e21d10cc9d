// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/entry.h"

namespace kalvory::testing {

// Calibration files of version 1 as the history's tests need them: only
// what reading pH needs, with chosen numbers. `tag` becomes the table's
// name, so that files with the same numbers still differ.

// The sigmoid with these parameters; its covariance holds the squares of the
// standard errors on its diagonal, or is null when there are none.
std::string SigmoidCalibrationFile(const SigmoidValues& params,
                                   const std::optional<SigmoidValues>& standardErrors,
                                   std::string_view tag);

// The sigmoid with a covariance whose diagonal holds these variances, which
// need not be positive.
std::string SigmoidCalibrationFileWithVariances(const SigmoidValues& params,
                                                const SigmoidValues& variances,
                                                std::string_view tag);

// The exponential a e^(b x): a model other than the sigmoid.
std::string ExponentialCalibrationFile(double a, double b, std::string_view tag);

// A file of kind "recalibration" of the mode, moving `changed`, whose
// derivation names the base by its content hash `baseHash`. `tag` becomes the
// table's name.
std::string RecalibrationFile(std::string_view mode, std::vector<std::string> changed,
                              std::string_view baseHash, std::string_view tag);

}  // namespace kalvory::testing
