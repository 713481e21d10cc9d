// SPDX-License-Identifier: GPL-3.0-or-later
#include "calibration/ph_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "calibration/curve.h"

namespace kalvory {
namespace {

using testing::PrintTo;

// The sigmoid's catalogue name makes PhReader read by the closed form; any other term list, such
// as the logistic below, is read by the bracketed root search within the table's range.
const std::string kSigmoid = "((a-b)/(1+Exp((x-c)/d)))+b";
const std::string kLogistic = "a/(1+Exp(b-cx))";

// Every test starts from the table range 3.08 to 11.19 with no covariance, s or t, so its readings
// carry no U95; tests that need another model swap `terms` and keep this range.
Calibration SigmoidCalibration(std::vector<double> params) {
  Calibration c;
  c.terms = {kSigmoid};
  c.params = std::move(params);
  c.phMin = 3.08;
  c.phMax = 11.19;
  return c;
}

// The model value at pH x, with the catalogue's evaluation.
double ValueAt(const Calibration& c, double x) {
  // ParamVector is indexed from 1, as in PhReader's Prepared, so the parameters are copied from
  // slot 1 and slot 0 stays unused.
  ParamVector p{};
  std::copy(c.params.begin(), c.params.end(), p.begin() + 1);
  return Curve(c.terms).Value(p, x);
}

// `extrapolated` is the flag the read pH must carry: true only when `ph` lies outside 3.08 to
// 11.19, which only the sigmoid's closed form can reach.
struct RoundTripCase {
  std::string name;
  std::vector<std::string> terms;
  std::vector<double> params;
  double ph;
  bool extrapolated;
};

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, ReadsTheRawValueOfAPhAsThatPh) {
  const RoundTripCase& c = GetParam();
  Calibration calibration = SigmoidCalibration(c.params);
  calibration.terms = c.terms;
  // The raw value is the model's own value at c.ph, so reading it back must return c.ph to 1e-9.
  const PhReading reading = PhReader(calibration).Read(ValueAt(calibration, c.ph));
  ASSERT_TRUE(reading.ph) << reading.reason;
  EXPECT_NEAR(*reading.ph, c.ph, 1e-9);
  EXPECT_EQ(reading.extrapolated, c.extrapolated);
  EXPECT_TRUE(reading.reason.empty());
  EXPECT_FALSE(reading.u95);  // no covariance
}

// phMin itself is not extrapolated, because the test is strict. logistic_highest_ph gives exactly
// valueAtMax, so the root search takes its high == 0 branch and returns phMax. rising_sigmoid
// swaps a and b and negates d; the closed form's ratio stays positive.
INSTANTIATE_TEST_SUITE_P(
    Models, RoundTripTest,
    ::testing::Values(
        RoundTripCase{"sigmoid_at_pH0", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 7.083, false},
        RoundTripCase{"sigmoid_acid", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 4.517, false},
        RoundTripCase{"sigmoid_lowest_ph", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 3.08, false},
        RoundTripCase{"sigmoid_below_table", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 2.61, true},
        RoundTripCase{"sigmoid_above_table", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, 11.43, true},
        RoundTripCase{"rising_sigmoid", {kSigmoid}, {2.941, 0.312, 7.083, -0.587}, 8.06, false},
        RoundTripCase{"logistic", {kLogistic}, {2.629, 12.07, 1.704}, 6.38, false},
        RoundTripCase{"logistic_highest_ph", {kLogistic}, {2.629, 12.07, 1.704}, 11.19, false},
        RoundTripCase{"falling_exponential", {"a*Exp(bx)"}, {3.412, -0.2131}, 9.27, false}),
    testing::CaseName());

struct NoPhCase {
  std::string name;
  std::vector<std::string> terms;
  std::vector<double> params;
  double raw;
  std::string_view reason;
};

class NoPhTest : public ::testing::TestWithParam<NoPhCase> {};

TEST_P(NoPhTest, SaysWhyThereIsNoPh) {
  const NoPhCase& c = GetParam();
  Calibration calibration = SigmoidCalibration(c.params);
  calibration.terms = c.terms;
  const PhReading reading = PhReader(calibration).Read(c.raw);
  // A reading without a pH carries no U95, no flag and no usable mark, only its reason.
  EXPECT_FALSE(reading.ph || reading.u95 || reading.extrapolated || reading.usable);
  EXPECT_EQ(reading.reason, c.reason);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// At y = a the ratio (a - y)/(y - b) is 0. At y = b it is a negative or infinite quotient. With a
// = b = y it is 0/0, NaN. InvertSigmoid rejects all three with !(ratio > 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, NoPhTest,
    ::testing::Values(
        NoPhCase{"below_the_lower_limit",
                 {kSigmoid},
                 {0.312, 2.941, 7.083, 0.587},
                 0.2,
                 kReasonOutsideLimits},
        NoPhCase{"on_the_lower_limit",
                 {kSigmoid},
                 {0.312, 2.941, 7.083, 0.587},
                 0.312,
                 kReasonOutsideLimits},
        NoPhCase{"on_the_upper_limit",
                 {kSigmoid},
                 {0.312, 2.941, 7.083, 0.587},
                 2.941,
                 kReasonOutsideLimits},
        NoPhCase{"negative", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, -1.5, kReasonOutsideLimits},
        NoPhCase{"equal_limits", {kSigmoid}, {1.5, 1.5, 7.083, 0.587}, 1.5, kReasonOutsideLimits},
        NoPhCase{"not_a_number", {kSigmoid}, {0.312, 2.941, 7.083, 0.587}, kNaN, kReasonNotANumber},
        NoPhCase{"infinite", {kLogistic}, {2.629, 12.07, 1.704}, kInfinity, kReasonNotANumber},
        // The logistic rises from 0.0029 to 2.6266 over pH 3.08 to 11.19.
        NoPhCase{"beyond_the_table_range",
                 {kLogistic},
                 {2.629, 12.07, 1.704},
                 2.628,
                 kReasonOutsideTable},
        NoPhCase{"turning_sine", {"a*Sin(bx+c)"}, {1.2, 0.7, 0.1}, 0.5, kReasonNotMonotonic}),
    testing::CaseName());

// The logistic A / (1 + exp(B - C x)) is the sigmoid with I(R,min) = 0,
// I(R,max) = A, pH0 = B / C and dpH = 1 / C. Read through the root search
// with the covariance carried over by the chain rule, it must give the pH and
// the U95 of the sigmoid's closed form.
TEST(PhReader, TheRootSearchGivesTheClosedFormsPhAndU95) {
  // With I(R,min) = 0 this sigmoid equals the logistic exactly, so both readers describe one
  // curve.
  const double a = 0.0, b = 2.629, c = 7.083, d = 0.587;
  Calibration sigmoid = SigmoidCalibration({a, b, c, d});
  sigmoid.residualSd = 0.0123;
  sigmoid.t975 = 2.0281;
  // I(R,min) is held at 0: its row and column are zero.
  sigmoid.covariance = Matrix{{0, 0, 0, 0},
                              {0, 4.1e-5, 2.2e-6, -1.3e-6},
                              {0, 2.2e-6, 6.4e-5, 3.1e-6},
                              {0, -1.3e-6, 3.1e-6, 3.9e-5}};
  // (A, B, C) = (b, c/d, 1/d): the Jacobian T of that map, C' = T C T'.
  const double t[3][4] = {{0, 1, 0, 0}, {0, 0, 1 / d, -c / (d * d)}, {0, 0, 0, -1 / (d * d)}};
  // Fills C' = T C T' entry by entry from the 4 x 4 sigmoid covariance; the zero first row and
  // column of C drop I(R,min) out.
  Matrix logisticCovariance(3, std::vector<double>(3, 0.0));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
          logisticCovariance[i][j] += t[i][k] * (*sigmoid.covariance)[k][l] * t[j][l];
        }
  // The copy keeps residualSd and t975, so both readers use the same s^2 and t and differ only in
  // how they reach the pH.
  Calibration logistic = sigmoid;
  logistic.terms = {kLogistic};
  // A = 2.629, B = 7.083/0.587, C = 1/0.587.
  logistic.params = {b, c / d, 1 / d};
  logistic.covariance = logisticCovariance;

