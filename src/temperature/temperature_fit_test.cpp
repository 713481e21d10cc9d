// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "base/numbers.h"
#include "base/testing/case_name.h"
#include "base/testing/file_bytes.h"
#include "buffers/buffer_catalogue.h"
#include "calibration/ph_reader.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::PrintTo;

std::string SharedData(const std::string& relative) {
  return std::string(KALVORY_TEST_DATA_DIR) + "/" + relative;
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

// Six buffers named at four temperatures (Tris and AMP at salinity 35), each
// buffer's u the same at all four; a sensor whose pH0 falls by 0.009 pH per
// °C, with a little noise.
TemperatureTable NamedBufferTable() {
  std::string text = "temperature,buffer,salinity,raw\n";
  int row = 0;
  for (double t : {10.0, 20.0, 30.0, 40.0}) {
    for (const std::string buffer :
         {"phthalate", "phosphate", "borax", "carbonate", "tris", "amp"}) {
      const bool seawater = buffer == "tris" || buffer == "amp";
      const BufferPhLookup lookup =
          LookUpBufferPh({.name = buffer,
                          .temperature = t,
                          .salinity = seawater ? std::optional(35.0) : std::nullopt});
      if (!lookup.value) throw std::runtime_error(lookup.error);
      const double ph0 = 7.0 - 0.009 * (t - 25.0);
      const double raw = (3.2 - 0.9) / (1.0 + std::exp((lookup.value->ph - ph0) / 0.45)) + 0.9 +
                         0.002 * std::sin(1.7 * ++row);
      text += ShortestText(t) + "," + buffer + "," + (seawater ? "35" : "") + "," +
              ShortestText(raw) + "\n";
    }
  }
  const TemperatureTableRead read = ParseTemperatureTable(text);
  if (!read.table) throw std::runtime_error(read.error);
  return *read.table;
}

// The buffers' uncertainty enters the joint covariance: the same parameters
// as the table of the same pH values typed, and a covariance larger by
// sum over buffers of u(b)^2 g(b) g(b)', g(b) how the refitted parameters
// move when every pH of buffer b moves alike (its lot is off), differenced
// here by refitting. Every point's U95 read back is then at least the typed
// table's, and larger.
TEST(FitTemperatureCalibration, NamedBuffersAddTheirUncertaintyToTheCovariance) {
  const TemperatureTable named = NamedBufferTable();
  TemperatureTable typed = named;
  for (TemperaturePoint& point : typed.points) point.buffer.reset();
  const TemperatureFitOutcome withBuffers = FitTemperatureCalibration(named);
  const TemperatureFitOutcome without = FitTemperatureCalibration(typed);
  ASSERT_TRUE(withBuffers.fit) << withBuffers.error;
  ASSERT_TRUE(without.fit) << without.error;
  EXPECT_EQ(withBuffers.fit->params, without.fit->params);
  ASSERT_TRUE(withBuffers.fit->covariance && without.fit->covariance);

  const size_t p = without.fit->params.size();
  std::vector<std::vector<double>> expected = *without.fit->covariance;
  for (const std::string buffer : {"phthalate", "phosphate", "borax", "carbonate", "tris", "amp"}) {
    constexpr double kStep = 1e-4;
    std::array<std::vector<double>, 2> moved;
    double u = 0.0;
    for (int side = 0; side < 2; ++side) {
      TemperatureTable shifted = typed;
      for (size_t i = 0; i < shifted.points.size(); ++i) {
        if (named.points[i].buffer->name != buffer) continue;
        shifted.points[i].ph += side == 0 ? kStep : -kStep;
        u = named.points[i].buffer->u;
      }
      const TemperatureFitOutcome refit = FitTemperatureCalibration(shifted);
      ASSERT_TRUE(refit.fit) << refit.error;
      moved[static_cast<size_t>(side)] = refit.fit->params;
    }
    for (size_t j = 0; j < p; ++j) {
      for (size_t k = 0; k < p; ++k) {
        const double gj = (moved[0][j] - moved[1][j]) / (2 * kStep);
        const double gk = (moved[0][k] - moved[1][k]) / (2 * kStep);
        expected[j][k] += u * u * gj * gk;
      }
    }
  }
  const std::vector<std::vector<double>>& got = *withBuffers.fit->covariance;
  for (size_t j = 0; j < p; ++j) {
    for (size_t k = 0; k < p; ++k) {
      const double added = expected[j][k] - (*without.fit->covariance)[j][k];
      const double scale = std::sqrt(expected[j][j] * expected[k][k]);
      EXPECT_NEAR(got[j][k], expected[j][k], 0.01 * scale) << j << "," << k << " adds " << added;
    }
    EXPECT_GT(got[j][j], (*without.fit->covariance)[j][j]) << j;
  }
  bool larger = false;
  for (size_t i = 0; i < named.points.size(); ++i) {
    const std::optional<double> a = withBuffers.fit->points[i].u95;
    const std::optional<double> b = without.fit->points[i].u95;
    ASSERT_EQ(a.has_value(), b.has_value()) << i;
    if (!a) continue;
    EXPECT_GE(*a, *b) << i;
    larger = larger || *a > *b * 1.01;
  }
  EXPECT_TRUE(larger);
}

}  // namespace
}  // namespace kalvory

