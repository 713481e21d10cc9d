// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace kalvory {

// The derivatives of the pH sensor's sigmoid y = (a - b) q + b with
// q = 1/(1 + e^z), z = (x - c)/d, for the parameters q4[0..3] = a, b, c, d.
// q and 1 - q are both formed from e^-|z|, so that nothing overflows and
// q (1 - q) keeps its precision in the tails. The least-squares fit and the
// analysis after a fit share them.

// The partial derivatives in a, b, c and d at x, into gradient[0..3].
void SigmoidGradient(const double* q4, double x, double* gradient);

// The same from z = (x - c)/d and w = e^-|z|, for a caller that has the
// exponential already.
inline void SigmoidGradientAt(const double* q4, double z, double w, double* gradient) {
  const double small = w / (1.0 + w);
  const double large = 1.0 / (1.0 + w);
  const double q = z >= 0.0 ? small : large;
  const double oneMinusQ = z >= 0.0 ? large : small;
  // (a - b) q (1 - q) / d; far in a tail q (1 - q) is 0, and so is the
  // derivative, even where z is infinite.
  const double qq = q * oneMinusQ;
  const double spread = qq == 0.0 ? 0.0 : (q4[0] - q4[1]) * qq / q4[3];
  gradient[0] = q;
  gradient[1] = oneMinusQ;
  gradient[2] = spread;
  gradient[3] = spread == 0.0 ? 0.0 : spread * z;
}

// The derivative of the sigmoid in x.
double SigmoidSlope(const double* q4, double x);

}  // namespace kalvory
