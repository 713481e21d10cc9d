// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/model_least_squares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "fit/sigmoid_derivatives.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

using testing::PrintTo;

struct Points {
  std::vector<double> x;
  std::vector<double> y;
};

Points LoadPoints(const std::string& path) {
  Points points;
  for (const testing::Point& point : testing::ReadPoints(path)) {
    points.x.push_back(point.x);
    points.y.push_back(point.y);
  }
  return points;
}

FitState SigmoidState(const Points& points) {
  FitState state;
  SetUpSigmoidModel(state);
  for (size_t i = 0; i < points.x.size(); ++i) {
    state.XData.push_back(points.x[i]);
    state.YData.push_back(points.y[i]);
    ++state.NData;
  }
  return state;
}

const nlohmann::json& ExpectedAnalysis() {
  static const nlohmann::json expected = nlohmann::json::parse(testing::ReadBytes(
      std::string(KALVORY_SOURCE_DIR) + "/src/analysis/testdata/analysis-expected.json"));
  return expected;
}

// The largest |J'r| over the columns, relative to |J column| |r|: zero at a
// least-squares optimum, whatever the units of the raw values.
double OptimalityOfSigmoid(const Points& points, const std::vector<double>& params) {
  double worst = 0.0;
  for (int k = 0; k < 4; ++k) {
    double dot = 0.0, column = 0.0, residual = 0.0;
    for (size_t i = 0; i < points.x.size(); ++i) {
      std::array<double, 4> g{};
      SigmoidGradient(params.data(), points.x[i], g.data());
      const double r =
          (params[0] - params[1]) / (std::exp((points.x[i] - params[2]) / params[3]) + 1.0) +
          params[1] - points.y[i];
      dot += g[k] * r;
      column += g[k] * g[k];
      residual += r * r;
    }
    worst = std::max(worst, std::fabs(dot) / std::sqrt(column * residual));
  }
  return worst;
}

struct ExampleCase {
  std::string name;
};

class LeastSquaresExample : public ::testing::TestWithParam<ExampleCase> {};

// Every example table reaches the least-squares optimum from the self-start,
// also p08 (points on the acid side only), where the default search stops far
// from it, and the sum of squares is SumSq's at the parameters, bit for bit.
TEST_P(LeastSquaresExample, ReachesTheOptimumFromTheSelfStart) {
  const std::string& name = GetParam().name;
  const FitState state =
      SigmoidState(LoadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/" + name + ".txt"));
  const LeastSquaresResult result = FitStateLeastSquares(state, std::nullopt);

  ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
  EXPECT_EQ(result.message, LeastSquaresConvergedMessage(result.iterations));
  const double optimum = ExpectedAnalysis()[name]["least_squares_optimum_ss"];
  EXPECT_NEAR(result.sumOfSquares, optimum, 1e-9 * optimum);
  EXPECT_GT(result.evaluations, result.iterations);

  ParamVector p{};
  std::copy(result.params.begin(), result.params.end(), p.begin() + 1);
  testing::ScriptedDialogs dialogs;
  EXPECT_EQ(result.sumOfSquares, SumSq(state, ResolveModel(state), p, dialogs));
}

INSTANTIATE_TEST_SUITE_P(Examples, LeastSquaresExample,
                         ::testing::Values(ExampleCase{"p01"}, ExampleCase{"p02"},
                                           ExampleCase{"p03"}, ExampleCase{"p04"},
                                           ExampleCase{"p05"}, ExampleCase{"p06"},
                                           ExampleCase{"p07"}, ExampleCase{"p08"},
                                           ExampleCase{"p09"}, ExampleCase{"p10"}),
                         testing::CaseName());

// Initial values given for the sigmoid are used as they are: a start at the
// window's start-up values reaches the same optimum as the self-start.
TEST(FitStateLeastSquares, TakesInitialValuesWhenGiven) {
  const FitState state =
      SigmoidState(LoadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/p02.txt"));
  const double initial[] = {0.0, 0.3, 3.0, 7.0, 0.58};
  const LeastSquaresResult fromGuess = FitStateLeastSquares(state, initial);
  const LeastSquaresResult fromSelfStart = FitStateLeastSquares(state, std::nullopt);
  ASSERT_EQ(fromGuess.stop, LeastSquaresStop::Converged);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(fromGuess.params[k], fromSelfStart.params[k], 1e-8) << k;
  }
}

// NIST's Ratkowsky 2 table, "higher difficulty", with the catalogue's
// logistic a/(1+Exp(b-cx)), from both of NIST's starts, with differenced
// derivatives: the certified values.
TEST(FitModelLeastSquares, CertifiedValuesOfNistRatkowsky2) {
  const Points points =
      LoadPoints(std::string(KALVORY_SOURCE_DIR) + "/src/analysis/testdata/nist-rat42.txt");
  ASSERT_EQ(points.x.size(), 9u);
  FitState state;
  SetUpSigmoidModel(state);
  const TermChoice logistic{static_cast<int32_t>(FindTerm("a/(1+Exp(b-cx))")), "a/(1+Exp(b-cx))"};
  RebuildModel(state, std::span(&logistic, 1));
  const Model model = ResolveModel(state);
  constexpr double kCertified[] = {7.2462237576E+01, 2.6180768402E+00, 6.7359200066E-02};
  constexpr double kCertifiedSumOfSquares = 8.0565229338E+00;

  for (const std::vector<double>& start :
       {std::vector<double>{100.0, 1.0, 0.1}, std::vector<double>{75.0, 2.5, 0.07}}) {
    const LeastSquaresResult result = FitModelLeastSquares(model, 3, points.x, points.y, start);
    ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(result.params[k], kCertified[k], 1e-8 * kCertified[k]) << "from " << start[0];
    }
    EXPECT_NEAR(result.sumOfSquares, kCertifiedSumOfSquares, 1e-9 * kCertifiedSumOfSquares);
  }
}

