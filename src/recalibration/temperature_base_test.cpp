// SPDX-License-Identifier: GPL-3.0-or-later
// Recalibrating a calibration over temperatures: its lines in T, each buffer
// read at its own temperature.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/case_name.h"
#include "calibration/temperature_calibration.h"
#include "fit/catalog.h"
#include "recalibration/recalibration.h"

namespace kalvory {
namespace {

using testing::PrintTo;

using Joint = std::vector<double>;

// Two layouts of the joint vector: all four parameters lines in T, and dpH
// and I(R,min) constant (so the positions of the plateaus' and pH0's values
// are not those of the first layout).
const TemperatureModel kAllVary{.referenceTemperature = 25.0, .varies = {true, true, true, true}};
// dpH and I(R,min) are flagged constant, with a different reference temperature from kAllVary's.
const TemperatureModel kTwoConstant{.referenceTemperature = 20.0,
                                    .varies = {false, true, true, false}};

// Only varies[0] picks the layout, so this serves the two models above. The first form has eight
// entries, each parameter followed by its slope in T. The second has six, where I(R,min) and dpH
// have no slope.
Joint BaseJoint(const TemperatureModel& model) {
  if (model.varies[0]) return {0.312, 0.0021, 2.941, -0.0051, 7.083, -0.0094, 0.587, 0.0013};
  return {0.312, 2.941, -0.0051, 7.083, -0.0094, 0.587};
}

// A joint covariance with correlations, positive definite: B B' + a diagonal.
Matrix JointCovariance(std::size_t n) {
  // Two columns give a rank-2 pattern of correlations; adding 4e-6 on the diagonal makes B B'
  // positive definite, so it is a valid covariance of any size.
  Eigen::MatrixXd b(static_cast<Eigen::Index>(n), 2);
  for (Eigen::Index i = 0; i < b.rows(); ++i) {
    b(i, 0) = 1e-3 * std::sin(1.0 + static_cast<double>(i));
    b(i, 1) = 2e-4 * std::cos(0.5 * static_cast<double>(i));
  }
  const Eigen::MatrixXd c =
      b * b.transpose() + Eigen::MatrixXd::Identity(b.rows(), b.rows()) * 4e-6;
  // Copied into the nested-vector Matrix that Calibration and TemperatureDependence store.
  Matrix rows(n, std::vector<double>(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      rows[i][j] = c(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    }
  }
  return rows;
}

Calibration TemperatureBase(const TemperatureModel& model, const Joint& joint) {
  Calibration c;
  c.terms = {std::string(CatalogName(kSigmoidIndex))};
  c.phMin = 3.05;
  c.phMax = 11.2;
  c.residualSd = 0.0117;
  c.t975 = 2.01;
  // The covariance matches the joint vector's length, so both layouts get one.
  c.temperature = TemperatureDependence{.model = model,
                                        .params = joint,
                                        .covariance = JointCovariance(joint.size()),
                                        .temperatureMin = 10.0,
                                        .temperatureMax = 40.0,
                                        .rangeThreshold = 0.1};
  // params and covariance are derived from the temperature dependence at the reference
  // temperature, so the temperature member must be set before this call.
  const Calibration atReference = CalibrationAtTemperature(c, model.referenceTemperature);
  c.params = atReference.params;
  c.covariance = atReference.covariance;
  return c;
}

double SensorRaw(const TemperatureModel& model, const Joint& joint, double ph, double t) {
  // The sensor's four sigmoid parameters at temperature t, evaluated from the joint vector by the
  // model.
  const std::array<double, 4> p = model.ParamsAt(joint, t);
  return (p[0] - p[1]) / (1.0 + std::exp((ph - p[2]) / p[3])) + p[1];
}

double Ph0At(const TemperatureModel& model, const Joint& joint, double t) {
  return model.ParamsAt(joint, t)[2];
}

// The sensor as each mode assumes it moved. Two-point keeps the plateaus'
// slopes in T, so its sensor's plateau values at the reference temperature
// sank; gain scales both plateau lines, value and slope.
Joint PlateauValuesSank(const TemperatureModel& model, Joint joint) {
  // Only the plateaus' values at the reference temperature sink. Their slopes stay, so away from
  // the reference the plateaus are not 0.8 of the base's, which is the movement two-point assumes.
  for (int k : {0, 1}) joint[static_cast<std::size_t>(model.ValueIndex(k))] *= 0.8;
  return joint;
}
Joint PlateausSank(const TemperatureModel& model, Joint joint) {
  for (int k : {0, 1}) {
    joint[static_cast<std::size_t>(model.ValueIndex(k))] *= 0.8;
    // A slope is scaled only where SlopeIndex gives one; in kTwoConstant I(R,min) has none, as
    // BaseJoint's layout shows. Scaling value and slope together scales the whole line by 0.8.
    if (const auto slope = model.SlopeIndex(k)) joint[static_cast<std::size_t>(*slope)] *= 0.8;
  }
  return joint;
}
Joint Ph0Moved(const TemperatureModel& model, Joint joint) {
  // Only pH0's value moves; its slope is kept, so the shift is the same 0.07 at every temperature.
  joint[static_cast<std::size_t>(model.ValueIndex(2))] += 0.07;
  return joint;
}

struct BufferAt {
  // Each buffer is placed relative to the sensor's pH0 at its own temperature, since pH0 changes
  // with T.
  double fromPh0;  // pH above the sensor's pH0 at the buffer's temperature
  double celsius;
};

struct TemperatureCase {
  std::string name;
  RecalibrationMode mode;
  TemperatureModel model;
  std::function<Joint(const TemperatureModel&, Joint)> drift;
  std::vector<BufferAt> buffers;
};

std::vector<Buffer> BuffersOf(const TemperatureCase& test, const Joint& sensor) {
  std::vector<Buffer> buffers;
  for (const BufferAt& b : test.buffers) {
    const double ph = Ph0At(test.model, sensor, b.celsius) + b.fromPh0;
    // The third field is the buffer's temperature, which Recalibrate uses to read each buffer with
    // the base's parameters at that temperature.
    buffers.push_back({ph, SensorRaw(test.model, sensor, ph, b.celsius), b.celsius});
  }
  return buffers;
}

class TemperatureBaseRecovery : public ::testing::TestWithParam<TemperatureCase> {};

// Noise-free: the sensor's own lines come back, the kept entries bit for bit,
// and every pH within pH0 +- 1 reads as the sensor's at any temperature.
TEST_P(TemperatureBaseRecovery, RecoversTheLinesAndReadsAtEveryTemperature) {
  const TemperatureCase& test = GetParam();
  const Joint baseJoint = BaseJoint(test.model);
  const Calibration base = TemperatureBase(test.model, baseJoint);
  // The drifted joint vector keeps every entry the drift did not touch bit for bit, which the
  // comparison below relies on.
  const Joint sensor = test.drift(test.model, baseJoint);
  const Recalibration r = Recalibrate(base, BuffersOf(test, sensor), {.mode = test.mode});

  EXPECT_TRUE(r.warnings.empty());
  ASSERT_TRUE(r.calibration.temperature);
  const TemperatureDependence& got = *r.calibration.temperature;
  // Layout, reference temperature and temperature range are carried over from the base unchanged.
  EXPECT_EQ(got.model.varies, test.model.varies);
  EXPECT_EQ(got.model.referenceTemperature, test.model.referenceTemperature);
  EXPECT_EQ(got.temperatureMin, 10.0);
  EXPECT_EQ(got.temperatureMax, 40.0);
  ASSERT_EQ(got.params.size(), sensor.size());
  for (std::size_t j = 0; j < sensor.size(); ++j) {
    SCOPED_TRACE("joint entry " + std::to_string(j));
    // Exact equality picks out the entries the drift left alone; those must come back untouched,
    // and the rest must match the sensor to 1e-9 relative.
    if (sensor[j] == baseJoint[j]) {
      EXPECT_EQ(got.params[j], baseJoint[j]);  // kept as it was, bit for bit
    } else {
      EXPECT_NEAR(got.params[j], sensor[j], 1e-9 * std::abs(sensor[j]));
    }
  }
  // params and covariance are those at the reference temperature.
  const Calibration atReference =
      CalibrationAtTemperature(r.calibration, test.model.referenceTemperature);
  // The flat params must be exactly what CalibrationAtTemperature gives at the reference, not a
  // separately rounded copy.
  EXPECT_EQ(r.calibration.params, atReference.params);
  ASSERT_TRUE(got.covariance && r.calibration.covariance);
  EXPECT_EQ(got.covariance->size(), sensor.size());
  EXPECT_EQ(*r.calibration.covariance, *atReference.covariance);
  // No usable range is expected for a recalibrated temperature base.
  EXPECT_FALSE(r.calibration.usableRange);

  const PhReader reader(r.calibration);
  // 8 °C lies below the base's 10 °C minimum, yet a reading and a U95 are still expected there.
  for (double t : {8.0, 17.5, 25.0, 40.0}) {
    const double ph0 = Ph0At(test.model, sensor, t);
    for (double ph = ph0 - 1.0; ph <= ph0 + 1.0 + 1e-12; ph += 0.1) {
      const PhReading reading = reader.Read(SensorRaw(test.model, sensor, ph, t), {.celsius = t});
      ASSERT_TRUE(reading.ph && reading.u95) << "pH " << ph << " at " << t << " °C";
      EXPECT_NEAR(*reading.ph, ph, 1e-9) << "at " << t << " °C";
    }
  }
  // Each buffer read at its own temperature, before and after.
  const PhReader baseReader(base);
  for (const BufferReading& b : r.buffers) {
    // Every buffer in these cases has a temperature, so dereferencing it is valid.
    const SampleTemperature t{.celsius = *b.buffer.temperature};
    // Optional equality: the before reading must match the base reader at the same temperature,
    // present or not.
    EXPECT_EQ(b.before.ph, baseReader.Read(b.buffer.raw, t).ph);
    ASSERT_TRUE(b.after.ph);
    EXPECT_NEAR(*b.after.ph, b.buffer.ph, 1e-9);
  }
}

// The joint covariance against the solve itself, differenced in every input
// (the buffers' raw values and the base's joint vector): the buffers fit
// exactly, where the delta method's Gauss-Newton form is exact.
TEST_P(TemperatureBaseRecovery, JointCovarianceIsTheDeltaMethodsOfTheSolve) {
  const TemperatureCase& test = GetParam();
  const Joint baseJoint = BaseJoint(test.model);
  const Calibration base = TemperatureBase(test.model, baseJoint);
  const std::vector<Buffer> buffers = BuffersOf(test, test.drift(test.model, baseJoint));
  constexpr double kRawSd = 0.0213;
  const RecalibrationOptions options{.mode = test.mode, .rawSd = kRawSd};
  const Recalibration r = Recalibrate(base, buffers, options);
  ASSERT_TRUE(r.calibration.temperature && r.calibration.temperature->covariance);

  // Each evaluation rebuilds the base from the perturbed joint vector via TemperatureBase, so its
  // flat params and covariance stay consistent with it, then solves again. eval() copies the joint
  // params out before moved is destroyed.
  const auto solved = [&](const std::vector<Buffer>& b, const Joint& theta) {
    const Recalibration moved = Recalibrate(TemperatureBase(test.model, theta), b, options);
    return Eigen::Map<const Eigen::VectorXd>(moved.calibration.temperature->params.data(),
                                             static_cast<Eigen::Index>(theta.size()))
        .eval();
  };
  const auto n = static_cast<Eigen::Index>(baseJoint.size());
  const auto m = static_cast<Eigen::Index>(buffers.size());
  Eigen::MatrixXd jacobian(n, m + n);
  for (Eigen::Index k = 0; k < m + n; ++k) {
    std::vector<Buffer> up = buffers, down = buffers;
    Joint thetaUp = baseJoint, thetaDown = baseJoint;
    double h = 0.0;
    if (k < m) {
      h = 1e-6;
      up[static_cast<std::size_t>(k)].raw += h;
      down[static_cast<std::size_t>(k)].raw -= h;
    } else {
      const auto j = static_cast<std::size_t>(k - m);
      // Relative step with a floor of 1e-2, so a slope of 0.0013 steps by 1e-8 rather than 1.3e-9,
      // which would lose too many digits in the difference.
      h = 1e-6 * std::max(std::abs(baseJoint[j]), 1e-2);
      thetaUp[j] += h;
      thetaDown[j] -= h;
    }
    // Only one input differs between up and down, so each column is one partial derivative.
    jacobian.col(k) = (solved(up, thetaUp) - solved(down, thetaDown)) / (2.0 * h);
  }
  // Raw readings independent with variance kRawSd^2; the base's joint covariance in the lower
  // block; no cross terms.
  Eigen::MatrixXd inputs = Eigen::MatrixXd::Zero(m + n, m + n);
  inputs.topLeftCorner(m, m) = Eigen::MatrixXd::Identity(m, m) * kRawSd * kRawSd;
  const Matrix& c = *base.temperature->covariance;
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) {
      inputs(m + i, m + j) = c[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  const Eigen::MatrixXd expected = jacobian * inputs * jacobian.transpose();
  const Matrix& got = *r.calibration.temperature->covariance;
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) {
      // Compared at the scale of the two standard deviations, as in the covariance test above.
      const double scale = std::sqrt(expected(i, i) * expected(j, j));
      EXPECT_NEAR(got[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], expected(i, j),
                  1e-6 * scale)
          << "entry " << i << ", " << j;
    }
  }
}

// Gain and offset each include a single-buffer case, while two-point needs at least two buffers.
INSTANTIATE_TEST_SUITE_P(
    Recalibration, TemperatureBaseRecovery,
    ::testing::Values(TemperatureCase{"two_point_plateau_values_sank_by_20_percent",
                                      RecalibrationMode::TwoPoint,
                                      kAllVary,
                                      PlateauValuesSank,
                                      {{-1.5, 14.0}, {1.5, 33.0}}},
                      TemperatureCase{"two_point_least_squares_of_four_buffers_two_constant",
                                      RecalibrationMode::TwoPoint,
                                      kTwoConstant,
                                      PlateauValuesSank,
                                      {{-2.0, 11.0}, {-0.5, 21.0}, {0.8, 29.0}, {2.2, 38.0}}},
                      TemperatureCase{"gain_recovers_0_8_of_both_plateau_lines",
                                      RecalibrationMode::Gain,
                                      kAllVary,
                                      PlateausSank,
                                      {{0.4, 31.0}}},
                      TemperatureCase{"gain_of_three_buffers_two_constant",
                                      RecalibrationMode::Gain,
                                      kTwoConstant,
                                      PlateausSank,
                                      {{-1.2, 12.0}, {0.3, 24.0}, {1.4, 36.0}}},
                      TemperatureCase{"offset_moves_ph0_at_the_reference_by_0_07",
                                      RecalibrationMode::Offset,
                                      kAllVary,
                                      Ph0Moved,
                                      {{0.3, 16.0}}},
                      TemperatureCase{"offset_of_three_buffers_two_constant",
                                      RecalibrationMode::Offset,
                                      kTwoConstant,
                                      Ph0Moved,
                                      {{-0.9, 13.0}, {0.2, 27.0}, {0.7, 37.0}}}),
    testing::CaseName());

TEST(Recalibration, TemperatureBaseRefusesTheFirstBufferWithoutATemperature) {
  const Calibration base = TemperatureBase(kAllVary, BaseJoint(kAllVary));
  // The first buffer has a temperature; the second has only pH and raw, so the refusal must name
  // buffer 2, counting from 1.
  const std::vector<Buffer> buffers = {{5.6, 2.2, 20.0}, {8.5, 0.6}, {9.0, 0.5}};
  try {
    Recalibrate(base, buffers, {.mode = RecalibrationMode::TwoPoint});
    FAIL() << "not refused";
  } catch (const RecalibrationRefused& refused) {
    EXPECT_NE(std::string(refused.what()).find("buffer 2 (pH 8.5, raw 0.6) has no temperature"),
              std::string::npos)
        << refused.what();
  }
}

// The condition of the two-plateau system uses each buffer's rows at its own
// temperature: two buffers at one pH but far apart in temperature straddle a
// pH0 that falls with T.
TEST(Recalibration, TemperatureBaseJudgesTheBuffersSidesAtTheirTemperatures) {
  const Joint joint = BaseJoint(kAllVary);
  const Calibration base = TemperatureBase(kAllVary, joint);
  const Joint sensor = PlateauValuesSank(kAllVary, joint);
  // Noise-free buffers from the sensor's curve at each buffer's own temperature.
  const auto bufferAt = [&](double ph, double t) {
    return Buffer{ph, SensorRaw(kAllVary, sensor, ph, t), t};
  };
  // pH0 is 7.083 at 25 °C, falling 0.0094 per degree: 7.27 at 5 °C, 6.80 at 55 °C.
  const std::vector<Buffer> oneSide = {bufferAt(5.5, 5.0), bufferAt(6.0, 55.0)};
  // At 5 °C the buffer lies 1.77 below pH0 (7.271), and at 55 °C it lies 0.80 below pH0 (6.801).
  // Both are acid of the transition at their own temperatures, so the one-side warning is
  // expected.
  const Recalibration warned = Recalibrate(base, oneSide, {.mode = RecalibrationMode::TwoPoint});
  ASSERT_EQ(warned.warnings.size(), 1u);
  EXPECT_EQ(warned.warnings[0].code, kWarningBuffersOneSide);
  EXPECT_FALSE(warned.calibration.covariance);
  // Both the flat and the joint covariance are dropped when the plateaus cannot be told apart.
  EXPECT_FALSE(warned.calibration.temperature->covariance);
  EXPECT_FALSE(warned.buffers[0].after.u95);
}

}  // namespace
}  // namespace kalvory
