// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/confidence_band.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "calibration/curve.h"

namespace kalvory {

std::vector<BandPoint> ConfidenceBand(const Calibration& calibration, double from, double to,
                                      int count) {
  const Curve curve(calibration.terms);
  const int p = curve.ParamCount();
  if (static_cast<int>(calibration.params.size()) != p) {
    throw std::invalid_argument("The calibration's parameter count is not its model's.");
  }
  // ParamVector is indexed from 1. Slot 0 stays unused, and calibration.params[k] goes to slot
  // k+1, matching how the gradient is read below.
  ParamVector params{};
  for (int k = 0; k < p; ++k) params[static_cast<size_t>(k + 1)] = calibration.params[k];
  // A band needs both the covariance and t. Without either, every point keeps an empty halfWidth.
  const bool withBand = calibration.covariance && calibration.t975;
  std::vector<BandPoint> band;
  for (int i = 0; i < count; ++i) {
    // Needs count of at least 2. For example, from 3, to 11 and count 5 give pH 3, 5, 7, 9 and 11,
    // both ends included.
    const double ph = from + (to - from) * i / (count - 1);
    BandPoint point{.ph = ph, .fitted = curve.Value(params, ph), .halfWidth = {}};
    if (withBand) {
      ParamVector g{};
      curve.Gradient(params, ph, g);
      double variance = 0.0;
      for (int r = 0; r < p; ++r) {
        for (int c = 0; c < p; ++c) {
          variance += g[static_cast<size_t>(r + 1)] *
                      (*calibration.covariance)[static_cast<size_t>(r)][static_cast<size_t>(c)] *
                      g[static_cast<size_t>(c + 1)];
        }
      }
      // Clamping at zero means rounding that leaves g'Cg slightly negative gives a zero width
      // rather than NaN.
      point.halfWidth = *calibration.t975 * std::sqrt(std::max(variance, 0.0));
    }
    band.push_back(point);
  }
  return band;
}

}  // namespace kalvory