namespace kalvory {
namespace {

// The table made from published per-temperature parameters of a sensor foil,
// not exactly linear in T: the joint optimum's pH0 line; its three alkaline
// points whose raw values lie beyond the joint model's I(R,max) at their
// temperature are unreadable, never read as a wrong pH; and every point read
// back to within 0.1 pH by the calibration's own U95 is within that of its pH.
TEST(FitTemperatureCalibration, RecoversThePublishedPh0LineAndReadsNoWrongPh) {
  const TemperatureTable table = LoadTable("derived/dlr-ph-t-model.csv");
  const TemperatureFitOutcome outcome = FitTemperatureCalibration(table);
  ASSERT_TRUE(outcome.fit) << outcome.error;
  const TemperatureFit& fit = *outcome.fit;
  const size_t ph0 = IndexOf(fit.order, "pH0.value");
  EXPECT_NEAR(fit.params[ph0], 6.988995, 1e-5 * 6.988995);
  EXPECT_NEAR(fit.params[ph0 + 1], -0.0094455, 1e-5 * 0.0094455);

  std::vector<int> unreadable;
  int precise = 0;
  for (size_t i = 0; i < fit.points.size(); ++i) {
    const TemperaturePointFit& point = fit.points[i];
    if (!point.phRead) {
      unreadable.push_back(static_cast<int>(i + 1));
      EXPECT_EQ(point.reason, kReasonOutsideLimits);
      continue;
    }
    ASSERT_TRUE(point.u95);
    if (*point.u95 > 0.1) continue;
    ++precise;
    EXPECT_LT(std::fabs(*point.phRead - table.points[i].ph), *point.u95) << "row " << i + 1;
  }
  // pH 9.5 and 10 at 20 °C, pH 10 at 40 °C.
  EXPECT_EQ(unreadable, (std::vector<int>{25, 26, 52}));
  EXPECT_GE(precise, 20);
  ASSERT_FALSE(fit.warnings.empty());
  EXPECT_EQ(fit.warnings.back().code, kWarningUnreadablePoints);
  EXPECT_EQ(fit.warnings.back().message,
            "Lines 26, 27 and 53 have raw values outside the limits of the calibration curve; no "
            "pH can be read from them.");
  // The lines of the file, under its header.
  EXPECT_EQ(fit.points[24].line, 26);
}

}  // namespace
}  // namespace kalvory

