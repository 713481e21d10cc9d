// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis/testing/tables.h"
#include "base/testing/case_name.h"
#include "fit/catalog.h"

namespace kalvory {
namespace {

using testing::PrintTo;

using Params = std::array<double, 4>;  // I(R,min), I(R,max), pH0, dpH

// The sigmoid in raw units. Far below p[2] the exponential goes to 0 and the value tends to p[0];
// far above, it tends to p[1]; at p[2] it is the midpoint. With the base's parameters that
// midpoint is (0.312 + 2.941) / 2 = 1.6265. The value is linear in p[0] and p[1], so scaling both
// by 0.8 scales the whole curve by 0.8.
double SigmoidRaw(const Params& p, double ph) {
  return (p[0] - p[1]) / (1.0 + std::exp((ph - p[2]) / p[3])) + p[1];
}

// The calibration the tests recalibrate: a sigmoid with a full covariance of
// its own (correlated, as a fit's is) and the statistics a fit gives.
Calibration BaseCalibration(const Params& p = {0.312, 2.941, 7.083, 0.587}) {
  Calibration c;
  // The refusal test that builds LinearBase expects "defined for the sigmoid model", so the name
  // taken from the catalog here is what marks the base as a sigmoid.
  c.terms = {std::string(CatalogName(kSigmoidIndex))};
  c.params = {p.begin(), p.end()};
  c.phMin = 3.05;
  c.phMax = 11.2;
  c.residualSd = 0.0117;
  c.t975 = 2.03;
  // Symmetric and in the order of params. The entries off the diagonal make the base's own
  // uncertainty correlated, so the delta-method checks test more than a diagonal.
  c.covariance = Matrix{{4.1e-5, 1.3e-6, 2.2e-5, 6.0e-6},
                        {1.3e-6, 5.3e-5, -2.5e-5, 7.1e-6},
                        {2.2e-5, -2.5e-5, 9.4e-5, 1.2e-6},
                        {6.0e-6, 7.1e-6, 1.2e-6, 3.3e-5}};
  // The base carries a usable range, so the tests can check whether a recalibration keeps one
  // (BufferSides expects none after the one-side warning).
  c.usableRange = UsableRange{4.5, 9.7, 0.1, 0.031};
  return c;
}

// Noise-free buffers: each raw value lies exactly on the sensor's curve at its pH, so a mode whose
// assumption matches the sensor can fit them exactly.
std::vector<Buffer> BuffersOf(const Params& sensor, std::initializer_list<double> phs) {
  std::vector<Buffer> buffers;
  for (double ph : phs) buffers.push_back({ph, SigmoidRaw(sensor, ph)});
  return buffers;
}

// Noise-free: the modes recover a sensor that moved the way each is made for.
struct ExactCase {
  std::string name;
  RecalibrationMode mode;
  // Derived from the base by moving only the parameters the mode may change.
  Params sensor;                      // the base's curve moved
  // Offsets from the base's pH0 (7.083), not the sensor's. In the offset cases the sensor's pH0 is
  // moved, so a buffer at offset 0.3 sits 0.23 above the sensor's pH0 when it moved by 0.07.
  std::vector<double> bufferOffsets;  // from the base's pH0
  // Indices of the parameters Recalibrate must report as changed; every other parameter must come
  // back identical to the base's.
  std::vector<std::size_t> changed;
};

class ExactRecovery : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactRecovery, ReadsTheSensorsOwnPhAndKeepsTheOtherParameters) {
  const ExactCase& test = GetParam();
  const Calibration base = BaseCalibration();
  // Buffers are placed around the base's pH0 rather than the sensor's, so the same offsets work
  // for every case.
  const double ph0 = base.params[2];
  std::vector<Buffer> buffers;
  for (double offset : test.bufferOffsets) {
    buffers.push_back({ph0 + offset, SigmoidRaw(test.sensor, ph0 + offset)});
  }
  // Only the mode is set, so the raw noise comes from the defaults; with the base's residualSd
  // present no warning is expected.
  const Recalibration r = Recalibrate(base, buffers, {.mode = test.mode});

