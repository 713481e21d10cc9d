// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Dense>
#include <vector>

namespace kalvory {

// The covariance of a recalibrated calibration by the delta method. The
// calibration's parameters P (the sigmoid's four, or the joint vector of a
// calibration over temperatures, n of them) are a map P(phi, theta) of the
// new parameters phi (k of them) and of the base's theta; phi minimises
// sum_i (y_i - f_i(P))^2, f_i the model at buffer i (its pH and temperature).
// Two independent sources move phi:
// - the buffers' raw noise s: Cov(phi) = s^2 (J' J)^-1, J = df/dphi;
// - the base's covariance C of theta, carried through the solve by
//   dphi/dtheta = -(J' J)^-1 J' df/dtheta (the Gauss-Newton form, exact when
//   the buffers fit exactly, as two buffers in two-point do).
// P then has the covariance
//   P_phi s^2 (J'J)^-1 P_phi' + T C T',  T = P_phi dphi/dtheta + P_theta,
// whose kept rows are the base's own and whose cross terms say how the new
// parameters lean on the kept ones. Buffers named in the table add a third,
// independent source, the uncertainty of their reference pH x with
// covariance X: dphi/dx = (J' J)^-1 J' diag(df/dx), giving
//   + P_phi dphi/dx X (P_phi dphi/dx)'.
struct DeltaMethodInputs {
  // df_i/dP at each buffer, at the new parameters: rows of n.
  const std::vector<Eigen::RowVectorXd>& modelGradients;
  const Eigen::MatrixXd& dParamsDPhi;    // n x k
  const Eigen::MatrixXd& dParamsDTheta;  // n x n
  double rawSd = 0.0;
  const Eigen::MatrixXd& baseCovariance;  // n x n
  // The buffers' reference pH: df_i/dx at each buffer, and the covariance of
  // the buffers' pH values; both empty when no buffer was named.
  Eigen::VectorXd phSlopes{};
  Eigen::MatrixXd phCovariance{};
};

// The n x n covariance of P, symmetric by construction. Not finite when J'J
// is singular.
Eigen::MatrixXd PropagateCovariance(const DeltaMethodInputs& inputs);

}  // namespace kalvory
