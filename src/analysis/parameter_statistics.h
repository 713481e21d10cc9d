// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Dense>
#include <optional>

namespace kalvory {

// Beyond this condition number of J'J the parameters cannot be told apart:
// their covariance means nothing.
inline constexpr double kMaxCondition = 1e10;

struct ParameterStatistics {
  double condition = 0.0;  // of J'J in the 2-norm; infinite when singular, NaN when J is not finite
  bool illConditioned = false;  // condition above kMaxCondition, or a variance not positive
  std::optional<Eigen::MatrixXd> covariance;  // s^2 (J'J)^-1; none when ill-conditioned or no s^2
};

// The linearised statistics of least squares from the Jacobian J (points x
// parameters) at the fitted parameters and the residual variance s^2 (none
// without degrees of freedom). (J'J)^-1 is formed from the singular values
// of J, which keeps the precision that forming J'J would lose.
ParameterStatistics EstimateParameterStatistics(const Eigen::MatrixXd& jacobian,
                                                std::optional<double> s2);

}  // namespace kalvory