  EXPECT_EQ(r.changed, test.changed);
  EXPECT_TRUE(r.warnings.empty());
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE("parameter " + std::to_string(k));
    // Relative tolerance: 1e-9 of each parameter's own size. This holds for kept parameters too,
    // since they equal the sensor's there.
    EXPECT_NEAR(r.calibration.params[k], test.sensor[k], 1e-9 * std::abs(test.sensor[k]));
    if (std::find(test.changed.begin(), test.changed.end(), k) == test.changed.end()) {
      // Exact comparison, not NEAR: a kept parameter must not pass through any arithmetic that
      // could change its last bit.
      EXPECT_EQ(r.calibration.params[k], base.params[k]);  // kept as they were, bit for bit
    }
  }
  // Every pH within pH0 +- 1 reads back as the sensor's own.
  const PhReader reader(r.calibration);
  // The 1e-12 slack keeps ph0 + 1 in the loop despite rounding in 40 additions of 0.05, giving 41
  // readings.
  for (double ph = ph0 - 1.0; ph <= ph0 + 1.0 + 1e-12; ph += 0.05) {
    const PhReading reading = reader.Read(SigmoidRaw(test.sensor, ph));
    ASSERT_TRUE(reading.ph) << "pH " << ph;
    EXPECT_NEAR(*reading.ph, ph, 1e-9);
  }
  // One BufferReading per buffer, so the before and after readings can be shown beside each
  // buffer.
  ASSERT_EQ(r.buffers.size(), buffers.size());
  for (const BufferReading& b : r.buffers) {
    // The base must still read every buffer before recalibration. That holds because each raw lies
    // between the base's plateaus.
    ASSERT_TRUE(b.before.ph && b.after.ph);
    EXPECT_NEAR(*b.after.ph, b.buffer.ph, 1e-9);
  }
}

// Both plateaus at 0.8 of the base's (0.2496 and 2.3528), pH0 and dpH unchanged. Because the
// sigmoid is linear in the plateaus, this is the base's whole curve times 0.8. Gain and two-point
// can therefore both recover it exactly.
constexpr Params kSank20{0.8 * 0.312, 0.8 * 2.941, 7.083, 0.587};

INSTANTIATE_TEST_SUITE_P(Recalibration, ExactRecovery,
                         ::testing::Values(ExactCase{"two_point_plateaus_sank_by_20_percent",
                                                     RecalibrationMode::TwoPoint,
                                                     kSank20,
                                                     {-1.5, 1.5},
                                                     {0, 1}},
                                           ExactCase{"two_point_least_squares_of_four_buffers",
                                                     RecalibrationMode::TwoPoint,
                                                     {0.271, 2.533, 7.083, 0.587},
                                                     {-2.1, -0.4, 0.9, 2.6},
                                                     {0, 1}},
                                           ExactCase{"gain_of_one_buffer_is_a_pure_scale_of_0_8",
                                                     RecalibrationMode::Gain,
                                                     kSank20,
                                                     {0.35},
                                                     {0, 1}},
                                           ExactCase{"gain_of_three_buffers",
                                                     RecalibrationMode::Gain,
                                                     kSank20,
                                                     {-1.7, 0.2, 1.9},
                                                     {0, 1}},
                                           ExactCase{"offset_of_one_buffer_moves_ph0_by_0_07",
                                                     RecalibrationMode::Offset,
                                                     {0.312, 2.941, 7.083 + 0.07, 0.587},
                                                     {0.3},
                                                     {2}},
                                           ExactCase{"offset_of_three_buffers_downwards",
                                                     RecalibrationMode::Offset,
                                                     {0.312, 2.941, 7.083 - 0.213, 0.587},
                                                     {-1.1, 0.05, 0.8},
                                                     {2}}),
                         testing::CaseName());

