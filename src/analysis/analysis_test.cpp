// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "analysis/refinement.h"
#include "analysis/testing/tables.h"
#include "base/testing/case_name.h"
#include "calibration/curve.h"

namespace kalvory {
namespace {

using testing::FittedExample;
using testing::kStartValues;
using testing::PrintTo;
using testing::SourcePath;

// The values computed independently (numpy/scipy) at the parameters the
// default fit gives, for the ten example tables.
const nlohmann::json& Expected() {
  static const nlohmann::json expected = [] {
    std::ifstream file(SourcePath("src/analysis/testdata/analysis-expected.json"));
    return nlohmann::json::parse(file);
  }();
  return expected;
}

void ExpectRelative(double actual, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

std::vector<std::string> SortedCodes(const Analysis& a) {
  std::vector<std::string> codes;
  for (const AnalysisWarning& w : a.warnings) codes.emplace_back(w.code);
  std::sort(codes.begin(), codes.end());
  return codes;
}

struct TableCase {
  std::string name;
};

class ExampleAnalysisTest : public ::testing::TestWithParam<TableCase> {};

// Tolerances: the statistics agree to about 1e-13; Student's t is looser
// because the reference's t for 2 degrees of freedom (p01) is 4e-11 away from
// the exact 0.95 / sqrt(0.04875) that Boost gives, and the intervals carry
// it. The condition number and the standard errors go through different
// factorisations in the two computations.
TEST_P(ExampleAnalysisTest, MatchesTheIndependentComputation) {
  const std::string& table = GetParam().name;
  const testing::FittedTable& fitted = FittedExample(table);
  const nlohmann::json& e = Expected()[table];
  const Analysis a = Analyse(fitted.state, fitted.fit.params, kStartValues);

  for (int j = 0; j < 4; ++j) ASSERT_EQ(a.calibration.params[j], e["params"][j].get<double>());
  EXPECT_EQ(a.dof, e["dof"].get<int>());
  ExpectRelative(*a.rSquared, e["r_squared"], 1e-12, "R^2");
  if (e.contains("residual_sd")) {
    ExpectRelative(a.condition, e["condition"], 1e-8, "condition");
    ExpectRelative(*a.calibration.residualSd, e["residual_sd"], 1e-12, "s");
    ExpectRelative(*a.adjustedRSquared, e["adjusted_r_squared"], 1e-12, "adjusted R^2");
    ExpectRelative(*a.calibration.t975, e["t_975"], 1e-10, "t");
    ASSERT_TRUE(a.standardErrors && a.ci95);
    for (int j = 0; j < 4; ++j) {
      ExpectRelative((*a.standardErrors)[j], e["standard_errors"][j], 1e-9, "standard error");
      ExpectRelative((*a.ci95)[j].low, e["ci95"][j][0], 1e-10, "interval low");
      ExpectRelative((*a.ci95)[j].high, e["ci95"][j][1], 1e-10, "interval high");
    }
  }
  if (!e.contains("usable_range") || e["usable_range"].is_null()) {
    EXPECT_FALSE(a.calibration.usableRange);
  } else {
    ASSERT_TRUE(a.calibration.usableRange);
    const UsableRange& range = *a.calibration.usableRange;
    EXPECT_NEAR(range.from, e["usable_range"]["from"], 1e-9);
    EXPECT_NEAR(range.to, e["usable_range"]["to"], 1e-9);
    EXPECT_EQ(range.threshold, 0.1);
    EXPECT_LE(range.bestU95, 0.1);
  }
  if (e["ph_read_of_first_point"].is_null()) {
    EXPECT_FALSE(a.points[0].phRead);
  } else {
    ExpectRelative(*a.points[0].phRead, e["ph_read_of_first_point"], 1e-12, "pH read");
    ExpectRelative(*a.points[0].u95, e["u95_of_first_point"], 1e-9, "U95");
  }
  ASSERT_TRUE(a.refined);
  ExpectRelative(a.refined->sumOfSquares, e["least_squares_optimum_ss"], 1e-9, "optimum");
  EXPECT_EQ(SortedCodes(a), e["warning_codes"].get<std::vector<std::string>>());
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleAnalysisTest,
                         ::testing::Values(TableCase{"p01"}, TableCase{"p02"}, TableCase{"p03"},
                                           TableCase{"p04"}, TableCase{"p05"}, TableCase{"p06"},
                                           TableCase{"p07"}, TableCase{"p08"}, TableCase{"p09"},
                                           TableCase{"p10"}),
                         testing::CaseName());

TEST(Analyse, GivesEachPointsFitResidualAndReadBack) {
  const testing::FittedTable& fitted = FittedExample("p02");
  const Analysis a = Analyse(fitted.state, fitted.fit.params, kStartValues);
  ASSERT_EQ(a.points.size(), 40u);
  // Row 2 lies beyond the curve's upper limit; row 3 reads.
  const PointAnalysis& beyond = a.points[1];
  EXPECT_EQ(beyond.ph, fitted.state.XData[2]);
  EXPECT_EQ(beyond.raw, fitted.state.YData[2]);
  EXPECT_FALSE(beyond.phRead || beyond.phError || beyond.u95);
  const PointAnalysis& point = a.points[2];
  EXPECT_EQ(point.residual, point.raw - point.fitted);
  ASSERT_TRUE(point.phRead && point.phError && point.u95);
  EXPECT_EQ(*point.phError, *point.phRead - point.ph);
  EXPECT_GT(*point.u95, 0.0);
  // The residuals are the fit's: their squares add up to its sum of squares.
  double sum = 0.0;
  for (const PointAnalysis& p : a.points) sum += p.residual * p.residual;
  EXPECT_EQ(sum, fitted.fit.sumOfSquares);
}

// Fluorescence counts run to 1e4 and beyond: the same calibration in other
// units of the raw value is as well conditioned, with the same uncertainty in
// pH. (Taken from J as it stood, the condition grew with the units squared and
// the scaled table lost its uncertainties.)
TEST(Analyse, TheConditionDoesNotDependOnTheUnitsOfTheRawValues) {
  const testing::FittedTable& fitted = FittedExample("p03");
  constexpr double kCounts = 1e6;
  FitState scaled = fitted.state;
  for (double& raw : scaled.YData) raw *= kCounts;
  ParamVector params = fitted.fit.params;
  auto initial = kStartValues;
  for (const int asymptote : {1, 2}) {
    params[asymptote] *= kCounts;
    initial[asymptote] *= kCounts;
  }
  const Analysis original = Analyse(fitted.state, fitted.fit.params, kStartValues);
  const Analysis counts = Analyse(scaled, params, initial);

  EXPECT_EQ(SortedCodes(counts), SortedCodes(original));
  ExpectRelative(counts.condition, original.condition, 1e-9, "condition");
  ASSERT_TRUE(original.standardErrors && counts.standardErrors);
  ExpectRelative((*counts.standardErrors)[2], (*original.standardErrors)[2], 1e-9, "SE(pH0)");
  ASSERT_TRUE(original.calibration.usableRange && counts.calibration.usableRange);
  EXPECT_EQ(counts.calibration.usableRange->from, original.calibration.usableRange->from);
  EXPECT_EQ(counts.calibration.usableRange->to, original.calibration.usableRange->to);
}

// p08 has points on the acid side only: the search collapses onto a step
// (dpH 0.003), where the data cannot tell pH0 and dpH apart.
TEST(Analyse, AnIllConditionedFitHasNoUncertaintiesAndIsRefinedFromTheInitialValues) {
  const testing::FittedTable& fitted = FittedExample("p08");
  const Analysis a = Analyse(fitted.state, fitted.fit.params, kStartValues);
  EXPECT_GT(a.condition, 1e10);
  EXPECT_FALSE(a.standardErrors || a.ci95 || a.correlation || a.calibration.covariance ||
               a.calibration.usableRange);
  EXPECT_TRUE(a.calibration.residualSd && a.rSquared && a.calibration.t975);
  for (const PointAnalysis& point : a.points) EXPECT_FALSE(point.u95);
  ASSERT_TRUE(a.points[1].phRead);  // row 2 lies between the limits and still reads

  ASSERT_TRUE(a.refined);
  EXPECT_EQ(a.refined->start, kRefinedFromInitial);
  ExpectRelative(a.refined->sumOfSquares, Expected()["p08"]["least_squares_optimum_ss"], 1e-9,
                 "optimum");
  EXPECT_LT(a.refined->sumOfSquares, fitted.fit.sumOfSquares / 15);
  // The fit itself stays as it was.
  EXPECT_EQ(a.calibration.params[3], fitted.fit.params[4]);
}

// One table for each warning, made so that it gives that warning (and what
// comes with it).
struct WarningCase {
  std::string name;
  std::vector<double> ph;
  double dph;
  double noise;
  const char* maxIters;  // of the fit
  std::vector<std::string> codes;
};

class WarningTest : public ::testing::TestWithParam<WarningCase> {};

TEST_P(WarningTest, GivesTheWarningsOfTheTable) {
  const WarningCase& c = GetParam();
  // The sigmoid 0.312, 2.941, 7.083, dpH sampled with a little noise.
  const FitState state = testing::SigmoidPoints(c.ph, 0.312, 2.941, 7.083, c.dph, c.noise);
  const CalibrationResult fit =
      testing::Fit(state, kStartValues, {.toleranceText = "1e-13", .maxItersText = c.maxIters});
  const Analysis a = Analyse(state, fit.params, kStartValues);
  std::vector<std::string> codes;
  for (const AnalysisWarning& w : a.warnings) {
    codes.emplace_back(w.code);
    EXPECT_FALSE(w.message.empty());
    EXPECT_EQ(w.message.find('\n'), std::string::npos);
  }
  EXPECT_EQ(codes, c.codes);
}

const std::vector<double> kTwoSided = {3.1,  4.05, 4.97, 5.52, 6.04, 6.49, 6.93, 7.21,
                                       7.58, 8.02, 8.47, 9.03, 9.61, 10.2, 11.08};

INSTANTIATE_TEST_SUITE_P(
    Cases, WarningTest,
    ::testing::Values(
        WarningCase{"two_sided_and_precise", kTwoSided, 0.587, 0.002, "10000", {}},
        // Five points cannot have three on each side of pH0.
        WarningCase{"five_points",
                    {4.02, 6.13, 7.08, 8.05, 9.91},
                    0.587,
                    0.002,
                    "10000",
                    {"few-points", "one-sided"}},
        WarningCase{"acid_side",
                    {3.1, 3.9, 4.8, 5.5, 6.0, 6.4, 6.8, 7.1, 7.9},
                    0.587,
                    0.002,
                    "10000",
                    {"one-sided"}},
        // A wide transition reads pH coarsely everywhere.
        WarningCase{"wide_and_noisy", kTwoSided, 1.9, 0.02, "10000", {"no-usable-range"}},
        WarningCase{"stopped_early", kTwoSided, 0.587, 0.002, "20", {"better-fit-exists"}},
        // On the plateaus the noise carries raw values beyond the limits.
        WarningCase{"plateau_points",
                    {2.1, 2.3, 2.5, 2.7, 4.97, 6.04, 6.93, 7.58, 8.47, 11.5, 11.7, 11.9, 12.1},
                    0.587,
                    0.002,
                    "10000",
                    {"unreadable-points"}}),
    testing::CaseName());

TEST(Analyse, TheUnreadableWarningNamesTheRows) {
  std::vector<double> ph = kTwoSided;
  FitState state = testing::SigmoidPoints(ph, 0.312, 2.941, 7.083, 0.587, 0.002);
  state.YData[1] = 0.1;   // below I(R,min)
  state.YData[15] = 3.5;  // above I(R,max)
  const CalibrationResult fit = testing::Fit(state, kStartValues, {.toleranceText = "1e-13"});
  const Analysis a = Analyse(state, fit.params, kStartValues);
  const auto warning = std::find_if(a.warnings.begin(), a.warnings.end(), [](const auto& w) {
    return w.code == kWarningUnreadablePoints;
  });
  ASSERT_NE(warning, a.warnings.end());
  EXPECT_EQ(warning->message,
            "Rows 1 and 15 have raw values outside the limits of the calibration curve; no pH "
            "can be read from them.");
}

TEST(Analyse, AsManyPointsAsParametersGiveNoStatisticsButNoFailure) {
  const std::vector<double> ph = {4.02, 6.13, 7.08, 9.91};
  const FitState state = testing::SigmoidPoints(ph, 0.312, 2.941, 7.083, 0.587, 0.0);
  const CalibrationResult fit = testing::Fit(state, kStartValues);
  const Analysis a = Analyse(state, fit.params, kStartValues);
  EXPECT_EQ(a.dof, 0);
  EXPECT_FALSE(a.calibration.residualSd || a.calibration.t975 || a.adjustedRSquared ||
               a.standardErrors || a.calibration.covariance || a.calibration.usableRange);
  ASSERT_FALSE(a.warnings.empty());
  EXPECT_EQ(a.warnings[0].code, kWarningFewPoints);
  EXPECT_TRUE(a.refined);
  EXPECT_TRUE(a.points[0].phRead);
}

// A search can end on parameters that are not finite; the analysis must say
// what it can and not fail.
TEST(Analyse, ParametersThatAreNotFiniteGiveWarningsNotAFailure) {
  const testing::FittedTable& fitted = FittedExample("p03");
  for (double bad : {std::nan(""), HUGE_VAL}) {
    ParamVector params = fitted.fit.params;
    params[4] = bad;
    const Analysis a = Analyse(fitted.state, params, kStartValues);
    EXPECT_FALSE(a.standardErrors || a.calibration.usableRange);
    ASSERT_FALSE(a.warnings.empty());
    EXPECT_EQ(a.warnings[0].code, kWarningIllConditioned);
    ASSERT_TRUE(a.refined);  // from the initial values
    EXPECT_EQ(a.refined->start, kRefinedFromInitial);
  }
}

TEST(Analyse, RefusesAModelOutsideTheCatalogueAndMissingInitialValues) {
  const testing::FittedTable& fitted = FittedExample("p03");
  FitState state = fitted.state;
  state.TermName[1] = "a*Tan(bx)";
  EXPECT_THROW(Analyse(state, fitted.fit.params, kStartValues), std::invalid_argument);
  const double tooFew[] = {0.0, 0.3, 3.0, 7.0};
  EXPECT_THROW(Analyse(fitted.state, fitted.fit.params, tooFew), std::invalid_argument);
}

// NIST's Ratkowsky 2 table (nine points, "higher difficulty") with the
// catalogue's a/(1+Exp(b-cx)) and its certified values.
class NistRat42Test : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = testing::LoadPoints(SourcePath("src/analysis/testdata/nist-rat42.txt"));
    testing::UseModel(state_, "a/(1+Exp(b-cx))");
  }

