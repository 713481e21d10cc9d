// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "analysis/eigen_matrix.h"
#include "analysis/usable_range.h"
#include "base/numbers.h"
#include "calibration/curve.h"
#include "calibration/temperature_calibration.h"
#include "fit/least_squares.h"
#include "fit/sigmoid_derivatives.h"
#include "recalibration/delta_method.h"

namespace kalvory {
namespace {

// The sigmoid's parameters in model order.
constexpr int kA = 0, kB = 1, kC = 2, kD = 3;

// The usable range's threshold when the base has none to pass on.
constexpr double kDefaultRangeThreshold = 0.1;

// Below this ratio of its singular values the two-plateau system is singular
// to the precision of the numbers: the buffers give no solution at all.
constexpr double kSingularRatio = 1e-12;

std::string BufferName(std::size_t index, const Buffer& buffer) {
  return "buffer " + std::to_string(index + 1) + " (pH " + ShortestText(buffer.ph) + ", raw " +
         ShortestText(buffer.raw) + ")";
}

ParamVector Slots(const Eigen::Vector4d& p) {
  return SlotOrder(std::span<const double>(p.data(), 4));
}

// The base's parameters as a joint vector over temperature (TemperatureModel).
// A plain base is the case of four constants, the same at every temperature,
// so that each mode is written once for both kinds of base.
struct JointBase {
  TemperatureModel model;
  Eigen::VectorXd theta;
  std::optional<Eigen::MatrixXd> covariance;

  Eigen::Index Size() const { return theta.size(); }
};

Eigen::MatrixXd FromMatrix(const Matrix& m) {
  const auto n = static_cast<Eigen::Index>(m.size());
  Eigen::MatrixXd result(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) {
      result(i, j) = m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  return result;
}

Eigen::VectorXd ToVector(const std::vector<double>& values) {
  return Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size()));
}

JointBase JointOf(const Calibration& base) {
  JointBase joint;
  if (base.temperature) {
    joint.model = base.temperature->model;
    joint.theta = ToVector(base.temperature->params);
    if (base.temperature->covariance) joint.covariance = FromMatrix(*base.temperature->covariance);
  } else {
    joint.model.varies = {false, false, false, false};
    joint.theta = ToVector(base.params);
    if (base.covariance) joint.covariance = FromMatrix(*base.covariance);
  }
  return joint;
}

// The covariance of the buffers' reference pH when the table named them:
// u(i)^2 on the diagonal, u(i) u(j) between two buffers of the same name and
// source (one lot, whose error is common to both); empty when none was named.
Eigen::MatrixXd NamedBuffersCovariance(std::span<const Buffer> buffers) {
  if (std::none_of(buffers.begin(), buffers.end(),
                   [](const Buffer& buffer) { return buffer.named.has_value(); })) {
    return {};
  }
  const auto n = static_cast<Eigen::Index>(buffers.size());
  Eigen::MatrixXd covariance = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const std::optional<NamedBuffer>& a = buffers[static_cast<std::size_t>(i)].named;
    if (!a) continue;
    for (Eigen::Index j = 0; j < n; ++j) {
      const std::optional<NamedBuffer>& b = buffers[static_cast<std::size_t>(j)].named;
      if (i == j || (b && b->name == a->name && b->equation == a->equation)) {
        covariance(i, j) = a->u * b->u;
      }
    }
  }
  return covariance;
}

// One buffer as the model sees it: its pH and raw value, and the map from the
// joint vector to the sigmoid's four parameters at its temperature.
struct BufferRow {
  double ph = 0.0;
  double raw = 0.0;
  Eigen::MatrixXd map;  // 4 x n
};