namespace kalvory {
namespace {

// t01 (groups near 10, 20, 30 and 40 °C) changed by `edit`.
template <typename Edit>
TemperatureTable EditedT01(Edit edit) {
  TemperatureTable table = LoadTable("temperature/t01.csv");
  std::vector<TemperaturePoint> kept;
  for (TemperaturePoint point : table.points) {
    if (edit(point)) kept.push_back(point);
  }
  table.points = kept;
  return table;
}

std::vector<std::string_view> Codes(const TemperatureFit& fit) {
  std::vector<std::string_view> codes;
  for (const AnalysisWarning& warning : fit.warnings) codes.push_back(warning.code);
  return codes;
}

struct WarningCase {
  std::string name;
  std::function<bool(TemperaturePoint&)> edit;
  std::vector<std::string_view> codes;
  std::string firstMessage;  // how the first warning's message starts
};

class TemperatureWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(TemperatureWarnings, SayWhatIsWrongWithTheTable) {
  const WarningCase& c = GetParam();
  const TemperatureFitOutcome outcome = FitTemperatureCalibration(EditedT01(c.edit));
  ASSERT_TRUE(outcome.fit) << outcome.error;
  EXPECT_EQ(Codes(*outcome.fit), c.codes);
  if (!c.firstMessage.empty()) {
    EXPECT_TRUE(outcome.fit->warnings.front().message.starts_with(c.firstMessage))
        << outcome.fit->warnings.front().message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EditedTables, TemperatureWarnings,
    ::testing::Values(
        // Noise takes a few raw values on the plateaus beyond the fitted levels.
        WarningCase{
            "as_measured", [](TemperaturePoint&) { return true; }, {kWarningUnreadablePoints}, ""},
        WarningCase{"two_temperatures",
                    [](TemperaturePoint& p) { return p.temperature < 15 || p.temperature > 35; },
                    {kWarningTwoTemperatures, kWarningUnreadablePoints},
                    "Only two temperatures (10.0 \u00B0C and 40.0 \u00B0C): a straight line "
                    "through two cannot be checked; calibrate at a third temperature."},
        // Three points left at 20 °C: no fit of their own, yet in the joint fit.
        WarningCase{"few_points_at_one_temperature",
                    [](TemperaturePoint& p) {
                      return p.temperature < 15 || p.temperature > 25 || p.ph < 4.6 ||
                             (p.ph > 6.9 && p.ph < 7.2);
                    },
                    {kWarningFewPointsPerTemperature, kWarningUnreadablePoints},
                    "At 20.0 \u00B0C only 3 points: too few for a fit of its own (5 are "
                    "needed); the joint fit still uses them."},
        // The sensor at 30 °C read as if 0.05 pH more acid: pH0 off the line there.
        WarningCase{"ph0_off_the_line_at_one_temperature",
                    [](TemperaturePoint& p) {
                      if (p.temperature > 25 && p.temperature < 35) p.ph += 0.05;
                      return true;
                    },
                    {kWarningTemperatureNonlinear, kWarningUnreadablePoints},
                    "At 30.0 \u00B0C the points' own pH0 ("}),
    testing::CaseName());

}  // namespace
}  // namespace kalvory

namespace kalvory {
namespace {

TEST(FitTemperatureCalibration, OneTemperatureIsRefusedPlainly) {
  const TemperatureFitOutcome outcome =
      FitTemperatureCalibration(EditedT01([](TemperaturePoint& p) { return p.temperature < 15; }));
  EXPECT_FALSE(outcome.fit);
  EXPECT_EQ(outcome.error,
            "All 13 points lie at one temperature (no gap above 0.5 \u00B0C between them): a "
            "temperature calibration needs points at two temperatures or more.");
}

// Four points at each temperature: no group has a fit of its own, so the
// joint fit starts from a fit of all points as one table, and still finds the
// temperature behaviour of the whole table.
TEST(FitTemperatureCalibration, StartsFromTheWholeTableWhenNoTemperatureHasItsOwnFit) {
  const TemperatureFitOutcome outcome =
      FitTemperatureCalibration(EditedT01([](TemperaturePoint& p) {
        const double near[] = {4.0, 6.5, 7.5, 10.0};
        return std::any_of(std::begin(near), std::end(near),
                           [&p](double ph) { return std::fabs(p.ph - ph) < 0.1; });
      }));
  ASSERT_TRUE(outcome.fit) << outcome.error;
  const TemperatureFit& fit = *outcome.fit;
  ASSERT_EQ(fit.stop, LeastSquaresStop::Converged) << fit.message;
  ASSERT_EQ(fit.points.size(), 16u);
  const std::vector<std::string_view> codes = Codes(fit);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), kWarningFewPointsPerTemperature), 4);
  for (const TemperatureGroupFit& group : fit.groups) EXPECT_FALSE(group.params);
  const double slope = fit.params[IndexOf(fit.order, "pH0.per_degree")];
  EXPECT_NEAR(slope, Expected()["t01"]["params"]["pH0"]["per_degree"].get<double>(),
              3 * (*fit.standardErrors)[IndexOf(fit.order, "pH0.per_degree")]);
}

