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

// The derivative of the sigmoid in x.
double SigmoidSlope(const double* q4, double x);

}  // namespace kalvory
