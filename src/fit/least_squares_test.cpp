// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kalvory {
namespace {

// Exponential decay y = a e^(-b t) at five times, with or without its
// analytic Jacobian.
ResidualFunction Decay(bool analytic) {
  static const double t[] = {0.5, 1.3, 2.1, 3.4, 4.8};
  static const double y[] = {2.31, 1.52, 1.02, 0.546, 0.271};
  ResidualFunction f;
  f.parameters = 2;
  f.residuals = 5;
  f.evaluate = [](const Eigen::VectorXd& p, Eigen::VectorXd& r) {
    for (int i = 0; i < 5; ++i) r(i) = p(0) * std::exp(-p(1) * t[i]) - y[i];
  };
  if (analytic) {
    f.jacobian = [](const Eigen::VectorXd& p, Eigen::MatrixXd& j) {
      for (int i = 0; i < 5; ++i) {
        j(i, 0) = std::exp(-p(1) * t[i]);
        j(i, 1) = -p(0) * t[i] * std::exp(-p(1) * t[i]);
      }
    };
  }
  return f;
}

// The analytic and the differenced Jacobian reach the same optimum, and the
// result's sum of squares is that of its parameters.
TEST(LeastSquaresFit, AnalyticAndDifferencedJacobiansAgree) {
  const LeastSquaresResult analytic = LeastSquaresFit(Decay(true), {1.0, 0.1});
  const LeastSquaresResult differenced = LeastSquaresFit(Decay(false), {1.0, 0.1});
  ASSERT_EQ(analytic.stop, LeastSquaresStop::Converged) << analytic.message;
  ASSERT_EQ(differenced.stop, LeastSquaresStop::Converged) << differenced.message;
  EXPECT_NEAR(analytic.params[0], differenced.params[0], 1e-7);
  EXPECT_NEAR(analytic.params[1], differenced.params[1], 1e-7);
  // Differences take two evaluations a Jacobian here; the analytic one none.
  EXPECT_GT(differenced.evaluations, analytic.evaluations);

  Eigen::VectorXd r(5);
  Decay(true).evaluate(Eigen::Vector2d(analytic.params[0], analytic.params[1]), r);
  EXPECT_DOUBLE_EQ(analytic.sumOfSquares, r.squaredNorm());
}

TEST(LeastSquaresFit, StopsAtTheEvaluationLimitAndSaysSo) {
  const LeastSquaresResult result = LeastSquaresFit(Decay(true), {1.0, 0.1}, {.maxEvaluations = 3});
  EXPECT_EQ(result.stop, LeastSquaresStop::LimitReached);
  EXPECT_EQ(result.evaluations, 3);
  EXPECT_EQ(result.message, "Least squares did not converge within 3 evaluations");
}

// A Jacobian that is not finite ends the run at the last accepted point
// rather than stepping to a point that is not finite.
TEST(LeastSquaresFit, AJacobianThatIsNotFiniteStopsTheRun) {
  ResidualFunction f = Decay(true);
  f.jacobian = [](const Eigen::VectorXd&, Eigen::MatrixXd& j) {
    j.setConstant(std::numeric_limits<double>::quiet_NaN());
  };
  const LeastSquaresResult result = LeastSquaresFit(f, {1.0, 0.1});
  EXPECT_EQ(result.stop, LeastSquaresStop::Failed);
  EXPECT_EQ(result.params, (std::vector<double>{1.0, 0.1}));
  EXPECT_EQ(result.message,
            "Least squares stopped after 1 iteration: the model has no finite derivatives at its "
            "parameters");
}

// A step onto residuals that are not finite is rejected like a huge one:
// the model a sqrt(t - b) has none for b beyond the first time.
TEST(LeastSquaresFit, StepsOntoResidualsThatAreNotFiniteAreRejected) {
  static const double t[] = {1.2, 2.0, 3.1, 4.4};
  ResidualFunction f;
  f.parameters = 2;
  f.residuals = 4;
  f.evaluate = [](const Eigen::VectorXd& p, Eigen::VectorXd& r) {
    for (int i = 0; i < 4; ++i) r(i) = p(0) * std::sqrt(t[i] - p(1)) - 2.0 * std::sqrt(t[i] - 1.0);
  };
  const LeastSquaresResult result = LeastSquaresFit(f, {1.0, 0.0});
  ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
  EXPECT_NEAR(result.params[0], 2.0, 1e-6);
  EXPECT_NEAR(result.params[1], 1.0, 1e-6);
  EXPECT_TRUE(std::isfinite(result.sumOfSquares));
}

TEST(LeastSquaresFit, RefusesWhatItCannotSolve) {
  const ResidualFunction decay = Decay(true);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(LeastSquaresFit(decay, {1.0, nan}).message,
            "Least squares needs start values that are finite numbers");
  EXPECT_EQ(LeastSquaresFit(decay, {1.0}).message,
            "Least squares needs one start value for each of at least one parameter");
  ResidualFunction tooFew = decay;
  tooFew.residuals = 1;
  const LeastSquaresResult refused = LeastSquaresFit(tooFew, {1.0, 0.1});
  EXPECT_EQ(refused.stop, LeastSquaresStop::Refused);
  EXPECT_EQ(refused.message,
            "Least squares needs at least as many points as parameters (1 points for 2 "
            "parameters)");
}

TEST(LeastSquaresConvergedMessage, CountsIterations) {
  EXPECT_EQ(LeastSquaresConvergedMessage(1), "Least squares converged after 1 iteration");
  EXPECT_EQ(LeastSquaresConvergedMessage(12), "Least squares converged after 12 iterations");
}

}  // namespace
}  // namespace kalvory
