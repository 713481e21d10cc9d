// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <Eigen/Dense>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kalvory {

// Least squares by Levenberg-Marquardt: MINPACK's method, through Eigen's
// port, on any residual function. Options in, a result with a stop kind and a
// message out, as the simplex search does. The catalogue's models and the
// self-starting sigmoid fit are in fit/model_least_squares.h.

// The residuals r_i(theta), i = 0..residuals-1, of parameters theta_j,
// j = 0..parameters-1.
struct ResidualFunction {
  int parameters = 0;
  int residuals = 0;
  // Writes every residual at theta. A residual that is not a finite number
  // counts as a huge one, so that a step onto it is rejected.
  std::function<void(const Eigen::VectorXd& theta, Eigen::VectorXd& residuals)> evaluate;
  // Writes dr_i/dtheta_j into jacobian(i, j), sized residuals x parameters.
  // Left empty, the Jacobian is taken by forward differences, as MINPACK's
  // lmdif does.
  std::function<void(const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian)> jacobian;
};

struct LeastSquaresOptions {
  // Relative tolerance on the reduction of the sum of squares and on the
  // size of the step, MINPACK's ftol and xtol. The default stops near the
  // optimum to the digits a certified reference gives.
  double tolerance = 1e-12;
  int maxEvaluations = 2000;  // of the residual function, finite differences included
};

enum class LeastSquaresStop {
  Converged,     // a tolerance was met, or no step can reduce the sum of squares further
  LimitReached,  // the evaluations ran out first
  Failed,        // the Jacobian had a value that is not finite; the last accepted point is kept
  Refused,       // nothing ran: the problem or the start cannot be solved (see the message)
};

struct LeastSquaresResult {
  std::vector<double> params;  // from index 0; the start when Refused (empty without one)
  double sumOfSquares = 0.0;   // sum of r_i^2 in order at params (a fit of points says whose)
  int iterations = 0;          // Jacobians taken
  int evaluations = 0;         // of the residual function
  LeastSquaresStop stop = LeastSquaresStop::Refused;
  std::string message;  // "Least squares converged after 7 iterations", or why not
};

// "Least squares converged after N iterations" (one iteration: singular).
std::string LeastSquaresConvergedMessage(int iterations);

// "Least squares needs at least as many points as parameters (3 points for
// 4 parameters)".
std::string TooFewPointsMessage(int points, int parameters);

// Minimises the sum of squared residuals from `start` (one value a
// parameter). Refused: fewer residuals than parameters, no parameters, or a
// start that is not finite.
LeastSquaresResult LeastSquaresFit(const ResidualFunction& function,
                                   const std::vector<double>& start,
                                   const LeastSquaresOptions& options = {});

// Four parameters whose residuals and Jacobian come out of one pass over the
// points (the sigmoid's derivatives reuse the exponential of its value).
class FourParameterResiduals {
 public:
  virtual ~FourParameterResiduals() = default;
  virtual int Residuals() const = 0;
  // Writes every residual at theta[0..3] into residuals[0..Residuals()-1],
  // and dr_i/dtheta_k into jacobian[k * Residuals() + i] (column by column).
  // A residual that is not a finite number counts as a huge one, as for
  // LeastSquaresFit.
  virtual void Evaluate(const double* theta, double* residuals, double* jacobian) const = 0;
};

// The same method, steps and stops as LeastSquaresFit with an analytic
// Jacobian, on storage of fixed size taken once per fit: no allocation per
// iteration, one evaluation per trial point, and the Jacobian of an accepted
// point is the one its evaluation wrote.
LeastSquaresResult LeastSquaresFit(const FourParameterResiduals& function,
                                   const std::array<double, 4>& start,
                                   const LeastSquaresOptions& options = {});

}  // namespace kalvory
