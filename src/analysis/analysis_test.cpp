#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "base/testing/case_name.h"
#include "base/testing/scripted_dialogs.h"
#include "fit/calibration.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::ScriptedDialogs;

std::string SourcePath(const std::string& relative) {
  return std::string(KALVORY_SOURCE_DIR) + "/" + relative;
}

// Two numbers a line: the tables without the data-table rules, which have
// tests of their own.
FitState LoadPoints(const std::string& path) {
  FitState state;
  SetUpSigmoidModel(state);
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  double x = 0, y = 0;
  while (file >> x >> y) {
    state.XData.push_back(x);
    state.YData.push_back(y);
    ++state.NData;
  }
  return state;
}

constexpr double kStartValues[] = {0.0, 0.3, 3.0, 7.0, 0.58};

// An example table with its default fit, fitted once for all the tests.
struct FittedTable {
  FitState state;
  CalibrationResult fit;
};
const FittedTable& Fitted(const std::string& table) {
  static std::map<std::string, FittedTable> cache;
  auto found = cache.find(table);
  if (found == cache.end()) {
    FittedTable fitted{LoadPoints(SourcePath("examples/" + table + ".txt")), {}};
    ScriptedDialogs dialogs;
    fitted.fit = RunCalibration(fitted.state, kStartValues, {}, {}, dialogs);
    found = cache.emplace(table, std::move(fitted)).first;
  }
  return found->second;
}

const nlohmann::json& Expected() {
  static const nlohmann::json expected = [] {
    std::ifstream file(SourcePath("src/analysis/testdata/analysis-expected.json"));
    return nlohmann::json::parse(file);
  }();
  return expected;
}

void ExpectRelative(double actual, double expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected)) << what;
}

struct TableCase {
  std::string name;
};

class ExampleAnalysisTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(ExampleAnalysisTest, MatchesTheIndependentComputation) {
  const std::string& table = GetParam().name;
  const FittedTable& fitted = Fitted(table);
  const nlohmann::json& e = Expected()[table];
  const Analysis a = Analyse(fitted.state, fitted.fit.params, kStartValues);

  for (int j = 0; j < 4; ++j) EXPECT_EQ(a.calibration.params[j], e["params"][j].get<double>());
  EXPECT_EQ(a.dof, e["dof"].get<int>());
  ExpectRelative(*a.rSquared, e["r_squared"], 1e-12, "R^2");
  if (e.contains("residual_sd")) {
    ExpectRelative(a.condition, e["condition"], 1e-8, "condition");
    ExpectRelative(*a.calibration.residualSd, e["residual_sd"], 1e-12, "s");
    ExpectRelative(*a.adjustedRSquared, e["adjusted_r_squared"], 1e-12, "adjusted R^2");
    ExpectRelative(*a.calibration.t975, e["t_975"], 1e-10, "t");
    ASSERT_TRUE(a.standardErrors);
    for (int j = 0; j < 4; ++j) {
      ExpectRelative((*a.standardErrors)[j], e["standard_errors"][j], 1e-9, "SE");
      ExpectRelative((*a.ci95)[j].low, e["ci95"][j][0], 1e-10, "low");
      ExpectRelative((*a.ci95)[j].high, e["ci95"][j][1], 1e-10, "high");
    }
  } else {
    EXPECT_GT(a.condition, 1e10);
    EXPECT_FALSE(a.standardErrors);
  }
  if (!e.contains("usable_range") || e["usable_range"].is_null()) {
    EXPECT_FALSE(a.calibration.usableRange);
  } else {
    ASSERT_TRUE(a.calibration.usableRange);
    EXPECT_NEAR(a.calibration.usableRange->from, e["usable_range"]["from"], 1e-9);
    EXPECT_NEAR(a.calibration.usableRange->to, e["usable_range"]["to"], 1e-9);
  }
  if (e["ph_read_of_first_point"].is_null()) {
    EXPECT_FALSE(a.points[0].phRead);
  } else {
    ExpectRelative(*a.points[0].phRead, e["ph_read_of_first_point"], 1e-12, "pH read");
    ExpectRelative(*a.points[0].u95, e["u95_of_first_point"], 1e-9, "U95");
  }
  ASSERT_TRUE(a.refined);
  ExpectRelative(a.refined->sumOfSquares, e["least_squares_optimum_ss"], 1e-9, "optimum");
  std::vector<std::string> codes;
  for (const AnalysisWarning& w : a.warnings) codes.emplace_back(w.code);
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, e["warning_codes"].get<std::vector<std::string>>());
  for (const AnalysisWarning& w : a.warnings) std::cout << w.code << ": " << w.message << "\n";
  std::cout << "cond " << a.condition << " start " << a.refined->start << "\n";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleAnalysisTest,
                         ::testing::Values(TableCase{"p01"}, TableCase{"p02"}, TableCase{"p03"},
                                           TableCase{"p04"}, TableCase{"p05"}, TableCase{"p06"},
                                           TableCase{"p07"}, TableCase{"p08"}, TableCase{"p09"},
                                           TableCase{"p10"}),
                         testing::CaseName());

}  // namespace
}  // namespace kalvory
