// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/weighted_line.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <stdexcept>

namespace kalvory {

std::optional<WeightedLine> FitWeightedLine(std::span<const double> x, std::span<const double> y,
                                            std::span<const double> se) {
  // Spans of different lengths are the caller's mistake and throw, while unfit data only gives
  // none.
  if (x.size() != y.size() || x.size() != se.size()) {
    throw std::invalid_argument("FitWeightedLine: the spans differ in length");
  }
  const size_t n = x.size();
  // With fewer than 3 points dof would be 0 or less, and the reduced chi-square could not be
  // formed.
  if (n < 3) return std::nullopt;
  double sumW = 0.0;
  double sumWx = 0.0;
  double sumWy = 0.0;
  for (size_t k = 0; k < n; ++k) {
    // The negated test also rejects NaN, for which se > 0 is false; zero, negative and infinite
    // errors give none as well.
    if (!(se[k] > 0.0) || !std::isfinite(se[k])) return std::nullopt;
    const double w = 1.0 / (se[k] * se[k]);
    sumW += w;
    sumWx += w * x[k];
    sumWy += w * y[k];
  }
  // About the weighted means the normal equations separate: the slope's
  // element of (XᵀWX)⁻¹ is exactly 1 / Sxx, without the cancellation that
  // days counted from 1970 would bring into the 2 × 2 inverse.
  const double meanX = sumWx / sumW;
  const double meanY = sumWy / sumW;
  double sxx = 0.0;
  double sxy = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double w = 1.0 / (se[k] * se[k]);
    sxx += w * (x[k] - meanX) * (x[k] - meanX);
    sxy += w * (x[k] - meanX) * (y[k] - meanY);
  }
  // Equal x values make sxx 0, and no slope follows; the negation also catches a NaN sxx.
  if (!(sxx > 0.0)) return std::nullopt;

  WeightedLine line;
  line.slope = sxy / sxx;
  line.intercept = meanY - line.slope * meanX;
  line.dof = static_cast<int>(n) - 2;
  double chiSquare = 0.0;
  for (size_t k = 0; k < n; ++k) {
    const double r = y[k] - line.intercept - line.slope * x[k];
    chiSquare += r * r / (se[k] * se[k]);
  }
  line.reducedChiSquare = chiSquare / line.dof;
  // Only a reduced chi-square above 1 scales the variance: 8 multiplies it by 8, while 0.3 leaves
  // 1/Sxx as it is.
  const double variance = (1.0 / sxx) * std::max(1.0, line.reducedChiSquare);
  line.slopeStandardError = std::sqrt(variance);
  const double t = boost::math::quantile(boost::math::students_t(line.dof), 0.975);
  line.ciLow = line.slope - t * line.slopeStandardError;
  line.ciHigh = line.slope + t * line.slopeStandardError;
  line.meanX = meanX;
  line.sumWeights = sumW;
  line.sxx = sxx;
  return line;
}

double WeightedLine::ValueStandardError(double x) const {
  const double offset = x - meanX;
  // At the mean x only 1/Σw is left: four points with se 0.1 give Σw = 400 and a standard error of
  // 0.05.
  return std::sqrt((1.0 / sumWeights + offset * offset / sxx) * std::max(1.0, reducedChiSquare));
}

}  // namespace kalvory
