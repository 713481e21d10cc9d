// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/ph_reader.h"

#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "calibration/curve.h"
#include "calibration/temperature_calibration.h"
#include "calibration/temperature_model.h"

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

// The sigmoid y = (a - b) / (1 + exp((x - c) / d)) + b read backwards at y:
// x = c + d ln((a - y) / (y - b)), its gradient in a, b, c, d and its
// derivative in y. None where no x gives y.
struct SigmoidInverse {
  double x = 0.0;
  double g[4] = {};
  double dxdy = 0.0;
};

std::optional<SigmoidInverse> InvertSigmoid(double a, double b, double c, double d, double y) {
  const double ratio = (a - y) / (y - b);
  if (!(ratio > 0.0)) return std::nullopt;  // true on NaN too
  const double log = std::log(ratio);
  const double x = c + d * log;
  if (!std::isfinite(x)) return std::nullopt;
  // x = c + d (ln(a - y) - ln(y - b)) differentiated in a, b, c, d and y.
  return SigmoidInverse{
      x, {d / (a - y), d / (y - b), 1.0, log}, -d * (a - b) / ((a - y) * (y - b))};
}

// g' C g for the row-major n x n matrix C, added to `variance` term by term.
double AddQuadraticForm(double variance, const double* g, int n,
                        const std::vector<double>& covariance) {
  for (int i = 0; i < n; ++i) {
    const double* row = covariance.data() + static_cast<size_t>(i * n);
    double rowTimesG = 0.0;
    for (int j = 0; j < n; ++j) rowTimesG += row[j] * g[j];
    variance += g[i] * rowTimesG;
  }
  return variance;
}

std::vector<double> RowMajor(const Matrix& m, size_t n, std::string_view what) {
  std::vector<double> flat;
  if (m.size() != n) throw std::invalid_argument(std::string(what));
  for (const std::vector<double>& row : m) {
    if (row.size() != n) throw std::invalid_argument(std::string(what));
    flat.insert(flat.end(), row.begin(), row.end());
  }
  return flat;
}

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
  // A calibration over temperatures: its dependence, the joint covariance
  // row-major (when there is an uncertainty).
  std::optional<TemperatureDependence> temperature;
  std::vector<double> jointCovariance;
  // A calibration at one temperature: the one it was made at, when recorded.
  std::optional<double> calibrationTemperature;

  explicit Prepared(const Calibration& c) : curve(c.terms) {}

  PhReading ReadSigmoid(double y) const;
  PhReading ReadAtTemperature(double y, const SampleTemperature& sample) const;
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
    r.covariance = RowMajor(*calibration.covariance, static_cast<size_t>(r.p),
                            "The covariance does not match the parameters.");
    if (calibration.residualSd && calibration.t975) {
      r.hasUncertainty = true;
      r.s2 = *calibration.residualSd * *calibration.residualSd;
      r.t = *calibration.t975;
    }
  }
  if (calibration.temperature) {
    const TemperatureDependence& dependence = *calibration.temperature;
    const auto n = static_cast<size_t>(dependence.model.ParameterCount());
    if (!r.curve.IsSigmoid() || dependence.params.size() != n) {
      throw std::invalid_argument(
          "A temperature calibration is the sigmoid with one joint parameter for each value "
          "and change per degree.");
    }
    r.temperature = dependence;
    r.hasUncertainty = false;
    if (dependence.covariance && calibration.residualSd && calibration.t975) {
      r.jointCovariance = RowMajor(*dependence.covariance, n,
                                   "The joint covariance does not match the joint parameters.");
      r.hasUncertainty = true;
      r.s2 = *calibration.residualSd * *calibration.residualSd;
      r.t = *calibration.t975;
    }
  }
  if (!calibration.temperature) r.calibrationTemperature = calibration.calibrationTemperature;
  if (!r.curve.IsSigmoid()) r.CheckMonotonic();
  prepared_ = std::move(prepared);
}

