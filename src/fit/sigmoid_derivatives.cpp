// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/sigmoid_derivatives.h"

#include <cmath>

namespace kalvory {
namespace {

struct SigmoidParts {
  double q, oneMinusQ, z;
};

SigmoidParts SigmoidAt(const double* q4, double x) {
  const double z = (x - q4[2]) / q4[3];
  const double w = std::exp(-std::fabs(z));
  const double small = w / (1.0 + w);
  const double large = 1.0 / (1.0 + w);
  return z >= 0.0 ? SigmoidParts{small, large, z} : SigmoidParts{large, small, z};
}

// (a - b) q (1 - q) / d, the sigmoid's derivative in pH0 and minus its slope.
// Far in a tail q (1 - q) is 0, and so is the derivative, even where z is
// infinite.
double SigmoidSpread(const double* q4, const SigmoidParts& s) {
  const double qq = s.q * s.oneMinusQ;
  return qq == 0.0 ? 0.0 : (q4[0] - q4[1]) * qq / q4[3];
}

}  // namespace

void SigmoidGradient(const double* q4, double x, double* gradient) {
  const double z = (x - q4[2]) / q4[3];
  SigmoidGradientAt(q4, z, std::exp(-std::fabs(z)), gradient);
}

double SigmoidSlope(const double* q4, double x) {
  return -SigmoidSpread(q4, SigmoidAt(q4, x));
}

}  // namespace kalvory
