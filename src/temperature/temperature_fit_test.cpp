// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::PrintTo;

std::string SharedData(const std::string& relative) {
  return std::string(KALVORY_SHARED_DATA_DIR) + "/" + relative;
}

TemperatureTable LoadTable(const std::string& relative) {
  const TemperatureTableRead read = ReadTemperatureTableFile(SharedData(relative));
  if (!read.table) throw std::runtime_error(read.error);
  return *read.table;
}

const nlohmann::json& Expected() {
  static const nlohmann::json expected =
      nlohmann::json::parse(testing::ReadBytes(SharedData("temperature/expected.json")));
  return expected;
}

size_t IndexOf(const std::vector<std::string>& order, const std::string& name) {
  const auto found = std::find(order.begin(), order.end(), name);
  if (found == order.end()) throw std::runtime_error("no entry " + name);
  return static_cast<size_t>(found - order.begin());
}

struct ExpectedCase {
  std::string name;
};

class TemperatureFitExpected : public ::testing::TestWithParam<ExpectedCase> {};

// The joint optimum, its standard errors and covariance, and each group's own
// fit, against the values of an independent fit of the same tables.
TEST_P(TemperatureFitExpected, MatchesTheIndependentFit) {
  const std::string& name = GetParam().name;
  const nlohmann::json& e = Expected()[name];
  TemperatureFitOptions options;
  options.model.referenceTemperature = e["reference_temperature"];
  for (size_t k = 0; k < 4; ++k) {
    const std::string caption(kParameterCaptions[k]);
    options.model.varies[k] =
        std::find(e["varies"].begin(), e["varies"].end(), caption) != e["varies"].end();
  }
  const TemperatureFitOutcome outcome =
      FitTemperatureCalibration(LoadTable("temperature/" + name + ".csv"), options);
  ASSERT_TRUE(outcome.fit) << outcome.error;
  const TemperatureFit& fit = *outcome.fit;
  ASSERT_EQ(fit.stop, LeastSquaresStop::Converged) << fit.message;
  ASSERT_EQ(fit.order, e["order"].get<std::vector<std::string>>());
  ASSERT_TRUE(fit.standardErrors && fit.covariance);

  for (size_t j = 0; j < fit.order.size(); ++j) {
    const std::string& entry = fit.order[j];
    const size_t dot = entry.find('.');
    const std::string parameter = entry.substr(0, dot);
    const std::string part = entry.substr(dot + 1);
    const double value = e["params"][parameter][part];
    const double error = e["standard_errors"][parameter][part];
    // A slope near zero is held to a thousandth of its standard error.
    const double tolerance = std::max(1e-6 * std::fabs(value), 1e-3 * error);
    EXPECT_NEAR(fit.params[j], value, tolerance) << entry;
    EXPECT_NEAR((*fit.standardErrors)[j], error, 1e-4 * error) << entry;
    for (size_t i = 0; i < fit.order.size(); ++i) {
      const double c = e["covariance"][IndexOf(e["order"], fit.order[i])][j];
      const double scale = std::sqrt((*fit.covariance)[i][i] * (*fit.covariance)[j][j]);
      EXPECT_NEAR((*fit.covariance)[i][j], c, 1e-4 * scale) << fit.order[i] << " x " << entry;
    }
  }
  const double sumOfSquares = e["sum_of_squares"];
  EXPECT_NEAR(fit.sumOfSquares, sumOfSquares, 1e-9 * sumOfSquares);
  EXPECT_NEAR(*fit.residualSd, e["residual_sd"].get<double>(), 1e-9 * *fit.residualSd);
  EXPECT_EQ(fit.dof, e["dof"].get<int>());
  // Boost's quantile of Student's t is a few 1e-9 off at some degrees of
  // freedom (44 here).
  EXPECT_NEAR(*fit.t975, e["t_975"].get<double>(), 1e-8);

  ASSERT_EQ(fit.groups.size(), e["groups"].size());
  for (size_t g = 0; g < fit.groups.size(); ++g) {
    const TemperatureGroupFit& group = fit.groups[g];
    const nlohmann::json& expected = e["groups"][g];
    EXPECT_NEAR(group.temperature, expected["temperature"].get<double>(), 1e-12);
    EXPECT_EQ(group.points, expected["points"].get<int>());
    ASSERT_TRUE(group.params && group.standardErrors) << group.fitMessage;
    for (size_t k = 0; k < 4; ++k) {
      const double value = expected["params"][k];
      const double error = expected["standard_errors"][k];
      EXPECT_NEAR((*group.params)[k], value, 1e-6 * std::fabs(value)) << "group " << g << " " << k;
      EXPECT_NEAR((*group.standardErrors)[k], error, 1e-4 * error) << "group " << g << " " << k;
    }
    EXPECT_TRUE(group.usableRange) << "group " << g;
  }
}

INSTANTIATE_TEST_SUITE_P(SharedTables, TemperatureFitExpected,
                         ::testing::Values(ExpectedCase{"t01"}, ExpectedCase{"t02"},
                                           ExpectedCase{"t03"}),
                         testing::CaseName());

}  // namespace
}  // namespace kalvory
