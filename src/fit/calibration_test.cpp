// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/testing/case_name.h"
#include "base/testing/scripted_dialogs.h"
#include "base/testing/sigmoid_table.h"
#include "fit/catalog.h"
#include "fit/model_builder.h"

namespace kalvory {
namespace {

using testing::PrintTo;
using testing::ScriptedDialogs;

// A sigmoid model with no data points; callers add their own.
FitState SigmoidModel() {
  FitState state;
  SetUpSigmoidModel(state);
  return state;
}

// The example tables hold two numbers a line; this reads them without the
// data-table rules, which have tests of their own.
FitState LoadExample(const std::string& name) {
  FitState state = SigmoidModel();
  // The tables are read from the source tree at KALVORY_SOURCE_DIR/examples/<name>.txt.
  testing::AddPoints(
      state, testing::ReadPoints(std::string(KALVORY_SOURCE_DIR) + "/examples/" + name + ".txt"));
  return state;
}

// The window's start-up initial values, 1-based as the fit takes them.
const ParamVector kStartValues = SlotOrder(kStartUpInitialValues);

TEST(StartingSimplex, EachVertexOwnsOneInitialValue) {
  // Uses four parameters, the sigmoid's count, taken from the 1-based start-up values.
  const SimplexMatrix p = StartingSimplex(kStartValues, 4);
  // Row k - 1 holds vertex k and column j - 1 holds parameter j: vertex 1 is the start vector, and
  // vertex k + 1 keeps only parameter k.
  const double expected[5][4] = {{0.3, 3.0, 7.0, 0.58},
                                 {0.3, 1e-5, 1e-5, 1e-5},
                                 {1e-5, 3.0, 1e-5, 1e-5},
                                 {1e-5, 1e-5, 7.0, 1e-5},
                                 {1e-5, 1e-5, 1e-5, 0.58}};
  for (int k = 1; k <= 5; ++k)
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(p[k][j], expected[k - 1][j - 1]) << k << "," << j;
}

TEST(EvaluationLimit, FiveEvaluationsPerIterationRoundedHalfToEven) {
  EXPECT_EQ(EvaluationLimit("10000"), 50000);
  // 0.1 * 5 = 0.5.
  EXPECT_EQ(EvaluationLimit("0.1"), 0);  // 0.5 rounds to the even 0
  EXPECT_EQ(EvaluationLimit("0.3"), 2);  // 1.5 rounds to 2
  // A field with no leading number reads as 0.
  EXPECT_EQ(EvaluationLimit("abc"), 0);
  // Only the leading 12 counts, giving 12 * 5.
  EXPECT_EQ(EvaluationLimit("12 iterations"), 60);
  // 5e300 clamps to the top, which leaves kMaxSimplexParams + 1 of room below the int32 maximum.
  EXPECT_EQ(EvaluationLimit("1e300"), std::numeric_limits<int32_t>::max() - 10);
  // The low side is clamped at the int32 minimum itself, with no room kept.
  EXPECT_EQ(EvaluationLimit("-1e300"), std::numeric_limits<int32_t>::min());
}

// The results that the default settings must give on the example tables:
// vertex 1 of the final simplex, Y(1) and the count, at full precision.
struct ExampleCase {
  const char* table;
  // Exact doubles compared with EXPECT_EQ, so any change in the order of arithmetic fails these
  // cases.
  double a, b, c, d, sumOfSquares;
  int32_t count;
  int32_t iterations;
  // Failure output names the table alone.
  friend void PrintTo(const ExampleCase& c, std::ostream* os) { *os << c.table; }
};

class ExampleCalibrationTest : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(ExampleCalibrationTest, DefaultSettingsGiveTheKnownResult) {
  const ExampleCase& e = GetParam();
  const FitState state = LoadExample(e.table);
  ScriptedDialogs dialogs;
  // -1 remains only if the callback is never called.
  int32_t lastShown = -1;
  const CalibrationResult r = RunCalibration(
      state, kStartValues, {}, [&](int32_t count) { lastShown = count; }, dialogs);
  EXPECT_EQ(r.params[1], e.a);
  EXPECT_EQ(r.params[2], e.b);
  EXPECT_EQ(r.params[3], e.c);
  EXPECT_EQ(r.params[4], e.d);
  EXPECT_EQ(r.sumOfSquares, e.sumOfSquares);
  EXPECT_EQ(r.count, e.count);
  EXPECT_EQ(r.iterations, e.iterations);
  EXPECT_EQ(r.stop, SimplexStop::LimitReached);
  EXPECT_EQ(r.message, "No conversion after Max Iters");
  ASSERT_TRUE(r.rms.has_value());
  // The rms is taken over NData minus the sigmoid's four parameters.
  EXPECT_DOUBLE_EQ(*r.rms, std::sqrt(e.sumOfSquares / (state.NData - 4)));
  // A closing shrink adds its evaluations after the last count shown.
  EXPECT_LE(lastShown, r.count);
  // The last count shown may trail the final count by up to four.
  EXPECT_GE(lastShown, r.count - 4);
  // A resolvable sigmoid model raises no dialog.
  EXPECT_TRUE(dialogs.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ExampleCalibrationTest,
    ::testing::Values(
        ExampleCase{"p01", 0.42086653249739497, 3.1303537131244958, 6.8051299542692023,
                    0.84594303596659215, 0.0012487375732491007, 50002, 10000},
        ExampleCase{"p02", 0.3150057111548471, 2.0827978743735889, 6.32122650351711,
                    0.51402745332460054, 0.0050226333498355463, 50001, 10000},
        ExampleCase{"p03", 0.45402125673340243, 3.4196800456571204, 7.4471938097234398,
                    0.85664116700541482, 0.015529143543266568, 50001, 10000},
        ExampleCase{"p04", 0.30480593076870877, 2.2962238846399998, 6.8870413478777923,
                    0.66664468368201857, 0.0068845109429046449, 50005, 10001},
        ExampleCase{"p05", 0.20692436904728739, 2.4766098331858979, 6.6404078677494311,
                    0.66914326831679838, 0.02495532907902356, 50004, 10000},
        ExampleCase{"p06", 0.26214117476446841, 3.1822578263837045, 7.9517052869327003,
                    0.73757188276007546, 0.055498333462532821, 50005, 10001},
        ExampleCase{"p07", 0.31701196180691482, 3.8290761385524106, 6.4209911347186157,
                    0.80813119982351533, 0.056271497554643168, 50005, 10001},
        ExampleCase{"p08", 0.34862499945653425, 0.87225000032011324, 6.4118500972944865,
                    0.0026213574892905616, 0.06598678000000005, 50001, 10000},
        ExampleCase{"p09", 0.20683434031865011, 2.8804157342411791, 7.0447916409132993,
                    0.62303196552691253, 0.0018032064226885306, 50001, 10000},
        ExampleCase{"p10", 0.30725666194170459, 2.1880881125274243, 7.0695487372489296,
                    1.9154154865787056, 0.0047318983948974273, 50000, 10000}),
    [](const ::testing::TestParamInfo<ExampleCase>& param) {
      // The table name becomes the case suffix, as in
      // ExampleCalibrationTest.DefaultSettingsGiveTheKnownResult/p04, whose 50005 evaluations
      // truncate to 10001 iterations.
      return std::string(param.param.table);
    });

TEST(RunCalibration, APositiveToleranceConvergesWithoutAMessage) {
  const FitState state = LoadExample("p02");
  ScriptedDialogs dialogs;
  const CalibrationResult r =
      RunCalibration(state, kStartValues, {.toleranceText = "1e-6"}, {}, dialogs);
  EXPECT_EQ(r.stop, SimplexStop::Converged);
  EXPECT_TRUE(r.message.empty());
  EXPECT_LT(r.count, 50000);
  EXPECT_NEAR(r.params[3], 6.321, 0.01);
}

TEST(RunCalibration, LimitZeroGivesTheInitialValuesBack) {
  const FitState state = LoadExample("p01");
  ScriptedDialogs dialogs;
  // "0.1" gives a limit of 0 (0.5 rounds to even), so the search takes no step and vertex 1 keeps
  // the start values.
  const CalibrationResult r =
      RunCalibration(state, kStartValues, {.maxItersText = "0.1"}, {}, dialogs);
  EXPECT_EQ(r.stop, SimplexStop::LimitReached);
  EXPECT_EQ(r.iterations, 0);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(r.params[j], kStartValues[j]);
}

TEST(RunCalibration, NoRmsWhenThePointsEqualTheParameters) {
  FitState state = SigmoidModel();
  std::vector<testing::Point> points;
  // Four points for four parameters make NData equal NParams.
  for (double x : {4.1, 6.2, 7.3, 9.4}) points.push_back({x, x / 5});
  testing::AddPoints(state, points);
  ScriptedDialogs dialogs;
  const CalibrationResult r =
      RunCalibration(state, kStartValues, {.maxItersText = "20"}, {}, dialogs);
  EXPECT_FALSE(r.rms.has_value());
  EXPECT_EQ(r.iterations, r.count / kEvaluationsPerIteration);
}

TEST(RunCalibration, RefusesMoreParametersThanTheSimplexHolds) {
  FitState state = SigmoidModel();
  // Ten parameters lie beyond what the simplex holds.
  state.NParams = 10;
  ScriptedDialogs dialogs;
  // Eleven slots cover 0..10, so the size check passes and the refusal is reached.
  const double initial[11] = {};
  const CalibrationResult r = RunCalibration(state, initial, {}, {}, dialogs);
  EXPECT_EQ(r.stop, SimplexStop::Refused);
  EXPECT_EQ(r.message, kTooManyParamsMessage);
  // first(5) holds only slots 0..4, no more than NParams = 10, so the size check throws before any
  // refusal.
  EXPECT_THROW(RunCalibration(state, std::span(kStartValues).first(5), {}, {}, dialogs),
               std::invalid_argument);
}

}  // namespace
}  // namespace kalvory