std::vector<BufferRow> RowsOf(const JointBase& joint, std::span<const Buffer> buffers) {
  std::vector<BufferRow> rows;
  for (const Buffer& buffer : buffers) {
    // A plain base maps every temperature alike; a temperature base has
    // refused buffers without one before this.
    const double t = buffer.temperature.value_or(joint.model.referenceTemperature);
    BufferRow row{buffer.ph, buffer.raw, Eigen::MatrixXd(4, joint.Size())};
    std::vector<double> mapRow(static_cast<std::size_t>(joint.Size()));
    for (int k = 0; k < 4; ++k) {
      joint.model.MapRowAt(k, t, mapRow);
      row.map.row(k) = ToVector(mapRow).transpose();
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The sigmoid's value at a buffer and its gradient in the joint vector.
struct Sigmoid {
  const Curve& curve;

  double Value(const Eigen::Vector4d& p, double x) const { return curve.Value(Slots(p), x); }

  double Value(const BufferRow& row, const Eigen::VectorXd& joint) const {
    return Value(row.map * joint, row.ph);
  }

  Eigen::RowVectorXd Gradient(const BufferRow& row, const Eigen::VectorXd& joint) const {
    ParamVector g{};
    curve.Gradient(Slots(row.map * joint), row.ph, g);
    return Eigen::RowVector4d(g[1], g[2], g[3], g[4]) * row.map;
  }
};

// What a mode solved: the new parameters phi, the joint vector P(phi, theta),
// and the map's derivatives there.
struct Solution {
  Eigen::VectorXd phi;
  Eigen::VectorXd params;
  Eigen::MatrixXd dParamsDPhi;    // n x k
  Eigen::MatrixXd dParamsDTheta;  // n x n
  bool wellConditioned = true;    // false: warn buffers-one-side, give no covariance
  double condition = 1.0;
};

// The identity with the given positions of the joint vector set to `value`:
// P_theta of a map that replaces or scales those entries.
Eigen::MatrixXd DiagonalExcept(Eigen::Index n, std::initializer_list<Eigen::Index> positions,
                               double value) {
  Eigen::VectorXd diagonal = Eigen::VectorXd::Ones(n);
  for (Eigen::Index k : positions) diagonal(k) = value;
  return diagonal.asDiagonal();
}

// Two-point: y = a(T) q(x, T) + b(T) (1 - q(x, T)), q the sigmoid's step
// with pH0 and dpH (their lines in T) kept. The plateaus' values at the
// reference temperature are the unknowns, their per-degree slopes kept, so
// the model is linear in the two values: the rows [q, 1 - q] come from the
// catalogue's own sigmoid with the plateaus set to 1, 0 and to 0, 1, and what
// the kept slopes give at each buffer's temperature is taken off its raw
// value.
Solution SolveTwoPoint(const Sigmoid& sigmoid, const JointBase& joint,
                       std::span<const BufferRow> buffers) {
  const Eigen::Index a = joint.model.ValueIndex(kA), b = joint.model.ValueIndex(kB);
  Eigen::VectorXd slopesOnly = joint.theta;
  slopesOnly(a) = 0.0;
  slopesOnly(b) = 0.0;
  const auto n = static_cast<Eigen::Index>(buffers.size());
  Eigen::MatrixXd rows(n, 2);
  Eigen::VectorXd raw(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const BufferRow& row = buffers[static_cast<std::size_t>(i)];
    const Eigen::Vector4d p = row.map * joint.theta;
    rows(i, 0) = sigmoid.Value({1.0, 0.0, p(kC), p(kD)}, row.ph);
    rows(i, 1) = sigmoid.Value({0.0, 1.0, p(kC), p(kD)}, row.ph);
    raw(i) = row.raw - sigmoid.Value(row, slopesOnly);
  }
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(rows, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd& singular = svd.singularValues();
  if (!(singular(1) > kSingularRatio * singular(0))) {
    throw RecalibrationRefused(
        "The buffers cannot give both plateaus: their pH values are the same, or so far on one "
        "plateau that the sigmoid is flat at all of them. Use buffers on both sides of pH0 " +
        SignificantText(joint.theta(joint.model.ValueIndex(kC)), 6) + ".");
  }
  Solution s;
  s.phi = svd.solve(raw);
  s.params = slopesOnly;
  s.params(a) = s.phi(0);
  s.params(b) = s.phi(1);
  s.dParamsDPhi = Eigen::MatrixXd::Zero(joint.Size(), 2);
  s.dParamsDPhi(a, 0) = 1.0;
  s.dParamsDPhi(b, 1) = 1.0;
  s.dParamsDTheta = DiagonalExcept(joint.Size(), {a, b}, 0.0);
  s.condition = singular(0) / singular(1);
  s.wellConditioned = s.condition <= kOneSideCondition;
  return s;
}

// A one-parameter least-squares problem of the raw values, solved by the
// fit's Levenberg-Marquardt. `params` gives the joint vector at phi,
// `dParams` its derivative in phi.
double SolveOne(const Sigmoid& sigmoid, std::span<const BufferRow> buffers, double start,
                const std::function<Eigen::VectorXd(double)>& params,
                const std::function<Eigen::VectorXd(double)>& dParams) {
  const auto n = static_cast<int>(buffers.size());
  ResidualFunction function{
      .parameters = 1,
      .residuals = n,
      .evaluate =
          [&](const Eigen::VectorXd& phi, Eigen::VectorXd& residuals) {
            const Eigen::VectorXd p = params(phi(0));
            for (int i = 0; i < n; ++i) {
              const BufferRow& row = buffers[static_cast<std::size_t>(i)];
              residuals(i) = row.raw - sigmoid.Value(row, p);
            }
          },
      .jacobian =
          [&](const Eigen::VectorXd& phi, Eigen::MatrixXd& jacobian) {
            const Eigen::VectorXd p = params(phi(0));
            const Eigen::VectorXd dp = dParams(phi(0));
            for (int i = 0; i < n; ++i) {
              jacobian(i, 0) = -sigmoid.Gradient(buffers[static_cast<std::size_t>(i)], p) * dp;
            }
          },
  };
  const LeastSquaresResult result = LeastSquaresFit(function, {start});
  if (result.stop != LeastSquaresStop::Converged || !std::isfinite(result.params[0])) {
    throw RecalibrationRefused("The buffers give no solution: " + result.message + ".");
  }
  return result.params[0];
}

// Gain: y = G f(x; theta), both plateaus times G; for a temperature base
// both plateau lines, value and slope.
Solution SolveGain(const Sigmoid& sigmoid, const JointBase& joint,
                   std::span<const BufferRow> buffers) {
  Eigen::VectorXd plateaus = Eigen::VectorXd::Zero(joint.Size());  // theta's plateau entries
  std::vector<Eigen::Index> scaled;
  for (int k : {kA, kB}) {
    scaled.push_back(joint.model.ValueIndex(k));
    if (const auto slope = joint.model.SlopeIndex(k)) scaled.push_back(*slope);
  }
  for (Eigen::Index k : scaled) plateaus(k) = joint.theta(k);
  const auto params = [&](double g) -> Eigen::VectorXd {
    return joint.theta + (g - 1.0) * plateaus;
  };
  const auto dParams = [&](double) -> Eigen::VectorXd { return plateaus; };
  const double gain = SolveOne(sigmoid, buffers, 1.0, params, dParams);
  if (!(gain > 0.0)) {
    throw RecalibrationRefused("The buffers give a gain of " + SignificantText(gain, 6) +
                               ", but the signal cannot change its sign: check the buffers' raw "
                               "values.");
  }
  Solution s;
  s.phi = Eigen::VectorXd::Constant(1, gain);
  s.params = params(gain);
  s.dParamsDPhi = dParams(gain);
  s.dParamsDTheta = Eigen::MatrixXd::Identity(joint.Size(), joint.Size());
  for (Eigen::Index k : scaled) s.dParamsDTheta(k, k) = gain;
  return s;
}

// Offset: y = f(x; a, b, pH0', dpH), pH0's value at the reference
// temperature moved (its slope kept). Every buffer must be readable by the
// base: offset keeps the plateaus, so a raw value outside them stays
// unreadable whatever pH0 is. The start is the mean of the buffers' pH
// errors, which is the answer already when the buffers agree.
Solution SolveOffset(const Sigmoid& sigmoid, const JointBase& joint,
                     std::span<const BufferRow> rows, std::span<const BufferReading> readings) {
  double meanShift = 0.0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const PhReading& before = readings[i].before;
    if (!before.ph) {
      throw RecalibrationRefused(
          "Offset keeps both plateaus, and the base calibration cannot "
          "read " +
          BufferName(i, readings[i].buffer) + ": " + std::string(before.reason));
    }
    meanShift += (readings[i].buffer.ph - *before.ph) / static_cast<double>(readings.size());
  }
  const Eigen::Index c = joint.model.ValueIndex(kC);
  const auto params = [&](double value) -> Eigen::VectorXd {
    Eigen::VectorXd p = joint.theta;
    p(c) = value;
    return p;
  };
  const auto dParams = [&](double) -> Eigen::VectorXd {
    return Eigen::VectorXd::Unit(joint.Size(), c);
  };
  Solution s;
  s.phi = Eigen::VectorXd::Constant(
      1, SolveOne(sigmoid, rows, joint.theta(c) + meanShift, params, dParams));
  s.params = params(s.phi(0));
  s.dParamsDPhi = dParams(s.phi(0));
  s.dParamsDTheta = DiagonalExcept(joint.Size(), {c}, 0.0);
  return s;
}

std::vector<std::size_t> ChangedParameters(RecalibrationMode mode) {
  switch (mode) {
    case RecalibrationMode::TwoPoint:
    case RecalibrationMode::Gain:
      return {kA, kB};
    case RecalibrationMode::Offset:
      return {kC};
  }
  return {};
}

void CheckBuffers(std::span<const Buffer> buffers, RecalibrationMode mode, bool needsTemperature) {
  const std::size_t needed = MinimumBuffers(mode);
  if (buffers.size() < needed) {
    throw RecalibrationRefused(std::string(ModeName(mode)) + " needs at least " +
                               std::to_string(needed) + (needed == 1 ? " buffer" : " buffers") +
                               "; " + std::to_string(buffers.size()) + " given.");
  }
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    const Buffer& b = buffers[i];
    if (!std::isfinite(b.ph) || !std::isfinite(b.raw) ||
        (b.temperature && !std::isfinite(*b.temperature))) {
      throw RecalibrationRefused("Buffer " + std::to_string(i + 1) +
                                 " has a value that is not a finite number.");
    }
    if (needsTemperature && !b.temperature) {
      throw RecalibrationRefused(
          "The base calibration depends on temperature, and " + BufferName(i, b) +
          " has no temperature: give the buffers as a temperature table (columns temperature, "
          "pH and raw).");
    }
  }
}

// Why the new calibration has no covariance, when it has none.
std::optional<std::string> MissingUncertainty(const Calibration& base,
                                              const RecalibrationOptions& options) {
  if (!options.rawSd && !base.residualSd) {
    return "The base calibration has no residual sd to take as the buffers' raw noise (give "
           "--raw-sd), so readings have no U95.";
  }
  if (!(base.temperature ? base.temperature->covariance : base.covariance) || !base.t975) {
    return "The base calibration has no covariance of its parameters, so readings have no U95.";
  }
  return std::nullopt;
}

}  // namespace

std::string_view ModeName(RecalibrationMode mode) {
  switch (mode) {
    case RecalibrationMode::TwoPoint:
      return "two-point";
    case RecalibrationMode::Gain:
      return "gain";
    case RecalibrationMode::Offset:
      return "offset";
  }
  return "";
}

std::optional<RecalibrationMode> ModeFromName(std::string_view name) {
  for (RecalibrationMode mode :
       {RecalibrationMode::TwoPoint, RecalibrationMode::Gain, RecalibrationMode::Offset}) {
    if (ModeName(mode) == name) return mode;
  }
  return std::nullopt;
}

std::size_t MinimumBuffers(RecalibrationMode mode) {
  return mode == RecalibrationMode::TwoPoint ? 2 : 1;
}

// A buffer read at its own temperature; a calibration without a temperature
// dependence reads it as it is.
PhReading ReadBuffer(const PhReader& reader, const Buffer& buffer) {
  return buffer.temperature ? reader.Read(buffer.raw, {.celsius = *buffer.temperature})
                            : reader.Read(buffer.raw);
}

Recalibration Recalibrate(const Calibration& base, std::span<const Buffer> buffers,
                          const RecalibrationOptions& options) {
  const PhReader baseReader(base);  // throws for a base that is not consistent
  const Curve curve(base.terms);
  if (!curve.IsSigmoid()) {
    throw RecalibrationRefused(
        "The recalibration modes are defined for the sigmoid model, whose plateaus, pH0 and dpH "
        "they keep or move; the base calibration's model is " +
        curve.EquationText() + ".");
  }
  if (options.rawSd && !(*options.rawSd >= 0.0 && std::isfinite(*options.rawSd))) {
    throw std::invalid_argument("The raw sd must be a finite number of at least 0.");
  }
  CheckBuffers(buffers, options.mode, base.temperature.has_value());

  Recalibration result;
  result.mode = options.mode;
  for (const Buffer& buffer : buffers) {
    result.buffers.push_back({.buffer = buffer, .before = ReadBuffer(baseReader, buffer)});
  }
  const Sigmoid sigmoid{curve};
  const JointBase joint = JointOf(base);
  const std::vector<BufferRow> rows = RowsOf(joint, buffers);
  Solution solution;
  switch (options.mode) {
    case RecalibrationMode::TwoPoint:
      solution = SolveTwoPoint(sigmoid, joint, rows);
      break;
    case RecalibrationMode::Gain:
      solution = SolveGain(sigmoid, joint, rows);
      break;
    case RecalibrationMode::Offset:
      solution = SolveOffset(sigmoid, joint, rows, result.buffers);
      break;
  }
  const std::array<double, 4> p = joint.model.ParamsAt(
      std::span<const double>(solution.params.data(), static_cast<std::size_t>(joint.Size())),
      joint.model.referenceTemperature);
  if (!solution.params.allFinite() || p[kA] == p[kB]) {
    throw RecalibrationRefused("The buffers give no calibration: the new plateaus I(R,min) " +
                               ShortestText(p[kA]) + " and I(R,max) " + ShortestText(p[kB]) +
                               " must be two different finite numbers.");
  }

  Calibration& c = result.calibration;
  c.terms = base.terms;
  c.params.assign(p.begin(), p.end());
  c.phMin = base.phMin;
  c.phMax = base.phMax;
  c.residualSd = options.rawSd ? options.rawSd : base.residualSd;
  c.t975 = base.t975;
  if (base.temperature) {
    c.temperature = *base.temperature;
    c.temperature->params.assign(solution.params.begin(), solution.params.end());
    c.temperature->covariance.reset();
  }
  result.baseParams = base.params;
  result.changed = ChangedParameters(options.mode);
  if (options.mode == RecalibrationMode::Gain) result.gain = solution.phi(0);
  if (options.mode == RecalibrationMode::Offset) {
    result.offset = solution.phi(0) - joint.theta(joint.model.ValueIndex(kC));
  }

  std::optional<Eigen::MatrixXd> covariance;
  if (!solution.wellConditioned) {
    result.warnings.push_back(
        {kWarningBuffersOneSide,
         "The buffers lie on one side of the transition, or all close to pH0, so they cannot "
         "tell the plateaus apart (the two-plateau system's condition number is " +
             SignificantText(solution.condition, 3) +
             "): the new plateaus are uncertain, and "
             "readings have no U95."});
  } else if (auto missing = MissingUncertainty(base, options)) {
    result.warnings.push_back({kWarningNoUncertainty, std::move(*missing)});
  } else {
    std::vector<Eigen::RowVectorXd> gradients;
    for (const BufferRow& row : rows) gradients.push_back(sigmoid.Gradient(row, solution.params));
    const auto count = static_cast<Eigen::Index>(rows.size());
    Eigen::VectorXd slopes(count);
    for (Eigen::Index i = 0; i < count; ++i) {
      const BufferRow& row = rows[static_cast<std::size_t>(i)];
      const Eigen::Vector4d q = row.map * solution.params;
      slopes(i) = SigmoidSlope(q.data(), row.ph);
    }
    covariance = PropagateCovariance({
        .modelGradients = gradients,
        .dParamsDPhi = solution.dParamsDPhi,
        .dParamsDTheta = solution.dParamsDTheta,
        .rawSd = *c.residualSd,
        .baseCovariance = *joint.covariance,
        .phSlopes = std::move(slopes),
        .phCovariance = NamedBuffersCovariance(buffers),
    });
    if (!covariance->allFinite()) {
      covariance.reset();
      result.warnings.push_back(
          {kWarningNoUncertainty,
           "The buffers or the base's covariance give no finite uncertainty of the new "
           "parameters, so readings have no U95."});
    }
  }

  if (covariance && c.temperature) {
    // As any temperature calibration: the joint covariance, and the one at
    // the reference temperature beside it. Its readings are judged by their
    // own U95, so it has no usable range.
    c.temperature->covariance = ToMatrix(*covariance);
    c.covariance = CovarianceAt(*c.temperature, c.temperature->model.referenceTemperature);
  } else if (covariance) {
    c.covariance = ToMatrix(*covariance);
    const double threshold =
        base.usableRange ? base.usableRange->threshold : kDefaultRangeThreshold;
    c.usableRange =
        FindUsableRange(curve, SlotOrder(c.params), PhReader(c), c.phMin, c.phMax, threshold);
  }
  const PhReader reader(c);  // with its usable range, which says whether a reading is usable
  for (BufferReading& reading : result.buffers) reading.after = ReadBuffer(reader, reading.buffer);
  return result;
}

}  // namespace kalvory
