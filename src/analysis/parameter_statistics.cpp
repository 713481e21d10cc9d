// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/parameter_statistics.h"

#include <limits>

namespace kalvory {

ParameterStatistics EstimateParameterStatistics(const Eigen::MatrixXd& jacobian,
                                                std::optional<double> s2) {
  ParameterStatistics result;
  if (!jacobian.allFinite()) {
    result.condition = std::numeric_limits<double>::quiet_NaN();
    result.illConditioned = true;
    return result;
  }
  const Eigen::Index p = jacobian.cols();
  if (jacobian.rows() < p || p == 0) {
    result.condition = std::numeric_limits<double>::infinity();
    result.illConditioned = true;
    return result;
  }
  // Each column scaled to unit length: the condition is then that of the
  // parameters' correlation, the same whatever the units of the raw values
  // or of a parameter. (Unscaled, raw values in counts of 1e4 would make a
  // well-posed fit look ill-conditioned.) A column of zeros, a parameter the
  // points do not depend on, leaves the problem singular.
  const Eigen::VectorXd lengths = jacobian.colwise().norm().transpose();
  if (!(lengths.minCoeff() > 0.0) || !lengths.allFinite()) {
    result.condition = std::numeric_limits<double>::infinity();
    result.illConditioned = true;
    return result;
  }
  const Eigen::VectorXd inverseLengths = lengths.cwiseInverse();
  const Eigen::MatrixXd scaled = jacobian * inverseLengths.asDiagonal();
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
  const Eigen::VectorXd& sigma = svd.singularValues();  // in decreasing order
  const double ratio = sigma(0) / sigma(p - 1);         // infinite when the last is 0
  result.condition = sigma(0) == 0.0 ? std::numeric_limits<double>::infinity() : ratio * ratio;
  result.illConditioned = !(result.condition <= kMaxCondition);
  if (result.illConditioned || !s2) return result;

  // (J'J)^-1 = D (Js'Js)^-1 D with Js = J D, D the inverse lengths.
  const Eigen::MatrixXd v = inverseLengths.asDiagonal() * svd.matrixV();
  const Eigen::VectorXd inverseSquares = sigma.array().square().inverse();
  Eigen::MatrixXd covariance = *s2 * v * inverseSquares.asDiagonal() * v.transpose();
  for (Eigen::Index j = 0; j < p; ++j) {
    if (!(covariance(j, j) > 0.0)) {  // true on NaN too
      result.illConditioned = true;
      return result;
    }
  }
  result.covariance = std::move(covariance);
  return result;
}

}  // namespace kalvory
