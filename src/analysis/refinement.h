// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

#include "base/fit_state.h"
#include "calibration/curve.h"

namespace kalvory {

struct LeastSquaresPoint {
  ParamVector params{};       // 1..p
  double sumOfSquares = 0.0;  // with the fit's own evaluation
};

// The sum of squared residuals of the points (x[i], y[i]) against the curve,
// accumulated in point order as the fit's objective does.
double SumOfSquares(const Curve& curve, std::span<const double> x, std::span<const double> y,
                    const ParamVector& params);

// A Levenberg-Marquardt least-squares run (MINPACK's, through Eigen) from
// `start`, with the curve's gradient as the Jacobian. None with fewer points
// than parameters, which it cannot solve.
std::optional<LeastSquaresPoint> RefineLeastSquares(const Curve& curve, std::span<const double> x,
                                                    std::span<const double> y,
                                                    const ParamVector& start);

}  // namespace kalvory