  const PhReader closedForm(sigmoid);
  const PhReader rootSearch(logistic);
  // All raws lie strictly between 0 and 2.629. 1.3145 is half of 2.629, so the ratio is 1, the log
  // is 0, and the pH is pH0 = 7.083. Raw 0.11 gives about 5.25 and raw 2.52 about 8.93, both
  // inside the table, where the root search can reach them.
  for (double raw : {0.11, 0.87, 1.3145, 2.05, 2.52}) {
    const PhReading expected = closedForm.Read(raw);
    const PhReading actual = rootSearch.Read(raw);
    ASSERT_TRUE(expected.ph && expected.u95 && actual.ph && actual.u95) << raw;
    EXPECT_NEAR(*actual.ph, *expected.ph, 1e-10) << raw;
    // The U95 is compared relative to its own size, to one part in 1e7.
    EXPECT_NEAR(*actual.u95, *expected.u95, 1e-7 * *expected.u95) << raw;
  }
}

TEST(PhReader, FlagsPhOutsideTheUsableRange) {
  Calibration c = SigmoidCalibration({0.312, 2.941, 7.083, 0.587});
  const PhReader withoutRange(c);
  // With no usable range, `usable` stays false even at pH 7.0 in the middle of the table.
  EXPECT_FALSE(withoutRange.Read(ValueAt(c, 7.0)).usable);
  c.usableRange = UsableRange{5.96, 8.94, 0.1, 0.031};
  const PhReader reader(c);
  // Both ends of the usable range count: x >= from and x <= to.
  EXPECT_TRUE(reader.Read(ValueAt(c, 5.96)).usable);
  EXPECT_TRUE(reader.Read(ValueAt(c, 8.5)).usable);
  EXPECT_FALSE(reader.Read(ValueAt(c, 5.9)).usable);
  EXPECT_FALSE(reader.Read(ValueAt(c, 9.0)).usable);
}