// The delta method against an independent oracle: each mode's closed form
// (Cramer's rule, the gain's ratio, the read-back of one buffer) differenced
// numerically in every input, buffers' raw values and base parameters alike.
struct CovarianceCase {
  std::string name;
  RecalibrationMode mode;
  // Offsets from the base's pH0, as in ExactCase.
  std::vector<double> bufferOffsets;
  // The sensor, moved as the mode assumes: the buffers fit exactly, where
  // the Gauss-Newton form of the delta method is exact.
  Params sensor;
  // The recalibrated sigmoid from the buffers' raw values and the base.
  std::function<Params(const std::vector<double>& ph, const std::vector<double>& raw,
                       const Params& base)>
      closedForm;
};

// Two-point solved by hand from the first two buffers only. With q = 1/(1 + exp((x - pH0)/dpH)),
// each raw equals q*I(R,min) + (1 - q)*I(R,max), which gives a 2x2 linear system in the plateaus.
// The determinant reduces to q1 - q2, so it is zero when both buffers share a pH. pH0 and dpH pass
// through from the base.
Params TwoPointByCramer(const std::vector<double>& ph, const std::vector<double>& raw,
                        const Params& base) {
  const auto q = [&](double x) { return 1.0 / (1.0 + std::exp((x - base[2]) / base[3])); };
  const double q1 = q(ph[0]), q2 = q(ph[1]);
  const double det = q1 * (1.0 - q2) - q2 * (1.0 - q1);
  return {(raw[0] * (1.0 - q2) - raw[1] * (1.0 - q1)) / det, (q1 * raw[1] - q2 * raw[0]) / det,
          base[2], base[3]};
}

// Least-squares scale s minimising the sum of (raw - s*f)^2, where f is the base's curve at each
// buffer: s = sum(raw*f) / sum(f*f). Both plateaus are multiplied by s. If every raw is exactly
// 0.8*f, s comes out as 0.8.
Params GainByRatio(const std::vector<double>& ph, const std::vector<double>& raw,
                   const Params& base) {
  double yf = 0.0, ff = 0.0;
  for (std::size_t i = 0; i < ph.size(); ++i) {
    const double f = SigmoidRaw(base, ph[i]);
    yf += raw[i] * f;
    ff += f * f;
  }
  return {base[0] * yf / ff, base[1] * yf / ff, base[2], base[3]};
}

Params OffsetOfOneBuffer(const std::vector<double>& ph, const std::vector<double>& raw,
                         const Params& base) {
  // Inverts the base's sigmoid at the first buffer's raw value: raw = (a - b)/(1 + e) + b gives e
  // = (a - raw)/(raw - b), so read = pH0 + dpH*log(e). The log is defined only when raw lies
  // strictly between the plateaus. pH0 then moves by the buffer's pH minus that reading.
  const double read = base[2] + base[3] * std::log((base[0] - raw[0]) / (raw[0] - base[1]));
  return {base[0], base[1], base[2] + ph[0] - read, base[3]};
}

class DeltaMethod : public ::testing::TestWithParam<CovarianceCase> {};

