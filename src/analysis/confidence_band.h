// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include "calibration/ph_reader.h"

namespace kalvory {

// The fitted curve at one pH with the half width of its 95 % confidence band:
// t sqrt(g' C g), g the curve's gradient in the parameters there.
struct BandPoint {
  double ph = 0.0;
  double fitted = 0.0;
  std::optional<double> halfWidth;  // none without covariance or t
};

// The curve and its band at `count` (at least 2) evenly spaced pH values from
// `from` to `to`. Throws std::invalid_argument as PhReader does for a
// calibration that is not consistent.
std::vector<BandPoint> ConfidenceBand(const Calibration& calibration, double from, double to,
                                      int count);

}  // namespace kalvory
