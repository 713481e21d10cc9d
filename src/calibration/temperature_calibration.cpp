// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/temperature_calibration.h"

#include <cmath>
#include <stdexcept>

namespace kalvory {

bool IsTemperatureExtrapolated(const TemperatureDependence& dependence, double t) {
  // Written so that a NaN is outside.
  return !(t >= dependence.temperatureMin - kTemperatureExtrapolationMargin &&
           t <= dependence.temperatureMax + kTemperatureExtrapolationMargin);
}

std::optional<Matrix> CovarianceAt(const TemperatureDependence& dependence, double t) {
  // Without a joint covariance there is nothing to map, so the result carries no covariance rather
  // than a zero one.
  if (!dependence.covariance) return std::nullopt;
  const Matrix& c = *dependence.covariance;
  // Each map row gets n entries, one per joint parameter, so the indices MapRowAt writes (value
  // and slope positions) must fall below the covariance's size.
  const size_t n = c.size();
  Matrix map(4, std::vector<double>(n));
  for (int k = 0; k < 4; ++k) dependence.model.MapRowAt(k, t, map[static_cast<size_t>(k)]);
  Matrix mapped(4, std::vector<double>(4, 0.0));
  for (size_t k = 0; k < 4; ++k) {
    for (size_t l = 0; l < 4; ++l) {
      double sum = 0.0;
      for (size_t i = 0; i < n; ++i) {
        // Each map row has only one or two nonzero entries (the value and, for a parameter that
        // varies, its slope), so skipping zeros drops most of the inner sums. Entry (k,l) is the
        // sum over i,j of A[k][i] C[i][j] A[l][j]. For a row [0,1,dt,0,...] the diagonal entry is
        // C11 + 2 dt C12 + dt² C22.
        if (map[k][i] == 0.0) continue;
        for (size_t j = 0; j < n; ++j) sum += map[k][i] * c[i][j] * map[l][j];
      }
      mapped[k][l] = sum;
    }
  }
  return mapped;
}

Calibration CalibrationAtTemperature(const Calibration& calibration, double t) {
  if (!calibration.temperature) {
    throw std::invalid_argument("the calibration does not depend on temperature");
  }
  const TemperatureDependence& dependence = *calibration.temperature;
  Calibration at;
  at.terms = calibration.terms;
  // The four lines are evaluated at t and copied into the vector form a plain Calibration holds.
  const std::array<double, 4> params = dependence.model.ParamsAt(dependence.params, t);
  at.params.assign(params.begin(), params.end());
  at.phMin = calibration.phMin;
  at.phMax = calibration.phMax;
  at.residualSd = calibration.residualSd;
  at.t975 = calibration.t975;
  // usableRange and temperature are never assigned, so they keep the defaults of a freshly built
  // Calibration.
  at.covariance = CovarianceAt(dependence, t);
  return at;
}

}  // namespace kalvory
