// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Dense>
#include <optional>

namespace kalvory {

// Beyond this condition number of J'J, J's columns scaled to unit length,
// the parameters cannot be told apart: their covariance means nothing.
inline constexpr double kMaxCondition = 1e10;

struct ParameterStatistics {
  // Of J'J in the 2-norm, J's columns scaled to unit length (so independent
  // of the units of the raw values); infinite when singular, NaN when J is
  // not finite.
  double condition = 0.0;
  bool illConditioned = false;  // condition above kMaxCondition, or a variance not positive
  std::optional<Eigen::MatrixXd> covariance;  // s^2 (J'J)^-1; none when ill-conditioned or no s^2
};

// The linearised statistics of least squares from the Jacobian J (points x
// parameters) at the fitted parameters and the residual variance s^2 (none
// without degrees of freedom). (J'J)^-1 is formed from the singular values
// of the scaled J, which keeps the precision that forming J'J would lose.
ParameterStatistics EstimateParameterStatistics(const Eigen::MatrixXd& jacobian,
                                                std::optional<double> s2);

}  // namespace kalvory