  static constexpr double kCertified[] = {7.2462237576E+01, 2.6180768402E+00, 6.7359200066E-02};
  static constexpr double kCertifiedErrors[] = {1.7340283401E+00, 8.8295217536E-02,
                                                3.4465663377E-03};
  static constexpr double kCertifiedSumOfSquares = 8.0565229338E+00;
  static constexpr double kCertifiedResidualSd = 1.1587725499E+00;
  static constexpr double kFirstStart[] = {0.0, 100.0, 1.0, 0.1};

  FitState state_;
};

// Seven significant digits: within half a unit of the seventh digit.
void ExpectSevenDigits(double actual, double certified, const char* what) {
  EXPECT_NEAR(actual, certified, 5e-7 * std::fabs(certified)) << what;
}

TEST_F(NistRat42Test, TheCertifiedParametersGiveTheCertifiedStandardErrors) {
  ParamVector certified{};
  std::copy(std::begin(kCertified), std::end(kCertified), certified.begin() + 1);
  const Analysis a = Analyse(state_, certified, kFirstStart);
  EXPECT_EQ(a.dof, 6);
  ExpectSevenDigits(*a.calibration.residualSd, kCertifiedResidualSd, "residual sd");
  ASSERT_TRUE(a.standardErrors);
  for (int j = 0; j < 3; ++j) ExpectSevenDigits((*a.standardErrors)[j], kCertifiedErrors[j], "SE");
}

TEST_F(NistRat42Test, TheRefinementFromTheFirstStartReachesTheCertifiedOptimum) {
  ParamVector start{};
  std::copy(std::begin(kFirstStart) + 1, std::end(kFirstStart), start.begin() + 1);
  const Curve curve = Curve::OfState(state_);
  const auto x = std::span(state_.XData).subspan(1);
  const auto y = std::span(state_.YData).subspan(1);
  const std::optional<LeastSquaresPoint> refined = RefineLeastSquares(curve, x, y, start);
  ASSERT_TRUE(refined);
  for (int j = 0; j < 3; ++j) ExpectSevenDigits(refined->params[j + 1], kCertified[j], "param");
  ExpectSevenDigits(refined->sumOfSquares, kCertifiedSumOfSquares, "sum of squares");

  // The same through the analysis of a fit from that start.
  const CalibrationResult fit = testing::Fit(state_, kFirstStart);
  const Analysis a = Analyse(state_, fit.params, kFirstStart);
  ASSERT_TRUE(a.refined);
  for (int j = 0; j < 3; ++j) ExpectSevenDigits(a.refined->params[j], kCertified[j], "param");
}

}  // namespace
}  // namespace kalvory