// A calibration at one temperature that records it flags a reading at a
// temperature more than the allowed difference away (the boundary itself
// passes), and one at a temperature that is no number; the pH stays the same.
TEST(PhReader, ChecksTheTemperatureACalibrationWasMadeAt) {
  Calibration c = SigmoidCalibration({0.312, 2.941, 7.083, 0.587});
  const double raw = ValueAt(c, 7.3);
  const PhReading plain = PhReader(c).Read(raw);
  EXPECT_FALSE(PhReader(c).ChecksTemperature());
  // Without a recorded calibration temperature the sample's temperature is never compared, even 35
  // °C away.
  EXPECT_FALSE(PhReader(c).Read(raw, {.celsius = 60.0}).temperatureDiffers);
  c.calibrationTemperature = 25.0;
  const PhReader reader(c);
  EXPECT_TRUE(reader.ChecksTemperature());
  EXPECT_FALSE(reader.NeedsTemperature());
  const struct {
    double celsius;
    double maxDifference;
    bool differs;
  } cases[] = {{26.0, 2.0, false}, {27.0, 2.0, false},  {27.01, 2.0, true}, {14.0, 2.0, true},
               {36.0, 2.0, true},  {36.0, 11.0, false}, {25.5, 0.0, true}};
  for (const auto& k : cases) {
    const PhReading reading =
        reader.Read(raw, {.celsius = k.celsius, .maxDifference = k.maxDifference});
    EXPECT_EQ(reading.temperatureDiffers, k.differs) << k.celsius << " " << k.maxDifference;
    EXPECT_FALSE(reading.temperatureUnknown);
    // The temperature check only adds flags; the pH equals the plain reading's.
    EXPECT_EQ(reading.ph, plain.ph);
  }
  // A NaN temperature cannot be compared, so it sets temperatureUnknown and leaves
  // temperatureDiffers false.
  const PhReading unknown = reader.Read(raw, {.celsius = std::nan("")});
  EXPECT_TRUE(unknown.temperatureUnknown);
  EXPECT_FALSE(unknown.temperatureDiffers);
  EXPECT_EQ(unknown.ph, plain.ph);
  // Read without a temperature, nothing is checked.
  EXPECT_FALSE(reader.Read(raw).temperatureDiffers);
}

TEST(PhReader, AU95NeedsCovarianceDeviationAndT) {
  Calibration c = SigmoidCalibration({0.312, 2.941, 7.083, 0.587});
  c.covariance = Matrix{{1e-5, 0, 0, 0}, {0, 1e-5, 0, 0}, {0, 0, 1e-5, 0}, {0, 0, 0, 1e-5}};
  const double raw = ValueAt(c, 7.3);
  // A covariance alone sets no uncertainty; the constructor also needs both residualSd and t975.
  EXPECT_FALSE(PhReader(c).Read(raw).u95);
  c.residualSd = 0.01;
  c.t975 = 2.0;
  const PhReading reading = PhReader(c).Read(raw);
  ASSERT_TRUE(reading.u95);
  // U95 = t sqrt((dx/dy)^2 s^2 + g' C g). Both terms are non-negative here and the first is
  // positive, so the result is above zero.
  EXPECT_GT(*reading.u95, 0.0);
}

TEST(PhReader, RefusesAnInconsistentCalibration) {
  // The term is outside the catalogue.
  Calibration unknown = SigmoidCalibration({0.312, 2.941, 7.083, 0.587});
  unknown.terms = {"a*Tan(x)"};
  // Three parameters where the sigmoid has four.
  Calibration count = SigmoidCalibration({0.312, 2.941, 7.083});
  Calibration covariance = SigmoidCalibration({0.312, 2.941, 7.083, 0.587});
  // A 2 x 2 covariance, which RowMajor rejects against four parameters.
  covariance.covariance = Matrix{{1, 0}, {0, 1}};
  Calibration range = SigmoidCalibration({0.312, 2.941, 7.083, 0.587});
  // phMin 12.0 above phMax 11.19 is not an interval.
  range.phMin = 12.0;
  for (const Calibration& c : {unknown, count, covariance, range}) {
    EXPECT_THROW(PhReader{c}, std::invalid_argument);
  }
}

}  // namespace
}  // namespace kalvory
