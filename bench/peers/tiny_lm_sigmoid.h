// SPDX-License-Identifier: GPL-3.0-or-later
// A benchmark peer, never part of the program: the sigmoid as Ceres Solver's
// TinySolver (header-only Levenberg-Marquardt on Eigen; Ceres Solver is
// BSD-3-Clause, used from Debian's libceres-dev) takes it, with the analytic
// Jacobian, started as the program's self-start starts (plateaus at the
// table's ends, pH0 7, dpH 0.5).
#pragma once

#include <ceres/tiny_solver.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace peers {

struct Sigmoid {
  typedef double Scalar;
  enum { NUM_RESIDUALS = Eigen::Dynamic, NUM_PARAMETERS = 4 };
  const std::vector<double>& x;
  const std::vector<double>& y;
  int NumResiduals() const { return static_cast<int>(x.size()); }
  bool operator()(const double* p, double* r, double* J) const {
    const double a = p[0], b = p[1], c = p[2], w = p[3];
    const int n = NumResiduals();
    for (int i = 0; i < n; ++i) {
      const double z = (x[i] - c) / w, e = std::exp(z), q = 1 / (1 + e), s = q * (1 - q);
      r[i] = (a - b) * q + b - y[i];
      if (J) {  // column-major n x 4
        J[i] = q;
        J[n + i] = 1 - q;
        J[2 * n + i] = (a - b) * s / w;
        J[3 * n + i] = (a - b) * s * z / w;
      }
    }
    return true;
  }
};

// One fit from the start; the parameters it ends at.
inline Eigen::Vector4d TinySolverFit(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 1; i < xs.size(); i++) {
    if (xs[i] < xs[lo]) lo = i;
    if (xs[i] > xs[hi]) hi = i;
  }
  const Sigmoid f{xs, ys};
  Eigen::Vector4d p(ys[lo], ys[hi], 7.0, 0.5);
  ceres::TinySolver<Sigmoid> solver;
  solver.options.max_num_iterations = 200;
  solver.options.gradient_tolerance = 1e-12;
  solver.options.parameter_tolerance = 1e-12;
  solver.Solve(f, &p);
  return p;
}

}  // namespace peers
