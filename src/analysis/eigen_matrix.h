// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <vector>

#include "calibration/ph_calibration.h"

namespace kalvory {

// An Eigen matrix as the calibration keeps one (a covariance, a Jacobian):
// its rows as vectors, element for element.
inline Matrix ToMatrix(const Eigen::MatrixXd& m) {
  Matrix rows(static_cast<std::size_t>(m.rows()));
  for (Eigen::Index i = 0; i < m.rows(); ++i) {
    rows[static_cast<std::size_t>(i)].assign(m.row(i).begin(), m.row(i).end());
  }
  return rows;
}

}  // namespace kalvory
