// SPDX-License-Identifier: GPL-3.0-or-later
#include "recalibration/recalibration.h"

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <limits>

#include "analysis/usable_range.h"
#include "base/numbers.h"
#include "calibration/curve.h"
#include "fit/least_squares.h"
#include "recalibration/delta_method.h"

namespace kalvory {
namespace {

// The sigmoid's parameters in model order.
constexpr Eigen::Index kA = 0, kB = 1, kC = 2, kD = 3;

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

// The sigmoid's value at x and its gradient in a, b, c, d.
struct Sigmoid {
  const Curve& curve;

  double Value(const Eigen::Vector4d& p, double x) const { return curve.Value(Slots(p), x); }

  Eigen::RowVector4d Gradient(const Eigen::Vector4d& p, double x) const {
    ParamVector g{};
    curve.Gradient(Slots(p), x, g);
    return {g[1], g[2], g[3], g[4]};
  }
};

// What a mode solved: the new parameters phi, the sigmoid's parameters
// P(phi, theta), and the map's derivatives there.
struct Solution {
  Eigen::VectorXd phi;
  Eigen::Vector4d params;
  Eigen::MatrixXd dParamsDPhi;    // 4 x k
  Eigen::Matrix4d dParamsDTheta;  // 4 x 4
  bool wellConditioned = true;    // false: warn buffers-one-side, give no covariance
  double condition = 1.0;
};

// Two-point: y = a q(x) + b (1 - q(x)), q the sigmoid's step with pH0 and dpH
// kept. The rows [q, 1 - q] come from the catalogue's own sigmoid, with the
// plateaus set to 1, 0 and to 0, 1.
Solution SolveTwoPoint(const Sigmoid& sigmoid, const Eigen::Vector4d& base,
                       std::span<const Buffer> buffers) {
  const auto n = static_cast<Eigen::Index>(buffers.size());
  Eigen::MatrixXd rows(n, 2);
  Eigen::VectorXd raw(n);
  for (Eigen::Index i = 0; i < n; ++i) {
    const double x = buffers[static_cast<std::size_t>(i)].ph;
    rows(i, 0) = sigmoid.Value({1.0, 0.0, base(kC), base(kD)}, x);
    rows(i, 1) = sigmoid.Value({0.0, 1.0, base(kC), base(kD)}, x);
    raw(i) = buffers[static_cast<std::size_t>(i)].raw;
  }
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(rows, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd& singular = svd.singularValues();
  if (!(singular(1) > kSingularRatio * singular(0))) {
    throw RecalibrationRefused(
        "The buffers cannot give both plateaus: their pH values are the same, or so far on one "
        "plateau that the sigmoid is flat at all of them. Use buffers on both sides of pH0 " +
        SignificantText(base(kC), 6) + ".");
  }
  Solution s;
  s.phi = svd.solve(raw);
  s.params = {s.phi(0), s.phi(1), base(kC), base(kD)};
  s.dParamsDPhi = Eigen::MatrixXd::Zero(4, 2);
  s.dParamsDPhi(kA, 0) = 1.0;
  s.dParamsDPhi(kB, 1) = 1.0;
  s.dParamsDTheta = Eigen::Vector4d(0.0, 0.0, 1.0, 1.0).asDiagonal();
  s.condition = singular(0) / singular(1);
  s.wellConditioned = s.condition <= kOneSideCondition;
  return s;
}

// A one-parameter least-squares problem of the raw values, solved by the
// fit's Levenberg-Marquardt. `params` gives the sigmoid's parameters at phi,
// `dParams` their derivative in phi.
double SolveOne(const Sigmoid& sigmoid, std::span<const Buffer> buffers, double start,
                const std::function<Eigen::Vector4d(double)>& params,
                const std::function<Eigen::Vector4d(double)>& dParams) {
  const auto n = static_cast<int>(buffers.size());
  ResidualFunction function{
      .parameters = 1,
      .residuals = n,
      .evaluate =
          [&](const Eigen::VectorXd& phi, Eigen::VectorXd& residuals) {
            const Eigen::Vector4d p = params(phi(0));
            for (int i = 0; i < n; ++i) {
              const Buffer& b = buffers[static_cast<std::size_t>(i)];
              residuals(i) = b.raw - sigmoid.Value(p, b.ph);
            }
          },
      .jacobian =
          [&](const Eigen::VectorXd& phi, Eigen::MatrixXd& jacobian) {
            const Eigen::Vector4d p = params(phi(0));
            const Eigen::Vector4d dp = dParams(phi(0));
            for (int i = 0; i < n; ++i) {
              jacobian(i, 0) = -sigmoid.Gradient(p, buffers[static_cast<std::size_t>(i)].ph) * dp;
            }
          },
  };
  const LeastSquaresResult result = LeastSquaresFit(function, {start});
  if (result.stop != LeastSquaresStop::Converged || !std::isfinite(result.params[0])) {
    throw RecalibrationRefused("The buffers give no solution: " + result.message + ".");
  }
  return result.params[0];
}

// Gain: y = G f(x; theta), both plateaus times G.
Solution SolveGain(const Sigmoid& sigmoid, const Eigen::Vector4d& base,
                   std::span<const Buffer> buffers) {
  const auto params = [&](double g) -> Eigen::Vector4d {
    return {g * base(kA), g * base(kB), base(kC), base(kD)};
  };
  const auto dParams = [&](double) -> Eigen::Vector4d { return {base(kA), base(kB), 0.0, 0.0}; };
  const double gain = SolveOne(sigmoid, buffers, 1.0, params, dParams);
  if (!(gain > 0.0)) {
    throw RecalibrationRefused("The buffers give a gain of " + SignificantText(gain, 6) +
                               ", but the signal cannot change its sign: check the buffers' raw "
                               "values.");
  }
  Solution s;
  s.phi = Eigen::VectorXd::Constant(1, gain);
  s.params = params(s.phi(0));
  s.dParamsDPhi = dParams(s.phi(0));
  s.dParamsDTheta = Eigen::Vector4d(s.phi(0), s.phi(0), 1.0, 1.0).asDiagonal();
  return s;
}

// Offset: y = f(x; a, b, pH0', dpH). Every buffer must be readable by the
// base: offset keeps the plateaus, so a raw value outside them stays
// unreadable whatever pH0 is. The start is the mean of the buffers' pH
// errors, which is the answer already when the buffers agree.
Solution SolveOffset(const Sigmoid& sigmoid, const Eigen::Vector4d& base,
                     std::span<const Buffer> buffers, std::span<const BufferReading> readings) {
  double meanShift = 0.0;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    const PhReading& before = readings[i].before;
    if (!before.ph) {
      throw RecalibrationRefused(
          "Offset keeps both plateaus, and the base calibration cannot "
          "read " +
          BufferName(i, buffers[i]) + ": " + std::string(before.reason));
    }
    meanShift += (buffers[i].ph - *before.ph) / static_cast<double>(buffers.size());
  }
  const auto params = [&](double c) -> Eigen::Vector4d {
    return {base(kA), base(kB), c, base(kD)};
  };
  const auto dParams = [](double) -> Eigen::Vector4d { return {0.0, 0.0, 1.0, 0.0}; };
  Solution s;
  s.phi = Eigen::VectorXd::Constant(
      1, SolveOne(sigmoid, buffers, base(kC) + meanShift, params, dParams));
  s.params = params(s.phi(0));
  s.dParamsDPhi = dParams(s.phi(0));
  s.dParamsDTheta = Eigen::Vector4d(1.0, 1.0, 0.0, 1.0).asDiagonal();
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

void CheckBuffers(std::span<const Buffer> buffers, RecalibrationMode mode) {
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
  }
}

// Why the new calibration has no covariance, when it has none.
std::optional<std::string> MissingUncertainty(const Calibration& base,
                                              const RecalibrationOptions& options) {
  if (!options.rawSd && !base.residualSd) {
    return "The base calibration has no residual sd to take as the buffers' raw noise (give "
           "--raw-sd), so readings have no U95.";
  }
  if (!base.covariance || !base.t975) {
    return "The base calibration has no covariance of its parameters, so readings have no U95.";
  }
  return std::nullopt;
}

Matrix ToMatrix(const Eigen::Matrix4d& m) {
  Matrix rows(4, std::vector<double>(4));
  for (Eigen::Index i = 0; i < 4; ++i) {
    for (Eigen::Index j = 0; j < 4; ++j) {
      rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = m(i, j);
    }
  }
  return rows;
}

Eigen::Matrix4d FromMatrix(const Matrix& m) {
  Eigen::Matrix4d result;
  for (Eigen::Index i = 0; i < 4; ++i) {
    for (Eigen::Index j = 0; j < 4; ++j) {
      result(i, j) = m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    }
  }
  return result;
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
  CheckBuffers(buffers, options.mode);

  Recalibration result;
  result.mode = options.mode;
  for (const Buffer& buffer : buffers) {
    result.buffers.push_back({.buffer = buffer, .before = baseReader.Read(buffer.raw)});
  }
  const Sigmoid sigmoid{curve};
  const Eigen::Vector4d theta(base.params[0], base.params[1], base.params[2], base.params[3]);
  Solution solution;
  switch (options.mode) {
    case RecalibrationMode::TwoPoint:
      solution = SolveTwoPoint(sigmoid, theta, buffers);
      break;
    case RecalibrationMode::Gain:
      solution = SolveGain(sigmoid, theta, buffers);
      break;
    case RecalibrationMode::Offset:
      solution = SolveOffset(sigmoid, theta, buffers, result.buffers);
      break;
  }
  const Eigen::Vector4d& p = solution.params;
  if (!p.allFinite() || p(kA) == p(kB)) {
    throw RecalibrationRefused("The buffers give no calibration: the new plateaus I(R,min) " +
                               ShortestText(p(kA)) + " and I(R,max) " + ShortestText(p(kB)) +
                               " must be two different finite numbers.");
  }

  Calibration& c = result.calibration;
  c.terms = base.terms;
  c.params = {p(kA), p(kB), p(kC), p(kD)};
  c.phMin = base.phMin;
  c.phMax = base.phMax;
  c.residualSd = options.rawSd ? options.rawSd : base.residualSd;
  c.t975 = base.t975;
  result.baseParams = base.params;
  result.changed = ChangedParameters(options.mode);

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
    std::vector<Eigen::RowVector4d> gradients;
    for (const Buffer& buffer : buffers) gradients.push_back(sigmoid.Gradient(p, buffer.ph));
    const Eigen::Matrix4d covariance = PropagateCovariance({
        .modelGradients = gradients,
        .dParamsDPhi = solution.dParamsDPhi,
        .dParamsDTheta = solution.dParamsDTheta,
        .rawSd = *c.residualSd,
        .baseCovariance = FromMatrix(*base.covariance),
    });
    if (covariance.allFinite()) c.covariance = ToMatrix(covariance);
  }

  if (c.covariance) {
    const double threshold =
        base.usableRange ? base.usableRange->threshold : kDefaultRangeThreshold;
    c.usableRange =
        FindUsableRange(curve, SlotOrder(c.params), PhReader(c), c.phMin, c.phMax, threshold);
  }
  const PhReader reader(c);  // with its usable range, which says whether a reading is usable
  for (BufferReading& reading : result.buffers) reading.after = reader.Read(reading.buffer.raw);
  return result;
}

}  // namespace kalvory