TEST_P(DeltaMethod, MatchesTheClosedFormDifferencedInEveryInput) {
  const CovarianceCase& test = GetParam();
  const Calibration base = BaseCalibration();
  // The base parameters as a fixed-size array, so the closed forms can take them as an input to
  // perturb.
  const Params theta{base.params[0], base.params[1], base.params[2], base.params[3]};
  const Params& sensor = test.sensor;
  std::vector<double> ph, raw;
  for (double offset : test.bufferOffsets) {
    ph.push_back(theta[2] + offset);
    raw.push_back(SigmoidRaw(sensor, ph.back()));
  }
  std::vector<Buffer> buffers;
  for (std::size_t i = 0; i < ph.size(); ++i) buffers.push_back({ph[i], raw[i]});
  const Recalibration r = Recalibrate(base, buffers, {.mode = test.mode, .rawSd = 0.0213});
  ASSERT_TRUE(r.calibration.covariance);

  // Inputs: the raw values, then the base's four parameters.
  const auto n = static_cast<Eigen::Index>(raw.size());
  // Rows are the four output parameters. Columns are the n raw values followed by the base's four
  // parameters, the same order as the input covariance built below.
  Eigen::MatrixXd jacobian(4, n + 4);
  for (Eigen::Index k = 0; k < n + 4; ++k) {
    std::vector<double> rawUp = raw, rawDown = raw;
    Params up = theta, down = theta;
    double h = 0.0;
    if (k < n) {
      // Raw values take an absolute step, since they are all of order 0.2 to 3.
      h = 1e-6;
      rawUp[static_cast<std::size_t>(k)] += h;
      rawDown[static_cast<std::size_t>(k)] -= h;
    } else {
      const auto j = static_cast<std::size_t>(k - n);
      // Parameters take a step relative to their size; every base parameter is non-zero, so h is
      // never zero.
      h = 1e-6 * std::abs(theta[j]);
      up[j] += h;
      down[j] -= h;
    }
    // Central differences, so the truncation error falls as h squared.
    const Params plus = test.closedForm(ph, rawUp, up);
    const Params minus = test.closedForm(ph, rawDown, down);
    for (Eigen::Index i = 0; i < 4; ++i) {
      jacobian(i, k) =
          (plus[static_cast<std::size_t>(i)] - minus[static_cast<std::size_t>(i)]) / (2.0 * h);
    }
  }
  // Block diagonal: the raw readings are independent of each other, with variance rawSd^2, and
  // independent of the base's parameters, so there are no cross terms.
  Eigen::MatrixXd inputCovariance = Eigen::MatrixXd::Zero(n + 4, n + 4);
  inputCovariance.topLeftCorner(n, n) = Eigen::MatrixXd::Identity(n, n) * 0.0213 * 0.0213;
  for (Eigen::Index i = 0; i < 4; ++i) {
    for (Eigen::Index j = 0; j < 4; ++j) {
      inputCovariance(n + i, n + j) =
          (*base.covariance)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  // First-order propagation: the output covariance is J * Sigma * J', which Recalibrate must
  // reproduce.
  const Eigen::MatrixXd expected = jacobian * inputCovariance * jacobian.transpose();
  for (Eigen::Index i = 0; i < 4; ++i) {
    for (Eigen::Index j = 0; j < 4; ++j) {
      // Each entry is compared at the scale of its two standard deviations, so small correlations
      // are held to the same relative accuracy as the variances.
      const double scale = std::sqrt(expected(i, i) * expected(j, j));
      EXPECT_NEAR(
          (*r.calibration.covariance)[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)],
          expected(i, j), 1e-6 * scale)
          << "entry " << i << ", " << j;
    }
  }
  // The new calibration's residual sd is the buffers' raw sd exactly, while the base's t quantile
  // is carried over unchanged.
  EXPECT_EQ(r.calibration.residualSd, 0.0213);
  EXPECT_EQ(r.calibration.t975, base.t975);
}

// Each sensor is moved as its mode assumes: two-point changes both plateaus freely, gain scales
// both by 0.83, and offset moves pH0 by 0.038.
INSTANTIATE_TEST_SUITE_P(Recalibration, DeltaMethod,
                         ::testing::Values(CovarianceCase{"two_point_two_buffers",
                                                          RecalibrationMode::TwoPoint,
                                                          {-1.5, 1.5},
                                                          {0.287, 2.61, 7.083, 0.587},
                                                          TwoPointByCramer},
                                           CovarianceCase{
                                               "gain_three_buffers",
                                               RecalibrationMode::Gain,
                                               {-1.2, 0.1, 1.6},
                                               {0.83 * 0.312, 0.83 * 2.941, 7.083, 0.587},
                                               GainByRatio},
                                           CovarianceCase{"offset_one_buffer",
                                                          RecalibrationMode::Offset,
                                                          {0.4},
                                                          {0.312, 2.941, 7.121, 0.587},
                                                          OffsetOfOneBuffer}),
                         testing::CaseName());

// With noise as in the example tables: the base fitted to a noisy table, then
// the sensor's signal 20 % lower. The base reads it far off; two-point from
// two buffers brings it back to the accuracy the base had before the loss
// (it keeps pH0 and dpH, so it keeps their error too), within 0.01 pH.
struct NoisyCase {
  std::string name;  // the example table
  // The parameters that generated the example table; the fitted base only approximates them.
  Params truth;      // its generating sigmoid (the examples' truth)
};

class NoisyBase : public ::testing::TestWithParam<NoisyCase> {};

TEST_P(NoisyBase, TwoPointBringsTheReadingsBackAfterASignalLoss) {
  const Params& truth = GetParam().truth;
  // The loss: both plateaus at 0.8 of the truth, pH0 and dpH unchanged.
  const Params sensor{0.8 * truth[0], 0.8 * truth[1], truth[2], truth[3]};
  // The base is fitted to the noisy table, so its parameters carry that fit's error and differ
  // from the truth.
  const Calibration baseCalibration =
      testing::FittedExampleCalibration(GetParam().name).analysis.calibration;
  const double ph0 = truth[2];
  // Buffers at the true pH0 +- 1.5, on either side of the transition, read from the drifted sensor
  // without noise.
  const Recalibration r = Recalibrate(baseCalibration, BuffersOf(sensor, {ph0 - 1.5, ph0 + 1.5}),
                                      {.mode = RecalibrationMode::TwoPoint});

  // Errors against the true pH, and the new calibration's reading against
  // what the base read before the signal loss: a recalibration that keeps
  // pH0 and dpH cannot undo the base's own error in them, only the drift.
  const PhReader base(baseCalibration);
  const PhReader after(r.calibration);
  double drifted = 0.0, recalibrated = 0.0, baseOwn = 0.0, fromBaseOwn = 0.0;
  for (double ph = ph0 - 1.0; ph <= ph0 + 1.0 + 1e-12; ph += 0.01) {
    // The base applied to the drifted signal: the reading the loss spoils.
    const PhReading old = base.Read(SigmoidRaw(sensor, ph));
    const PhReading now = after.Read(SigmoidRaw(sensor, ph));
    // The base applied to the true, undrifted signal, which measures the error the base had from
    // its fit alone.
    const PhReading undrifted = base.Read(SigmoidRaw(truth, ph));
    ASSERT_TRUE(old.ph && now.ph && now.u95 && undrifted.ph) << "pH " << ph;
    // The U95 carries the kept parameters' own uncertainty, so it covers
    // the error they bring.
    EXPECT_LE(std::abs(*now.ph - ph), *now.u95) << "pH " << ph;
    drifted = std::max(drifted, std::abs(*old.ph - ph));
    recalibrated = std::max(recalibrated, std::abs(*now.ph - ph));
    baseOwn = std::max(baseOwn, std::abs(*undrifted.ph - ph));
    fromBaseOwn = std::max(fromBaseOwn, std::abs(*now.ph - *undrifted.ph));
  }
  // The loss moves the base's readings by more than 0.1 pH somewhere in the range, so the recovery
  // below is not trivial.
  EXPECT_GT(drifted, 0.1);
  // Recovery is judged against the base's own worst error, not zero, plus 0.01 pH.
  EXPECT_LT(recalibrated, baseOwn + 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Recalibration, NoisyBase,
    ::testing::Values(
        NoisyCase{"p01",
                  {0.4375463921223981, 3.1617352301962676, 6.829722507068991, 0.8735183115213614}},
        NoisyCase{"p02",
                  {0.30648474789530705, 2.0815795081474198, 6.306155633513993, 0.5202159909348276}},
        NoisyCase{"p03",
                  {0.4678795549772484, 3.4282444182703378, 7.473429704982772, 0.850632512669729}},
        NoisyCase{"p04",
                  {0.30571920812950676, 2.2941051620106183, 6.879443612568993, 0.6619725920834463}},
        NoisyCase{"p05",
                  {0.2109633379358801, 2.471922310276857, 6.641484398875569, 0.6645607340910402}},
        NoisyCase{"p06",
                  {0.2720702657275018, 3.1973529106892786, 7.972952408118234, 0.73831113636966}},
        NoisyCase{"p07",
                  {0.2594948210101706, 3.843759275994815, 6.4106789314487544, 0.8265683781373416}},
        NoisyCase{"p09",
                  {0.20724157938786397, 2.868301469648256, 7.034344300520394, 0.6153661635232783}}),
    testing::CaseName());

// buffers-one-side: from the condition of the two-plateau system, whatever
// the buffers' values; the values themselves are still solved exactly.
struct SidesCase {
  std::string name;
  std::vector<double> bufferOffsets;  // from pH0
  // Whether the one-side warning is expected for these offsets.
  bool warned;
};

class BufferSides : public ::testing::TestWithParam<SidesCase> {};

TEST_P(BufferSides, WarnsAndGivesNoUncertaintyWhenThePlateausCannotBeToldApart) {
  const SidesCase& test = GetParam();
  const Calibration base = BaseCalibration();
  std::vector<Buffer> buffers;
  for (double offset : test.bufferOffsets) {
    const double ph = base.params[2] + offset;
    // kSank20 keeps the base's pH0, so the offsets are also relative to the sensor's transition.
    buffers.push_back({ph, SigmoidRaw(kSank20, ph)});
  }
  const Recalibration r = Recalibrate(base, buffers, {.mode = RecalibrationMode::TwoPoint});
  // The plateaus are solved exactly in every case, warned or not, because the buffers are
  // noise-free.
  EXPECT_NEAR(r.calibration.params[0], kSank20[0], 1e-9);
  EXPECT_NEAR(r.calibration.params[1], kSank20[1], 1e-9);
  // In the 2x2 system of TwoPointByCramer the determinant is q1 - q2: about 0.93 - 0.07 = 0.86 for
  // offsets +-1.5, but about 0.625 - 0.375 = 0.25 for +-0.3, and about 0.97 - 0.85 = 0.12 for -2
  // and -1. The last two cases are the ones expected to warn.
  if (test.warned) {
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].code, kWarningBuffersOneSide);
    // When warned, no covariance, no usable range and no U95 are given, rather than uncertainties
    // from a near-singular system.
    EXPECT_FALSE(r.calibration.covariance);
    EXPECT_FALSE(r.calibration.usableRange);
    EXPECT_FALSE(r.buffers[0].after.u95);
  } else {
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_TRUE(r.calibration.covariance);
    EXPECT_TRUE(r.buffers[0].after.u95);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recalibration, BufferSides,
    ::testing::Values(SidesCase{"across_the_transition", {-1.5, 1.5}, false},
                      SidesCase{"across_with_a_third_on_one_side", {-1.5, -0.6, 1.2}, false},
                      SidesCase{"both_acid", {-2.0, -1.0}, true},
                      SidesCase{"both_alkaline_far_apart", {0.1, 3.0}, true},
                      SidesCase{"three_alkaline", {0.3, 1.1, 2.4}, true},
                      SidesCase{"across_but_both_close_to_ph0", {-0.3, 0.3}, true}),
    testing::CaseName());

// Refusals name the culprit.
struct RefusalCase {
  std::string name;
  RecalibrationMode mode;
  std::vector<Buffer> buffers;
  std::string message;  // a part of the message
  // The default base; only the non-sigmoid case replaces it.
  Calibration base = BaseCalibration();
};

// Same statistics as the sigmoid base, but with a one-term model and one parameter, and the
// covariance dropped.
Calibration LinearBase() {
  Calibration c = BaseCalibration();
  c.terms = {"a*x"};
  c.params = {0.3};
  c.covariance.reset();
  return c;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, SayWhy) {
  const RefusalCase& test = GetParam();
  // Only RecalibrationRefused counts as a pass. Any other exception escapes the catch and gtest
  // reports it as a failure.
  try {
    Recalibrate(test.base, test.buffers, {.mode = test.mode});
    // Reached only if Recalibrate returned normally.
    FAIL() << "not refused";
  } catch (const RecalibrationRefused& refused) {
    // A substring match, so the messages may carry more text than the expected part.
    EXPECT_NE(std::string(refused.what()).find(test.message), std::string::npos) << refused.what();
  }
}

// Buffer numbers in messages start at 1. In the offset case the first raw, 1.6, lies between the
// plateaus 0.312 and 2.941, while the second, 3.2, lies above both, so buffer 2 is named. In the
// gain case the base's curve is positive at pH 7, so a raw of -0.4 would need a negative scale.
INSTANTIATE_TEST_SUITE_P(
    Recalibration, Refusals,
    ::testing::Values(RefusalCase{"two_point_with_one_buffer",
                                  RecalibrationMode::TwoPoint,
                                  {{5.6, 0.51}},
                                  "two-point needs at least 2 buffers; 1 given."},
                      RefusalCase{"gain_without_buffers",
                                  RecalibrationMode::Gain,
                                  {},
                                  "gain needs at least 1 buffer; 0 given."},
                      RefusalCase{
                          "offset_raw_above_both_plateaus",
                          RecalibrationMode::Offset,
                          {{7.0, 1.6}, {9.0, 3.2}},
                          "cannot read buffer 2 (pH 9, raw 3.2): The raw value is not strictly "
                          "between the two limits"},
                      RefusalCase{"a_raw_value_that_is_no_number",
                                  RecalibrationMode::Gain,
                                  {{7.0, 1.6}, {9.0, std::nan("")}},
                                  "Buffer 2 has a value that is not a finite number."},
                      RefusalCase{"two_point_with_the_same_ph_twice",
                                  RecalibrationMode::TwoPoint,
                                  {{7.0, 1.6}, {7.0, 1.7}},
                                  "The buffers cannot give both plateaus"},
                      RefusalCase{"gain_that_turns_the_signal_over",
                                  RecalibrationMode::Gain,
                                  {{7.0, -0.4}},
                                  "the signal cannot change its sign"},
                      RefusalCase{"a_model_that_is_not_the_sigmoid",
                                  RecalibrationMode::Gain,
                                  {{7.0, 1.6}},
                                  "defined for the sigmoid model",
                                  LinearBase()}),
    testing::CaseName());

TEST(Recalibration, WithoutARawNoiseTheNewCalibrationHasNoUncertaintyAndSaysSo) {
  Calibration base = BaseCalibration();
  // No residual sd on the base and none in the options, so there is no raw noise to propagate.
  base.residualSd.reset();
  // pH 5.6 and 8.6 sit about 1.48 below and 1.52 above pH0, across the transition, so no one-side
  // warning competes with the one tested.
  const std::vector<Buffer> buffers = BuffersOf(kSank20, {5.6, 8.6});
  // The plateaus are still solved; only the uncertainty is missing, flagged by exactly one
  // warning.
  const Recalibration silent = Recalibrate(base, buffers, {.mode = RecalibrationMode::TwoPoint});
  ASSERT_EQ(silent.warnings.size(), 1u);
  EXPECT_EQ(silent.warnings[0].code, kWarningNoUncertainty);
  EXPECT_FALSE(silent.calibration.covariance);

  const Recalibration given =
      Recalibrate(base, buffers, {.mode = RecalibrationMode::TwoPoint, .rawSd = 0.02});
  EXPECT_TRUE(given.warnings.empty());
  EXPECT_TRUE(given.calibration.covariance);
  EXPECT_TRUE(given.calibration.usableRange);
}

// Buffers named in the table add the uncertainty of their reference pH: the
// covariance grows by G X G', G how the new parameters move with each
// buffer's pH (differenced here by solving again) and X the buffers' pH
// covariance, u(i) u(j) between two buffers of one name and source (one lot)
// and 0 between others. Noise-free buffers fit exactly, where the delta
// method is exact. Every mode; the U95 read back never shrinks.
TEST(Recalibration, NamedBuffersAddTheUncertaintyOfTheirReferencePh) {
  const Calibration base = BaseCalibration();
  // A reference-pH standard uncertainty of 0.0025 shared by both phthalate buffers; tris has
  // 0.004.
  const NamedBuffer phthalate{.name = "phthalate", .equation = "table", .source = "s", .u = 0.0025};
  const NamedBuffer tris{
      .name = "tris", .equation = "m18", .source = "s", .salinity = 35, .u = 0.004};
  struct ModeCase {
    RecalibrationMode mode;
    Params sensor;
    std::vector<double> phs;
  };
  const Params base4 = {0.312, 2.941, 7.083, 0.587};
  // Two-point and gain use buffers across the transition. Offset uses buffers near the moved pH0
  // of 7.283, where one-buffer readings are most sensitive.
  const ModeCase cases[] = {
      {RecalibrationMode::TwoPoint, kSank20, {5.0, 5.6, 8.6}},
      {RecalibrationMode::Gain, kSank20, {5.0, 5.6, 8.6}},
      {RecalibrationMode::Offset, {base4[0], base4[1], base4[2] + 0.2, base4[3]}, {6.5, 6.9, 7.6}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const std::vector<Buffer> typed = BuffersOf(c.sensor, {c.phs[0], c.phs[1], c.phs[2]});
    // The named buffers differ from the typed ones only in the named field.
    std::vector<Buffer> named = typed;
    named[0].named = phthalate;
    named[1].named = phthalate;  // the same lot as the first
    named[2].named = tris;
    const RecalibrationOptions options{.mode = c.mode, .rawSd = 0.0213};
    const Recalibration without = Recalibrate(base, typed, options);
    const Recalibration with = Recalibrate(base, named, options);
    ASSERT_TRUE(without.calibration.covariance && with.calibration.covariance);
    // Naming a buffer changes only the covariance, never the solved parameters.
    EXPECT_EQ(with.calibration.params, without.calibration.params);

    // G has one column per buffer: how the four new parameters move with that buffer's reference
    // pH.
    Eigen::MatrixXd g(4, 3);
    for (int i = 0; i < 3; ++i) {
      constexpr double kStep = 1e-5;
      std::vector<Buffer> up = typed, down = typed;
      up[static_cast<size_t>(i)].ph += kStep;
      down[static_cast<size_t>(i)].ph -= kStep;
      // Each column comes from solving again with one buffer's pH moved up and down by 1e-5, a
      // central difference.
      const std::vector<double> a = Recalibrate(base, up, options).calibration.params;
      const std::vector<double> b = Recalibrate(base, down, options).calibration.params;
      for (int k = 0; k < 4; ++k)
        g(k, i) = (a[static_cast<size_t>(k)] - b[static_cast<size_t>(k)]) / (2 * kStep);
    }
    // The buffers' pH covariance: u(i)^2 on the diagonal, and u(0)*u(1) = 6.25e-6 between the two
    // phthalate buffers (i + j == 1 picks (0,1) and (1,0)). Tris is correlated with neither.
    Eigen::Matrix3d x = Eigen::Matrix3d::Zero();
    const double u[3] = {phthalate.u, phthalate.u, tris.u};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        if (i == j || i + j == 1) x(i, j) = u[i] * u[j];
      }
    }
    // The share the reference pH must add on top of the covariance of the typed buffers.
    const Eigen::MatrixXd share = g * x * g.transpose();
    const Matrix& got = *with.calibration.covariance;
    const Matrix& before = *without.calibration.covariance;
    for (int j = 0; j < 4; ++j) {
      for (int k = 0; k < 4; ++k) {
        const auto sj = static_cast<size_t>(j), sk = static_cast<size_t>(k);
        EXPECT_NEAR(got[sj][sk], before[sj][sk] + share(j, k),
                    1e-6 * std::sqrt(got[sj][sj] * got[sk][sk]) + 1e-15)
            << j << "," << k;
      }
    }
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(with.buffers[i].after.u95 && without.buffers[i].after.u95);
      // Strictly greater: every buffer's reading gains some uncertainty from the reference pH.
      EXPECT_GT(*with.buffers[i].after.u95, *without.buffers[i].after.u95) << i;
    }
  }
}

}  // namespace
}  // namespace kalvory