struct TitrationCase {
  std::string name;
  std::string file;
};

class LeastSquaresTitration : public ::testing::TestWithParam<TitrationCase> {};

// Plate-reader titrations with raw values near 1e4 (one of them not
// monotonic, one short of a plateau) fit from the self-start, and so do the
// same tables in units a million times larger: the optimum is the same curve.
TEST_P(LeastSquaresTitration, FitsFromTheSelfStartInAnyUnits) {
  const Points points =
      LoadPoints(std::string(KALVORY_TEST_DATA_DIR) + "/real/" + GetParam().file);
  ASSERT_EQ(points.x.size(), 7u);
  const LeastSquaresResult result = FitSigmoidLeastSquares(points.x, points.y);
  ASSERT_EQ(result.stop, LeastSquaresStop::Converged) << result.message;
  EXPECT_LT(OptimalityOfSigmoid(points, result.params), 1e-6);

  Points scaled = points;
  for (double& y : scaled.y) y *= 1e6;
  const LeastSquaresResult large = FitSigmoidLeastSquares(scaled.x, scaled.y);
  ASSERT_EQ(large.stop, LeastSquaresStop::Converged) << large.message;
  EXPECT_NEAR(large.params[0], 1e6 * result.params[0], 1e-6 * std::fabs(large.params[0]));
  EXPECT_NEAR(large.params[1], 1e6 * result.params[1], 1e-6 * std::fabs(large.params[1]));
  EXPECT_NEAR(large.params[2], result.params[2], 1e-6 * result.params[2]);
  EXPECT_NEAR(large.params[3], result.params[3], 1e-6 * result.params[3]);
  EXPECT_NEAR(large.sumOfSquares, 1e12 * result.sumOfSquares, 1e-6 * large.sumOfSquares);
}

INSTANTIATE_TEST_SUITE_P(Real, LeastSquaresTitration,
                         ::testing::Values(TitrationCase{"not_monotonic", "clophfit-A01-y1.txt"},
                                           TitrationCase{"no_alkaline_plateau",
                                                         "clophfit-A01-y2.txt"},
                                           TitrationCase{"no_acid_plateau", "clophfit-H04-y2.txt"}),
                         testing::CaseName());

