// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/least_squares.h"

#include <algorithm>
#include <cmath>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>

namespace kalvory {
namespace {

// A residual that is not a finite number counts as this one: its square is
// still finite, so MINPACK sees a step onto it as a huge increase and tries a
// shorter one.
constexpr double kRejectedResidual = 1e100;

// The residual function as Eigen's Levenberg-Marquardt and NumericalDiff ask
// for it.
class Residuals {
 public:
  using Scalar = double;
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

  explicit Residuals(const ResidualFunction& function) : function_(&function) {}

  Eigen::Index inputs() const { return function_->parameters; }
  Eigen::Index values() const { return function_->residuals; }

  int operator()(const Eigen::VectorXd& theta, Eigen::VectorXd& residuals) const {
    function_->evaluate(theta, residuals);
    residuals =
        residuals.unaryExpr([](double r) { return std::isfinite(r) ? r : kRejectedResidual; });
    return 0;
  }

 protected:
  const ResidualFunction* function_;
};

// A Jacobian that is not finite would spoil the step: the run then stops at
// the last point it accepted (a negative answer asks MINPACK to stop).
class AnalyticResiduals : public Residuals {
 public:
  using Residuals::Residuals;
  int df(const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian) const {
    function_->jacobian(theta, jacobian);
    return jacobian.allFinite() ? 0 : -1;
  }
};

class DifferencedResiduals : public Eigen::NumericalDiff<Residuals> {
 public:
  explicit DifferencedResiduals(const ResidualFunction& function)
      : Eigen::NumericalDiff<Residuals>(Residuals(function)) {}
  // The count of evaluations the differences took, as MINPACK adds them up.
  int df(const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian) const {
    const int evaluations = Eigen::NumericalDiff<Residuals>::df(theta, jacobian);
    return jacobian.allFinite() ? evaluations : -1;
  }
};

std::vector<double> ToVector(const Eigen::VectorXd& theta) {
  return {theta.data(), theta.data() + theta.size()};
}

double PlainSumOfSquares(const ResidualFunction& function, const Eigen::VectorXd& theta) {
  Eigen::VectorXd residuals(function.residuals);
  function.evaluate(theta, residuals);
  double sum = 0.0;
  for (const double r : residuals) sum += r * r;
  return sum;
}

LeastSquaresStop StopOf(Eigen::LevenbergMarquardtSpace::Status status) {
  using enum Eigen::LevenbergMarquardtSpace::Status;
  switch (status) {
    case TooManyFunctionEvaluation:
      return LeastSquaresStop::LimitReached;
    case UserAsked:
      return LeastSquaresStop::Failed;
    case ImproperInputParameters:
      return LeastSquaresStop::Refused;
    default:
      // The tolerances met (1 to 4), or tolerances below what the machine's
      // precision can resolve (6 to 8): in both, no step reduces the sum of
      // squares any further.
      return LeastSquaresStop::Converged;
  }
}

std::string Iterations(int count) {
  return std::to_string(count) + (count == 1 ? " iteration" : " iterations");
}

std::string MessageOf(const LeastSquaresResult& result) {
  switch (result.stop) {
    case LeastSquaresStop::Converged:
      return LeastSquaresConvergedMessage(result.iterations);
    case LeastSquaresStop::LimitReached:
      return "Least squares did not converge within " + std::to_string(result.evaluations) +
             " evaluations";
    case LeastSquaresStop::Failed:
      return "Least squares stopped after " + Iterations(result.iterations) +
             ": the model has no finite derivatives at its parameters";
    case LeastSquaresStop::Refused:
      break;
  }
  return "Least squares could not start";
}

template <typename Functor>
LeastSquaresResult Minimise(Functor functor, const ResidualFunction& function,
                            const std::vector<double>& start, const LeastSquaresOptions& options) {
  Eigen::VectorXd theta =
      Eigen::Map<const Eigen::VectorXd>(start.data(), static_cast<Eigen::Index>(start.size()));
  Eigen::LevenbergMarquardt<Functor> solver(functor);
  solver.parameters.ftol = options.tolerance;
  solver.parameters.xtol = options.tolerance;
  solver.parameters.maxfev = std::max(options.maxEvaluations, 1);

  LeastSquaresResult result;
  Eigen::LevenbergMarquardtSpace::Status status = solver.minimizeInit(theta);
  while (status == Eigen::LevenbergMarquardtSpace::NotStarted ||
         status == Eigen::LevenbergMarquardtSpace::Running) {
    ++result.iterations;
    status = solver.minimizeOneStep(theta);
  }
  result.params = ToVector(theta);
  result.sumOfSquares = PlainSumOfSquares(function, theta);
  result.evaluations = static_cast<int>(solver.nfev);
  result.stop = StopOf(status);
  result.message = MessageOf(result);
  return result;
}

}  // namespace

std::string LeastSquaresConvergedMessage(int iterations) {
  return "Least squares converged after " + Iterations(iterations);
}

std::string TooFewPointsMessage(int points, int parameters) {
  return "Least squares needs at least as many points as parameters (" + std::to_string(points) +
         " points for " + std::to_string(parameters) + " parameters)";
}

LeastSquaresResult LeastSquaresFit(const ResidualFunction& function,
                                   const std::vector<double>& start,
                                   const LeastSquaresOptions& options) {
  LeastSquaresResult refused;
  refused.params = start;
  if (function.parameters < 1 || start.size() != static_cast<size_t>(function.parameters)) {
    refused.message = "Least squares needs one start value for each of at least one parameter";
    return refused;
  }
  if (function.residuals < function.parameters) {
    refused.message = TooFewPointsMessage(function.residuals, function.parameters);
    return refused;
  }
  if (!std::all_of(start.begin(), start.end(), [](double v) { return std::isfinite(v); })) {
    refused.message = "Least squares needs start values that are finite numbers";
    return refused;
  }
  if (function.jacobian) return Minimise(AnalyticResiduals(function), function, start, options);
  return Minimise(DifferencedResiduals(function), function, start, options);
}

}  // namespace kalvory
