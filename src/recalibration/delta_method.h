// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace kalvory {

// The covariance of a recalibrated sigmoid by the delta method. The new
// parameters phi (k of them) minimise sum_i (y_i - f(x_i; P(phi, theta)))^2,
// with theta the base's four parameters. Two independent sources move them:
// - the buffers' raw noise s: Cov(phi) = s^2 (J' J)^-1, J = df/dphi;
// - the base's covariance C of theta, carried through the solve by
//   dphi/dtheta = -(J' J)^-1 J' df/dtheta (the Gauss-Newton form, exact when
//   the buffers fit exactly, as two buffers in two-point do).
// The four parameters P then have the covariance
//   P_phi s^2 (J'J)^-1 P_phi' + T C T',  T = P_phi dphi/dtheta + P_theta,
// whose kept rows are the base's own and whose cross terms say how the new
// parameters lean on the kept ones.
struct DeltaMethodInputs {
  // df/dP at each buffer's pH, at the new parameters.
  const std::vector<Eigen::RowVector4d>& modelGradients;
  const Eigen::MatrixXd& dParamsDPhi;    // 4 x k
  const Eigen::Matrix4d& dParamsDTheta;  // 4 x 4
  double rawSd = 0.0;
  const Eigen::Matrix4d& baseCovariance;
};

// The 4 x 4 covariance of P, symmetric by construction. Not finite when J'J
// is singular.
Eigen::Matrix4d PropagateCovariance(const DeltaMethodInputs& inputs);

}  // namespace kalvory
