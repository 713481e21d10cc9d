// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/ph_reader.h"

#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "calibration/curve.h"

namespace kalvory {
namespace {

// The monotonicity of a model other than the sigmoid is checked on a grid
// of the table's pH range: 0.01 pH apart, or finer where a term can turn
// back within that (a tenth of its turn scale), at most this many steps; a
// model that would need more is not read.
constexpr double kMonotonicGridStep = 0.01;
constexpr double kStepsPerTurn = 10.0;
constexpr double kMaxMonotonicGridSteps = 2e5;
// The bracketed search ends far sooner on a smooth curve.
constexpr std::uintmax_t kMaxRootIterations = 200;

}  // namespace

struct PhReader::Prepared {
  Curve curve;
  ParamVector params{};  // 1..p
  int p = 0;
  double phMin = 0.0;
  double phMax = 0.0;
  std::optional<UsableRange> usableRange;
  // The uncertainty, when there is one: C row-major, s^2 and t.
  bool hasUncertainty = false;
  std::vector<double> covariance;
  double s2 = 0.0;
  double t = 0.0;
  // For a model other than the sigmoid: whether it is strictly monotonic
  // over the table's range, and its values at the two ends.
  bool monotonic = false;
  double valueAtMin = 0.0;
  double valueAtMax = 0.0;

  explicit Prepared(const Calibration& c) : curve(c.terms) {}

  PhReading ReadSigmoid(double y) const;
  PhReading ReadByRoot(double y) const;
  // The reading of pH x with the read pH's gradient g[0..p-1] in the
  // parameters and its derivative in the raw value.
  PhReading Finish(double x, const double* g, double dxdy) const;
  void CheckMonotonic();
};

PhReader::PhReader(const Calibration& calibration) {
  auto prepared = std::make_shared<Prepared>(calibration);
  Prepared& r = *prepared;
  r.p = r.curve.ParamCount();
  if (calibration.params.size() != static_cast<size_t>(r.p)) {
    throw std::invalid_argument("The model has " + std::to_string(r.p) + " parameters, not " +
                                std::to_string(calibration.params.size()) + ".");
  }
  r.params = SlotOrder(calibration.params);
  if (!std::isfinite(calibration.phMin) || !std::isfinite(calibration.phMax) ||
      calibration.phMin > calibration.phMax) {
    throw std::invalid_argument("The table's pH range is not a finite interval.");
  }
  r.phMin = calibration.phMin;
  r.phMax = calibration.phMax;
  r.usableRange = calibration.usableRange;
  if (calibration.covariance) {
    const Matrix& c = *calibration.covariance;
    if (c.size() != static_cast<size_t>(r.p)) {
      throw std::invalid_argument("The covariance does not match the parameters.");
    }
    for (const std::vector<double>& row : c) {
      if (row.size() != static_cast<size_t>(r.p)) {
        throw std::invalid_argument("The covariance does not match the parameters.");
      }
      r.covariance.insert(r.covariance.end(), row.begin(), row.end());
    }
    if (calibration.residualSd && calibration.t975) {
      r.hasUncertainty = true;
      r.s2 = *calibration.residualSd * *calibration.residualSd;
      r.t = *calibration.t975;
    }
  }
  if (!r.curve.IsSigmoid()) r.CheckMonotonic();
  prepared_ = std::move(prepared);
}

PhReading PhReader::Read(double raw) const {
  if (!std::isfinite(raw)) return {.reason = kReasonNotANumber};
  return prepared_->curve.IsSigmoid() ? prepared_->ReadSigmoid(raw) : prepared_->ReadByRoot(raw);
}

void PhReader::Prepared::CheckMonotonic() {
  const double span = phMax - phMin;
  const double step = std::min(kMonotonicGridStep, curve.TurnScale(params) / kStepsPerTurn);
  const double wanted = std::ceil(span / step);
  valueAtMin = curve.Value(params, phMin);
  valueAtMax = curve.Value(params, phMax);
  // A turn finer than the grid could hide between two grid points, where
  // one raw value has several pH: such a model reads nothing.
  monotonic = std::isfinite(valueAtMin) && std::isfinite(valueAtMax) &&
              (wanted <= kMaxMonotonicGridSteps || span == 0.0);
  if (!monotonic) return;
  const auto steps = static_cast<int>(std::max(wanted, 1.0));
  const bool rising = valueAtMax > valueAtMin;
  double previous = valueAtMin;
  for (int k = 1; k <= steps && monotonic; ++k) {
    const double value = k == steps ? valueAtMax : curve.Value(params, phMin + span * k / steps);
    monotonic = std::isfinite(value) && (rising ? value > previous : value < previous);
    previous = value;
  }
}

PhReading PhReader::Prepared::ReadSigmoid(double y) const {
  const double a = params[1], b = params[2], c = params[3], d = params[4];
  const double ratio = (a - y) / (y - b);
  if (!(ratio > 0.0)) return {.reason = kReasonOutsideLimits};  // true on NaN too
  const double log = std::log(ratio);
  const double x = c + d * log;
  if (!std::isfinite(x)) return {.reason = kReasonOutsideLimits};
  // x = c + d (ln(a - y) - ln(y - b)) differentiated in a, b, c, d and y.
  const double g[4] = {d / (a - y), d / (y - b), 1.0, log};
  const double dxdy = -d * (a - b) / ((a - y) * (y - b));
  return Finish(x, g, dxdy);
}

PhReading PhReader::Prepared::ReadByRoot(double y) const {
  if (!monotonic) return {.reason = kReasonNotMonotonic};
  double x = 0.0;
  const double low = valueAtMin - y;
  const double high = valueAtMax - y;
  if (low == 0.0) {
    x = phMin;
  } else if (high == 0.0) {
    x = phMax;
  } else if ((low < 0.0) == (high < 0.0)) {
    return {.reason = kReasonOutsideTable};
  } else {
    std::uintmax_t iterations = kMaxRootIterations;
    const auto bracket = boost::math::tools::toms748_solve(
        [&](double at) { return curve.Value(params, at) - y; }, phMin, phMax, low, high,
        boost::math::tools::eps_tolerance<double>(), iterations);
    x = bracket.first + (bracket.second - bracket.first) / 2.0;
  }
  // x(y) is implicit in f(x; theta) = y: dx/dy = 1/f', dx/dtheta = -df/dtheta / f'.
  const double slope = curve.Slope(params, x);
  ParamVector gradient{};
  curve.Gradient(params, x, gradient);
  for (int j = 1; j <= p; ++j) gradient[j] = -gradient[j] / slope;
  return Finish(x, gradient.data() + 1, 1.0 / slope);
}

PhReading PhReader::Prepared::Finish(double x, const double* g, double dxdy) const {
  PhReading reading;
  reading.ph = x;
  reading.extrapolated = x < phMin || x > phMax;
  reading.usable = usableRange && x >= usableRange->from && x <= usableRange->to;
  if (hasUncertainty) {
    double variance = dxdy * dxdy * s2;
    for (int i = 0; i < p; ++i) {
      const double* row = covariance.data() + static_cast<size_t>(i * p);
      double rowTimesG = 0.0;
      for (int j = 0; j < p; ++j) rowTimesG += row[j] * g[j];
      variance += g[i] * rowTimesG;
    }
    const double u95 = t * std::sqrt(variance);
    if (std::isfinite(u95)) reading.u95 = u95;
  }
  return reading;
}

}  // namespace kalvory