struct RefusalCase {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;
  std::string message;
};

class LeastSquaresRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Points that no sigmoid can be fitted to are refused before any evaluation,
// with a message that says why.
TEST_P(LeastSquaresRefusal, SaysWhy) {
  const RefusalCase& c = GetParam();
  const LeastSquaresResult result = FitSigmoidLeastSquares(c.x, c.y);
  EXPECT_EQ(result.stop, LeastSquaresStop::Refused);
  EXPECT_EQ(result.message, c.message);
  EXPECT_EQ(result.evaluations, 0);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Points, LeastSquaresRefusal,
    ::testing::Values(
        RefusalCase{"three_points",
                    {4.1, 6.3, 8.9},
                    {0.52, 1.37, 2.81},
                    "Least squares needs at least as many points as parameters (3 points for 4 "
                    "parameters)"},
        RefusalCase{"no_points",
                    {},
                    {},
                    "Least squares needs at least as many points as parameters (0 points for 4 "
                    "parameters)"},
        RefusalCase{"flat_table",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {1.25, 1.25, 1.25, 1.25, 1.25},
                    "All raw values are equal: the table shows no transition"},
        RefusalCase{"equal_ends",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {1.25, 1.9, 2.4, 1.7, 1.25},
                    "The raw values at the lowest and the highest pH are equal: the table shows "
                    "no transition between two levels"},
        RefusalCase{"one_ph",
                    {6.3, 6.3, 6.3, 6.3, 6.3},
                    {1.1, 1.3, 1.2, 1.4, 1.5},
                    "All points have the same pH: there is no curve"},
        RefusalCase{"nan_raw_value",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {0.4, 0.7, kNaN, 2.1, 2.6},
                    "Point 3 has a pH or raw value that is not a finite number"},
        RefusalCase{"infinite_ph",
                    {4.2, 5.1, 6.3, 7.4, kInf},
                    {0.4, 0.7, 1.5, 2.1, 2.6},
                    "Point 5 has a pH or raw value that is not a finite number"},
        RefusalCase{"raw_values_overflow_the_start",
                    {4.2, 5.1, 6.3, 7.4, 8.8},
                    {-1.7e308, -1.6e308, 0.2e308, 1.6e308, 1.7e308},
                    "The raw values are too large to start a fit from"}),
    testing::CaseName());

TEST(FitStateLeastSquares, AModelWithoutSelfStartNeedsInitialValues) {
  FitState state = SigmoidState({{4.2, 5.1, 6.3, 7.4, 8.8}, {0.4, 0.7, 1.5, 2.1, 2.6}});
  const TermChoice line{static_cast<int32_t>(FindTerm("a*x")), "a*x"};
  RebuildModel(state, std::span(&line, 1));
  const LeastSquaresResult refused = FitStateLeastSquares(state, std::nullopt);
  EXPECT_EQ(refused.stop, LeastSquaresStop::Refused);
  EXPECT_EQ(refused.message,
            "This model has no self-start: give initial values for its parameters");

  const double initial[] = {0.0, 1.0};
  const LeastSquaresResult fitted = FitStateLeastSquares(state, initial);
  ASSERT_EQ(fitted.stop, LeastSquaresStop::Converged) << fitted.message;
  // The slope of a line through the origin: sum(xy) / sum(x^2).
  EXPECT_NEAR(fitted.params[0], 53.12 / 215.54, 1e-9);
}

TEST(FitModelLeastSquares, ATermOutsideTheCatalogueIsRefused) {
  FitState state = SigmoidState({{4.2, 5.1, 6.3, 7.4, 8.8}, {0.4, 0.7, 1.5, 2.1, 2.6}});
  state.TermName[1] = "a*x^3";
  const double initial[] = {0.0, 0.3, 3.0, 7.0, 0.58};
  const LeastSquaresResult result = FitStateLeastSquares(state, initial);
  EXPECT_EQ(result.stop, LeastSquaresStop::Refused);
  EXPECT_EQ(result.message, kMissingFunctionMessage);
}

}  // namespace
}  // namespace kalvory