// A table made in code may hold what the reader refuses.
TEST(FitTemperatureCalibration, RefusesAValueThatIsNotFinite) {
  TemperatureTable table = LoadTable("temperature/t01.csv");
  table.points[1].temperature = std::numeric_limits<double>::quiet_NaN();
  const TemperatureFitOutcome outcome = FitTemperatureCalibration(table);
  EXPECT_FALSE(outcome.fit);
  EXPECT_EQ(outcome.error,
            "Line 3 has a temperature, pH or raw value that is not a finite number.");
}

// Values finite each but too large for the fit's sums: a group whose mean
// temperature overflows, raw values whose squares do. Each once fitted as
// "converged" at "inf °C" or with an infinite residual SD.
TEST(FitTemperatureCalibration, RefusesValuesTooLargeForItsSums) {
  const struct {
    const char* name;
    std::vector<TemperaturePoint> added;
    const char* error;  // its start
  } cases[] = {
      {"temperatures", {{1e308, 5.0, 3.0}, {1e308, 6.0, 2.5}}, "The temperatures of row "},
      {"raw values", {{20.0, 5.0, 1e308}, {20.0, 6.0, 1e308}}, "The joint fit gives numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TemperatureTable table = LoadTable("temperature/t01.csv");
    table.points.insert(table.points.end(), c.added.begin(), c.added.end());
    const TemperatureFitOutcome outcome = FitTemperatureCalibration(table);
    EXPECT_FALSE(outcome.fit);
    EXPECT_EQ(outcome.error.rfind(c.error, 0), 0u) << outcome.error;
  }
}

// The sigmoid at a temperature: its parameters on the joint lines, and their
// covariance by the delta method, Var(p_ref) + 2 dT Cov(p_ref, p_slope) +
// dT^2 Var(p_slope) for each parameter. A raw value on the curve at 37 °C
// reads back as its pH there, and not at 15 °C.
TEST(CalibrationAt, CarriesTheJointLinesAndTheirCovarianceToATemperature) {
  const TemperatureFitOutcome outcome = FitTemperatureCalibration(LoadTable("temperature/t01.csv"));
  ASSERT_TRUE(outcome.fit && outcome.fit->covariance);
  const TemperatureFit& fit = *outcome.fit;
  const Matrix& c = *fit.covariance;
  const double dt = 37.0 - 25.0;
  const Calibration at = CalibrationAt(fit, 37.0);
  ASSERT_TRUE(at.covariance);
  for (size_t k = 0; k < 4; ++k) {
    const size_t v = 2 * k;  // every parameter varies: value, per_degree, ...
    EXPECT_DOUBLE_EQ(at.params[k], fit.params[v] + fit.params[v + 1] * dt);
    const double variance = c[v][v] + 2 * dt * c[v][v + 1] + dt * dt * c[v + 1][v + 1];
    EXPECT_NEAR((*at.covariance)[k][k], variance, 1e-12 * variance) << k;
  }
  const double pH0AndDpH = c[4][6] + dt * (c[4][7] + c[5][6]) + dt * dt * c[5][7];
  EXPECT_NEAR((*at.covariance)[2][3], pH0AndDpH, 1e-9 * std::sqrt(c[4][4] * c[6][6]));
  EXPECT_EQ(at.residualSd, fit.residualSd);
  EXPECT_EQ(at.t975, fit.t975);

  const double raw =
      (at.params[0] - at.params[1]) / (1 + std::exp((7.25 - at.params[2]) / at.params[3])) +
      at.params[1];
  EXPECT_NEAR(*PhReader(at).Read(raw).ph, 7.25, 1e-9);
  EXPECT_GT(std::fabs(*PhReader(CalibrationAt(fit, 15.0)).Read(raw).ph - 7.25), 0.15);
}

}  // namespace
}  // namespace kalvory
