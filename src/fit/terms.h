// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The term formulas of the model catalogue, each evaluated in the order its
// formula is written. Only the power can fail: when its result is not a finite
// real number the term fails and the whole evaluation gives 1.0. Every other
// operation lets infinities and NaN flow on; the 1e-30 offsets only keep
// exactly-zero denominators and logarithm arguments finite.

#include <cmath>

#include "fit/catalog.h"

namespace kalvory::terms {

inline constexpr double kTiny = 1e-30;

// pow that fails on a result that is not a finite real number (a negative base
// with a non-integral exponent, an overflow, a NaN operand): true with the
// power in `result` when it succeeds, false when it fails.
inline bool TryPow(double base, double exponent, double& result) {
  result = std::pow(base, exponent);
  return std::isfinite(result);
}

// The term value of entry K for the parameters q[0] (a) to q[3] (d); false
// when it fails.
template <TermKind K>
inline bool Value(const double* q, double x, double& v) {
  [[maybe_unused]] double power = 0.0;
  if constexpr (K == TermKind::Constant) {
    v = q[0];
  } else if constexpr (K == TermKind::Linear) {
    v = q[0] * x;
  } else if constexpr (K == TermKind::Reciprocal) {
    v = q[0] / (x + kTiny);
  } else if constexpr (K == TermKind::Hyperbola) {
    v = 1.0 / (q[1] * x + q[0] + kTiny);
  } else if constexpr (K == TermKind::HyperbolaPower) {
    if (!TryPow(q[1] * x + q[0] + kTiny, q[2], power)) return false;
    v = 1.0 / power;
  } else if constexpr (K == TermKind::HyperbolaOfPower) {
    if (!TryPow(x, q[2], power)) return false;
    v = 1.0 / (q[1] * power + q[0] + kTiny);
  } else if constexpr (K == TermKind::QuadraticInverse) {
    if (!TryPow(x, 2.0, power)) return false;
    v = 1.0 / (q[2] * power + (q[1] * x + q[0]) + kTiny);
  } else if constexpr (K == TermKind::Power) {
    if (!TryPow(x, q[1], power)) return false;
    v = q[0] * power;
  } else if constexpr (K == TermKind::ShiftedPower) {
    if (!TryPow(q[1] + x, q[2], power)) return false;
    v = q[0] * power;
  } else if constexpr (K == TermKind::PowerOfLinear) {
    if (!TryPow(x, q[1] * x, power)) return false;
    v = q[0] * power;
  } else if constexpr (K == TermKind::PowerOfReciprocal) {
    if (!TryPow(x, q[1] / (x + kTiny), power)) return false;
    v = q[0] * power;
  } else if constexpr (K == TermKind::Saturation) {
    v = q[0] * x / (q[1] + x + kTiny);
  } else if constexpr (K == TermKind::Exponential) {
    v = q[0] * std::exp(q[1] * x);
  } else if constexpr (K == TermKind::ExponentialOfReciprocal) {
    v = q[0] * std::exp(q[1] / (x + kTiny));
  } else if constexpr (K == TermKind::ExponentialRise) {
    v = q[0] * (1.0 - q[1] * std::exp(q[2] * x));
  } else if constexpr (K == TermKind::Logistic) {
    v = q[0] / (std::exp(q[1] - q[2] * x) + 1.0 + kTiny);
  } else if constexpr (K == TermKind::Sigmoid) {
    // The offset is added to the term's value, not to the denominator.
    v = (q[0] - q[1]) / (std::exp((x - q[2]) / q[3]) + 1.0) + q[1] + kTiny;
  } else if constexpr (K == TermKind::Gaussian) {
    if (!TryPow((x - q[1]) / q[2], 2.0, power)) return false;
    v = q[0] * std::exp(-power);
  } else if constexpr (K == TermKind::Logarithm) {
    v = q[0] + q[1] * std::log(std::fabs(x) + kTiny);
  } else if constexpr (K == TermKind::LogarithmInverse) {
    // Guarded like its neighbours: the logarithm of |x| + 1e-30, and 1e-30
    // added to the denominator.
    v = 1.0 / (q[0] + q[1] * std::log(std::fabs(x) + kTiny) + kTiny);
  } else if constexpr (K == TermKind::Sine) {
    v = q[0] * std::sin(q[1] * x + q[2]);
  } else if constexpr (K == TermKind::Cosine) {
    v = q[0] * std::cos(q[1] * x + q[2]);
  } else if constexpr (K == TermKind::SinePower) {
    if (!TryPow(std::sin(q[1] * x + q[2]), q[3], power)) return false;
    v = q[0] * power;
  } else if constexpr (K == TermKind::CosinePower) {
    if (!TryPow(std::cos(q[1] * x + q[2]), q[3], power)) return false;
    v = q[0] * power;
  } else {
    static_assert(K != TermKind::Missing, "a missing term has no value");
  }
  return true;
}

}  // namespace kalvory::terms
