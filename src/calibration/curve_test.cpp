// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/testing/case_name.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// One case: the model's term names, its parameters in order (they go to index 1 onward) and the x
// at which the gradient and slope are checked.
struct GradientCase {
  std::string name;
  std::vector<std::string> terms;
  std::vector<double> params;
  double x;
};

class CurveGradientTest : public ::testing::TestWithParam<GradientCase> {};

// The derivative by Richardson's extrapolation of two central differences
// (error of order h^4), independent of the curve's own steps and formulas.
double Richardson(const std::function<double(double)>& f, double at) {
  // The step grows with |at| as the curve's does, but is far larger. For example, at = 6.71 gives
  // h = 6.71e-3, and any |at| below 1 gives 1e-3.
  const double h = 1e-3 * std::max(std::fabs(at), 1.0);
  const double d1 = (f(at + h) - f(at - h)) / (2 * h);
  const double d2 = (f(at + h / 2) - f(at - h / 2)) / h;
  // Both quotients carry the same h^2 error term, scaled by 1 and 1/4. (4·d2 − d1)/3 cancels it.
  return (4 * d2 - d1) / 3;
}

TEST_P(CurveGradientTest, AgreesWithAnIndependentDerivative) {
  const GradientCase& c = GetParam();
  const Curve curve(c.terms);
  // Stops the case before the copy below writes parameters the model does not have.
  ASSERT_EQ(curve.ParamCount(), static_cast<int>(c.params.size()));
  ParamVector p{};
  // ParamVectors are used from index 1, so the case's first parameter lands at p[1].
  std::copy(c.params.begin(), c.params.end(), p.begin() + 1);
  ParamVector gradient{};
  curve.Gradient(p, c.x, gradient);
  for (int j = 1; j <= curve.ParamCount(); ++j) {
    const double expected = Richardson(
        [&](double v) {
          // Only parameter j varies, with x fixed, so the extrapolation gives the partial
          // derivative in it.
          ParamVector q = p;
          q[j] = v;
          return curve.Value(q, c.x);
        },
        p[j]);
    // The bound is relative to the expected value, and an absolute 1e-7 when that is below 1.
    EXPECT_NEAR(gradient[j], expected, 1e-7 * std::max(std::fabs(expected), 1.0)) << j;
  }
  // The slope is checked the same way, varying x with the parameters fixed.
  const double slope = Richardson([&](double v) { return curve.Value(p, v); }, c.x);
  EXPECT_NEAR(curve.Slope(p, c.x), slope, 1e-7 * std::max(std::fabs(slope), 1.0));
}

const std::string kSigmoid = "((a-b)/(1+Exp((x-c)/d)))+b";

// The rising case swaps the plateaus and makes dpH negative, so the exponent's sign is the
// opposite of the other sigmoid cases.
INSTANTIATE_TEST_SUITE_P(
    Models, CurveGradientTest,
    ::testing::Values(
        GradientCase{"sigmoid_at_the_transition", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 6.71},
        GradientCase{"sigmoid_on_the_acid_side", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 3.2},
        GradientCase{"rising_sigmoid", {kSigmoid}, {2.941, 0.312, 7.083, -0.587}, 8.4},
        GradientCase{"logistic", {"a/(1+Exp(b-cx))"}, {72.46, 2.618, 0.06736}, 42.0},
        GradientCase{"power", {"a*x^b"}, {1.73, 0.412}, 5.2},
        GradientCase{"sine_power", {"a*Sin(bx+c)^d"}, {1.2, 0.31, 0.2, 2.0}, 2.1},
        GradientCase{
            "sigmoid_plus_line", {kSigmoid, "a*x"}, {0.312, 2.941, 7.083, 0.587, 0.0213}, 7.5}),
    testing::CaseName());

TEST(Curve, DescribesTheModelAsTheWindowDoes) {
  const Curve sigmoid(std::vector<std::string>{kSigmoid});
  EXPECT_TRUE(sigmoid.IsSigmoid());
  EXPECT_EQ(sigmoid.ParameterNames(),
            (std::vector<std::string>{"I(R,min)", "I(R,max)", "pH0", "dpH"}));
  EXPECT_EQ(sigmoid.EquationText(),
            "y = sinv (I(R min) - I(R max)) inv 1+Exp((X-pH0)/dpH) einv + I(R max)");

  // The parameters are lettered across the terms: the line takes a, so the logistic's a, b, c show
  // as b, c, d in the equation.
  const Curve two(std::vector<std::string>{"a*x", "a/(1+Exp(b-cx))"});
  EXPECT_FALSE(two.IsSigmoid());
  EXPECT_EQ(two.ParamCount(), 4);
  EXPECT_EQ(two.ParameterNames(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(two.EquationText(), "y = a * x + sinv     b inv 1+Exp(c-dx) einv");
}

TEST(Curve, TheSigmoidGradientStaysFiniteFarInItsTails) {
  const Curve curve(std::vector<std::string>{kSigmoid});
  ParamVector p{};
  // With dpH = 0.0026, (x − pH0)/dpH reaches about 4e8 at x = 1e6. Gradient and slope must stay
  // finite there.
  p[1] = 0.312, p[2] = 2.941, p[3] = 7.083, p[4] = 0.0026;  // a near step
  for (double x : {-1e6, 3.08, 7.083, 7.38, 1e6}) {
    ParamVector gradient{};
    curve.Gradient(p, x, gradient);
    for (int j = 1; j <= 4; ++j) EXPECT_TRUE(std::isfinite(gradient[j])) << x << " " << j;
    EXPECT_TRUE(std::isfinite(curve.Slope(p, x))) << x;
  }
}

TEST(Curve, RefusesWhatIsNoModelOfTheCatalogue) {
  EXPECT_THROW(Curve(std::vector<std::string>{}), std::invalid_argument);
  EXPECT_THROW(Curve(std::vector<std::string>(5, "a")), std::invalid_argument);
  try {
    // The first name is in the catalogue, so the message quotes only the second.
    Curve(std::vector<std::string>{"a", "a*Tan(x)"});
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "\"a*Tan(x)\" is not a model of the catalogue.");
  }
}

}  // namespace
}  // namespace kalvory