PhReading PhReader::Read(double raw) const {
  if (!std::isfinite(raw)) return {.reason = kReasonNotANumber};
  if (prepared_->temperature) return {.reason = kReasonTemperatureNeeded};
  return prepared_->curve.IsSigmoid() ? prepared_->ReadSigmoid(raw) : prepared_->ReadByRoot(raw);
}

PhReading PhReader::Read(double raw, const SampleTemperature& temperature) const {
  if (!prepared_->temperature) {
    PhReading reading = Read(raw);
    if (const std::optional<double> made = prepared_->calibrationTemperature; made && reading.ph) {
      // A temperature that cannot be read cannot be checked; one that can is
      // checked against the calibration's own.
      if (!std::isfinite(temperature.celsius)) {
        reading.temperatureUnknown = true;
      } else {
        reading.temperatureDiffers =
            std::abs(temperature.celsius - *made) > temperature.maxDifference;
      }
    }
    return reading;
  }
  if (!std::isfinite(raw)) return {.reason = kReasonNotANumber};
  if (!std::isfinite(temperature.celsius) || !std::isfinite(temperature.standardUncertainty)) {
    return {.reason = kReasonTemperatureNotANumber};
  }
  if (!IsPhysicalTemperature(temperature.celsius))
    return {.reason = kReasonTemperatureOutsideRange};
  return prepared_->ReadAtTemperature(raw, temperature);
}

bool PhReader::NeedsTemperature() const {
  return prepared_->temperature.has_value();
}

bool PhReader::ChecksTemperature() const {
  return prepared_->temperature.has_value() || prepared_->calibrationTemperature.has_value();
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
  const std::optional<SigmoidInverse> inverse =
      InvertSigmoid(params[1], params[2], params[3], params[4], y);
  if (!inverse) return {.reason = kReasonOutsideLimits};
  return Finish(inverse->x, inverse->g, inverse->dxdy);
}

PhReading PhReader::Prepared::ReadAtTemperature(double y, const SampleTemperature& sample) const {
  const TemperatureModel& model = temperature->model;
  const std::array<double, 4> q = model.ParamsAt(temperature->params, sample.celsius);
  const std::optional<SigmoidInverse> inverse = InvertSigmoid(q[0], q[1], q[2], q[3], y);
  if (!inverse) return {.reason = kReasonOutsideLimits};
  PhReading reading;
  reading.ph = inverse->x;
  reading.extrapolated = inverse->x < phMin || inverse->x > phMax;
  reading.temperatureExtrapolated = IsTemperatureExtrapolated(*temperature, sample.celsius);
  if (hasUncertainty) {
    // The gradient in the joint parameters: a parameter's value at T_ref
    // moves it by 1, its change per degree by T - T_ref.
    const double dt = sample.celsius - model.referenceTemperature;
    const std::array<double, 4> perDegree = model.PerDegree(temperature->params);
    std::array<double, 8> joint{};
    double dxdt = 0.0;
    for (int k = 0; k < 4; ++k) {
      joint[static_cast<size_t>(model.ValueIndex(k))] = inverse->g[k];
      if (const auto slope = model.SlopeIndex(k)) {
        joint[static_cast<size_t>(*slope)] = inverse->g[k] * dt;
      }
      dxdt += inverse->g[k] * perDegree[static_cast<size_t>(k)];
    }
    double variance = inverse->dxdy * inverse->dxdy * s2;
    variance = AddQuadraticForm(variance, joint.data(), model.ParameterCount(), jointCovariance);
    variance += dxdt * dxdt * sample.standardUncertainty * sample.standardUncertainty;
    const double u95 = t * std::sqrt(variance);
    if (std::isfinite(u95)) reading.u95 = u95;
  }
  reading.usable = !reading.extrapolated && !reading.temperatureExtrapolated && reading.u95 &&
                   *reading.u95 <= temperature->rangeThreshold;
  return reading;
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
    const double variance = AddQuadraticForm(dxdy * dxdy * s2, g, p, covariance);
    const double u95 = t * std::sqrt(variance);
    if (std::isfinite(u95)) reading.u95 = u95;
  }
  return reading;
}

}  // namespace kalvory
