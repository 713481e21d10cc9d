// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/refinement.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <unsupported/Eigen/NonLinearOptimization>

#include "fit/least_squares.h"

namespace kalvory {
namespace {

// A point where the model has no finite value counts as this residual, so
// that a step onto it is rejected and a shorter one is tried. Its square
// stays finite.
constexpr double kRejectedResidual = 1e100;

// Tolerances far below the default square root of the machine epsilon: the
// refinement is a check of the fit and should reach the optimum to the
// digits a certified reference gives. A run that cannot meet them ends
// with "tolerance too small" at the best point it found.
constexpr double kTolerance = 1e-14;
constexpr int kMaxEvaluations = 2000;

// The residuals f(x_i; theta) - y_i and their Jacobian, as Eigen's
// Levenberg-Marquardt asks for them.
class Residuals {
 public:
  Residuals(const Curve& curve, std::span<const double> x, std::span<const double> y)
      : curve_(curve), x_(x), y_(y) {}

  Eigen::Index inputs() const { return curve_.ParamCount(); }
  Eigen::Index values() const { return static_cast<Eigen::Index>(x_.size()); }

  int operator()(const Eigen::VectorXd& theta, Eigen::VectorXd& residuals) const {
    const ParamVector p = ToParams(theta);
    for (size_t i = 0; i < x_.size(); ++i) {
      const double r = curve_.Value(p, x_[i]) - y_[i];
      residuals(static_cast<Eigen::Index>(i)) = std::isfinite(r) ? r : kRejectedResidual;
    }
    return 0;
  }

  // A Jacobian that is not finite would spoil the step; the run then stops
  // at the last point it accepted.
  int df(const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian) const {
    const ParamVector p = ToParams(theta);
    ParamVector gradient{};
    for (size_t i = 0; i < x_.size(); ++i) {
      curve_.Gradient(p, x_[i], gradient);
      for (Eigen::Index j = 0; j < inputs(); ++j) {
        jacobian(static_cast<Eigen::Index>(i), j) = gradient[static_cast<size_t>(j + 1)];
      }
    }
    return jacobian.allFinite() ? 0 : -1;
  }

  ParamVector ToParams(const Eigen::VectorXd& theta) const {
    ParamVector p{};
    for (Eigen::Index j = 0; j < inputs(); ++j) p[static_cast<size_t>(j + 1)] = theta(j);
    return p;
  }

 private:
  const Curve& curve_;
  std::span<const double> x_;
  std::span<const double> y_;
};

// A curve of four parameters (the sigmoid's) for the fit's solver of four,
// which takes the same steps on storage taken once: the same residuals, the
// same Jacobian, the same point at the end.
class FourParameterCurve final : public FourParameterResiduals {
 public:
  FourParameterCurve(const Curve& curve, std::span<const double> x, std::span<const double> y)
      : curve_(curve), x_(x), y_(y) {}

  int Residuals() const override { return static_cast<int>(x_.size()); }

  void Evaluate(const double* theta, double* residuals, double* jacobian) const override {
    ParamVector p{};
    std::copy(theta, theta + 4, p.begin() + 1);
    ParamVector gradient{};
    const size_t count = x_.size();
    for (size_t i = 0; i < count; ++i) {
      residuals[i] = curve_.Value(p, x_[i]) - y_[i];
      curve_.Gradient(p, x_[i], gradient);
      for (size_t k = 0; k < 4; ++k) jacobian[k * count + i] = gradient[k + 1];
    }
  }

 private:
  const Curve& curve_;
  std::span<const double> x_;
  std::span<const double> y_;
};

}  // namespace

double SumOfSquares(const Curve& curve, std::span<const double> x, std::span<const double> y,
                    const ParamVector& params) {
  double sum = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double r = y[i] - curve.Value(params, x[i]);
    sum += r * r;
  }
  return sum;
}

std::optional<LeastSquaresPoint> RefineLeastSquares(const Curve& curve, std::span<const double> x,
                                                    std::span<const double> y,
                                                    const ParamVector& start) {
  Residuals residuals(curve, x, y);
  if (residuals.values() < residuals.inputs()) return std::nullopt;
  const std::array<double, 4> four = {start[1], start[2], start[3], start[4]};
  if (curve.ParamCount() == 4 &&
      std::all_of(four.begin(), four.end(), [](double v) { return std::isfinite(v); })) {
    const LeastSquaresResult run = LeastSquaresFit(FourParameterCurve(curve, x, y), four,
                                                   {.tolerance = kTolerance,
                                                    .maxEvaluations = kMaxEvaluations});
    LeastSquaresPoint result;
    std::copy(run.params.begin(), run.params.end(), result.params.begin() + 1);
    result.sumOfSquares = SumOfSquares(curve, x, y, result.params);
    return result;
  }
  Eigen::VectorXd theta(residuals.inputs());
  for (Eigen::Index j = 0; j < theta.size(); ++j) theta(j) = start[static_cast<size_t>(j + 1)];

  Eigen::LevenbergMarquardt<Residuals> solver(residuals);
  solver.parameters.ftol = kTolerance;
  solver.parameters.xtol = kTolerance;
  solver.parameters.maxfev = kMaxEvaluations;
  solver.minimize(theta);

  LeastSquaresPoint result;
  result.params = residuals.ToParams(theta);
  result.sumOfSquares = SumOfSquares(curve, x, y, result.params);
  return result;
}

}  // namespace kalvory
