// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/delta_method.h"

namespace kalvory {

Eigen::MatrixXd PropagateCovariance(const DeltaMethodInputs& inputs) {
  // rows is the buffer count and n is taken from dParamsDTheta. Each gradient must have n entries
  // to fill a row of dfdp.
  const auto rows = static_cast<Eigen::Index>(inputs.modelGradients.size());
  const Eigen::Index n = inputs.dParamsDTheta.rows();
  Eigen::MatrixXd dfdp(rows, n);
  for (Eigen::Index i = 0; i < rows; ++i) {
    dfdp.row(i) = inputs.modelGradients[static_cast<size_t>(i)];
  }
  const Eigen::MatrixXd j = dfdp * inputs.dParamsDPhi;  // rows x k
  const Eigen::MatrixXd jtj = j.transpose() * j;
  // An explicit k x k inverse. A singular J'J gives non-finite entries, which the caller checks.
  const Eigen::MatrixXd inverse = jtj.inverse();
  // dPhiDTheta is k x n.
  const Eigen::MatrixXd dPhiDTheta = -inverse * j.transpose() * dfdp * inputs.dParamsDTheta;
  const Eigen::MatrixXd carried = inputs.dParamsDPhi * dPhiDTheta + inputs.dParamsDTheta;
  const Eigen::MatrixXd fromBuffers =
      inputs.rawSd * inputs.rawSd * inputs.dParamsDPhi * inverse * inputs.dParamsDPhi.transpose();
  Eigen::MatrixXd total = fromBuffers + carried * inputs.baseCovariance * carried.transpose();
  // An empty phCovariance skips the third source. Otherwise phSlopes must have one entry per
  // buffer.
  if (inputs.phCovariance.size() > 0) {
    const Eigen::MatrixXd fromPh =
        inputs.dParamsDPhi * inverse * j.transpose() * inputs.phSlopes.asDiagonal();
    total += fromPh * inputs.phCovariance * fromPh.transpose();
  }
  // Symmetric to the last bit, as a covariance read from a file is checked to be.
  return (total + total.transpose()) / 2.0;
}

}  // namespace kalvory
