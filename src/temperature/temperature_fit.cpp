// SPDX-License-Identifier: GPL-3.0-or-later
#include "temperature/temperature_fit.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <stdexcept>

#include "analysis/eigen_matrix.h"
#include "analysis/parameter_statistics.h"
#include "analysis/usable_range.h"
#include "calibration/curve.h"
#include "calibration/ph_reader.h"
#include "calibration/temperature_calibration.h"
#include "fit/catalog.h"
#include "fit/model_least_squares.h"
#include "fit/sigmoid_derivatives.h"
#include "fit/terms.h"
#include "temperature/temperature_warnings.h"

namespace kalvory {
namespace {

// The sigmoid's parameter count. The joint vector adds a per-degree slope for each parameter the
// model lets vary.
constexpr int kSigmoidParams = 4;

// The catalogue's name of the sigmoid term. It is the single term of every calibration this file
// builds and of the curve used for the usable range.
std::string SigmoidName() {
  return std::string(CatalogName(kSigmoidIndex));
}

// The sigmoid's value as the fit evaluates it (catalogue order, the 1e-30
// offset included), so that residuals are the program's own.
double SigmoidValue(const std::array<double, 4>& q, double ph) {
  double value = 0.0;
  // When the term cannot be evaluated, kFailedEvaluation is returned in place of a value.
  if (!terms::Value<TermKind::Sigmoid>(q.data(), ph, value)) return kFailedEvaluation;
  return value;
}

// The Jacobian of the sigmoid's residuals at the points (x, y) for its own
// four parameters.
Eigen::MatrixXd SigmoidJacobian(const std::array<double, 4>& q, std::span<const double> ph) {
  // One row per point and one column per sigmoid parameter. Each row is the sigmoid's gradient,
  // which is also the residual's gradient because the residual is the value minus the raw reading.
  Eigen::MatrixXd jacobian(static_cast<Eigen::Index>(ph.size()), kSigmoidParams);
  std::array<double, 4> g{};
  for (size_t i = 0; i < ph.size(); ++i) {
    SigmoidGradient(q.data(), ph[i], g.data());
    for (int k = 0; k < kSigmoidParams; ++k)
      jacobian(static_cast<Eigen::Index>(i), k) = g[static_cast<size_t>(k)];
  }
  return jacobian;
}

// A group's own self-started fit and its standard errors.
void FitGroup(TemperatureGroupFit& group, std::span<const double> ph, std::span<const double> raw) {
  // A group below kMinGroupPoints keeps no params, so it is left out of the joint start's
  // regression and gets no bar in the trends.
  if (group.points < kMinGroupPoints) {
    group.fitMessage =
        "Too few points for a fit of its own: " + std::to_string(kMinGroupPoints) + " are needed.";
    return;
  }
  const LeastSquaresResult own = FitSigmoidLeastSquares(ph, raw);
  group.fitMessage = own.message;
  // Only a converged fit gives the group params; the solver's message is kept either way.
  if (own.stop != LeastSquaresStop::Converged) return;
  std::array<double, 4> params{};
  std::copy_n(own.params.begin(), kSigmoidParams, params.begin());
  group.params = params;
  // The residual variance passed on is the group's own sum of squares over points minus four.
  const int dof = group.points - kSigmoidParams;
  const ParameterStatistics statistics =
      EstimateParameterStatistics(SigmoidJacobian(params, ph), own.sumOfSquares / dof);
  // When the Jacobian gives no covariance, the group keeps its params without standard errors, so
  // its bar is drawn without an interval.
  if (!statistics.covariance) return;
  std::array<double, 4> errors{};
  for (int k = 0; k < kSigmoidParams; ++k)
    errors[static_cast<size_t>(k)] = std::sqrt((*statistics.covariance)(k, k));
  group.standardErrors = errors;
}

// The joint fit's start: for each parameter the least-squares line through
// the groups' own values against their temperatures (their mean when it is
// held constant). With fewer than two groups of their own fit, the values of
// the one, or of a fit of all points as one table, with no change in T.
std::optional<std::vector<double>> JointStart(const TemperatureModel& model,
                                              const std::vector<TemperatureGroupFit>& groups,
                                              std::span<const double> ph,
                                              std::span<const double> raw, std::string& problem) {
  std::vector<const TemperatureGroupFit*> fitted;
  for (const TemperatureGroupFit& group : groups) {
    if (group.params) fitted.push_back(&group);
  }
  std::vector<double> start(static_cast<size_t>(model.ParameterCount()), 0.0);
  // One group, or none, cannot define a line. The values go to their ValueIndex slots and every
  // slope slot keeps its 0.
  if (fitted.size() < 2) {
    std::array<double, 4> values{};
    if (fitted.size() == 1) {
      values = *fitted[0]->params;
    } else {
      // A fit of all points as one sigmoid, ignoring temperature, used only as a start.
      const LeastSquaresResult pooled = FitSigmoidLeastSquares(ph, raw);
      if (pooled.stop != LeastSquaresStop::Converged) {
        problem =
            "No start for the joint fit: no temperature has a fit of its own, and the "
            "table as a whole gives none: " +
            pooled.message + ".";
        return std::nullopt;
      }
      std::copy_n(pooled.params.begin(), kSigmoidParams, values.begin());
    }
    for (int k = 0; k < kSigmoidParams; ++k)
      start[static_cast<size_t>(model.ValueIndex(k))] = values[static_cast<size_t>(k)];
    return start;
  }
  // Each parameter gets the least-squares line through (T - reference, group value). Example:
  // groups at 10 and 30 with reference 25 and pH0 6.9 and 6.7 give meanDt -5, sxx 200, sxy -2, a
  // slope of -0.01 and a value at the reference of 6.8 - 0.05 = 6.75.
  const auto n = static_cast<double>(fitted.size());
  double meanDt = 0.0;
  for (const TemperatureGroupFit* g : fitted)
    meanDt += (g->temperature - model.referenceTemperature) / n;
  double sxx = 0.0;
  for (const TemperatureGroupFit* g : fitted) {
    const double dt = g->temperature - model.referenceTemperature - meanDt;
    sxx += dt * dt;
  }
  for (int k = 0; k < kSigmoidParams; ++k) {
    const auto kk = static_cast<size_t>(k);
    double mean = 0.0;
    for (const TemperatureGroupFit* g : fitted) mean += (*g->params)[kk] / n;
    double sxy = 0.0;
    for (const TemperatureGroupFit* g : fitted) {
      sxy += (g->temperature - model.referenceTemperature - meanDt) * ((*g->params)[kk] - mean);
    }
    const auto slope = model.SlopeIndex(k);
    // When sxx is 0 the slope starts at 0 rather than dividing by zero.
    const double perDegree = slope && sxx > 0.0 ? sxy / sxx : 0.0;
    // A parameter with no slope slot is held constant and starts at the plain mean of the groups'
    // values.
    start[static_cast<size_t>(model.ValueIndex(k))] = slope ? mean - perDegree * meanDt : mean;
    if (slope) start[static_cast<size_t>(*slope)] = perDegree;
  }
  return start;
}

// The joint model's residuals and Jacobian over all points.
ResidualFunction JointResiduals(const TemperatureModel& model, std::span<const double> t,
                                std::span<const double> ph, std::span<const double> raw) {
  // The lambdas hold `model` by reference and the spans by view, so the model and the vectors t,
  // ph and raw must outlive the returned function.
  ResidualFunction function;
  function.parameters = model.ParameterCount();
  function.residuals = static_cast<int>(ph.size());
  function.evaluate = [&model, t, ph, raw](const Eigen::VectorXd& theta, Eigen::VectorXd& r) {
    const std::span<const double> joint(theta.data(), static_cast<size_t>(theta.size()));
    for (size_t i = 0; i < ph.size(); ++i) {
      // Each point uses the parameters at its own temperature; the residual is the model minus the
      // raw value.
      r(static_cast<Eigen::Index>(i)) = SigmoidValue(model.ParamsAt(joint, t[i]), ph[i]) - raw[i];
    }
  };
  function.jacobian = [&model, t, ph](const Eigen::VectorXd& theta, Eigen::MatrixXd& jacobian) {
    const std::span<const double> joint(theta.data(), static_cast<size_t>(theta.size()));
    std::array<double, 4> g{};
    for (size_t i = 0; i < ph.size(); ++i) {
      const auto row = static_cast<Eigen::Index>(i);
      SigmoidGradient(model.ParamsAt(joint, t[i]).data(), ph[i], g.data());
      for (int k = 0; k < kSigmoidParams; ++k) {
        jacobian(row, model.ValueIndex(k)) = g[static_cast<size_t>(k)];
        if (const auto slope = model.SlopeIndex(k)) {
          // The Jacobian treats parameter k at T as value + slope·(T - reference), so by the chain
          // rule the slope's column is g_k times (T - reference).
          jacobian(row, *slope) = g[static_cast<size_t>(k)] * (t[i] - model.referenceTemperature);
        }
      }
    }
  };
  return function;
}

// The reference pH values' share of the joint covariance, for a table that
// named its buffers: A Sx A' with A = J+ diag(df/dx), how the joint
// parameters follow a shift of each point's pH (J+ the pseudo-inverse of the
// residuals' Jacobian), and Sx the covariance of the points' pH: u(i)^2 on
// the diagonal and u(i) u(j) between two points of the same buffer and
// source, whose error is common to every point measured in one lot of it.
// Points whose pH was typed add nothing.
Eigen::MatrixXd BufferCovariance(const TemperatureFit& fit, const Eigen::MatrixXd& jacobian,
                                 std::span<const TemperaturePoint> points) {
  const auto n = static_cast<Eigen::Index>(points.size());
  // A p × n matrix mapping a change in the residuals to the resulting change in the joint
  // parameters.
  Eigen::MatrixXd shift = jacobian.completeOrthogonalDecomposition().pseudoInverse();  // p x n
  for (Eigen::Index i = 0; i < n; ++i) {
    const TemperaturePoint& point = points[static_cast<size_t>(i)];
    // Column i is scaled by the sigmoid's pH slope at point i, because a shift dx in that point's
    // pH moves its residual by df/dx·dx.
    shift.col(i) *=
        SigmoidSlope(fit.model.ParamsAt(fit.params, point.temperature).data(), point.ph);
  }
  Eigen::MatrixXd phCovariance = Eigen::MatrixXd::Zero(n, n);
  for (Eigen::Index i = 0; i < n; ++i) {
    // A point with no named buffer leaves its row zero.
    const std::optional<NamedBuffer>& a = points[static_cast<size_t>(i)].buffer;
    if (!a) continue;
    for (Eigen::Index j = 0; j < n; ++j) {
      const std::optional<NamedBuffer>& b = points[static_cast<size_t>(j)].buffer;
      // A point pairs with itself (u²), and with every point of the same buffer name and equation
      // (u_a·u_b), since those share one error.
      if (i == j || (b && b->name == a->name && b->equation == a->equation)) {
        phCovariance(i, j) = a->u * b->u;
      }
    }
  }
  // The result is p × p, in the same units as the fit's own covariance, to which it is added.
  return shift * phCovariance * shift.transpose();
}

// dof, s, t, R^2 and, where the problem allows, covariance, standard errors
// and intervals; the covariance with the named buffers' share.
void FillStatistics(TemperatureFit& fit, const ResidualFunction& function,
                    std::span<const double> raw, std::span<const TemperaturePoint> points) {
  const auto n = static_cast<int>(raw.size());
  // s and t are set only when there is at least one degree of freedom; with none, both stay unset.
  fit.dof = n - function.parameters;
  std::optional<double> s2;
  if (fit.dof >= 1) {
    s2 = fit.sumOfSquares / fit.dof;
    fit.residualSd = std::sqrt(*s2);
    fit.t975 = boost::math::quantile(boost::math::students_t_distribution<double>(fit.dof), 0.975);
  }
  double mean = 0.0;
  for (const double v : raw) mean += v;
  // n is at least two here because the caller has already required two temperature groups. R² is
  // set only when the raw values vary.
  mean /= n;
  double total = 0.0;
  for (const double v : raw) total += (v - mean) * (v - mean);
  if (total > 0.0) fit.rSquared = 1.0 - fit.sumOfSquares / total;

  Eigen::MatrixXd jacobian(function.residuals, function.parameters);
  // The Jacobian is taken again at the final parameters, for the statistics and the buffer share.
  function.jacobian(Eigen::Map<const Eigen::VectorXd>(fit.params.data(), function.parameters),
                    jacobian);
  const ParameterStatistics statistics = EstimateParameterStatistics(jacobian, s2);
  fit.condition = statistics.condition;
  fit.illConditioned = statistics.illConditioned;
  // Without a covariance or a t, the fit has no standard errors, intervals or covariance;
  // condition and illConditioned are still recorded.
  if (!statistics.covariance || !fit.t975) return;
  Eigen::MatrixXd covariance = *statistics.covariance;
  if (std::any_of(points.begin(), points.end(),
                  [](const TemperaturePoint& point) { return point.buffer.has_value(); })) {
    covariance += BufferCovariance(fit, jacobian, points);
  }
  std::vector<double> errors;
  std::vector<Interval> intervals;
  for (int j = 0; j < function.parameters; ++j) {
    const double error = std::sqrt(covariance(j, j));
    const double value = fit.params[static_cast<size_t>(j)];
    errors.push_back(error);
    // Example: a value of 6.8 with standard error 0.02 and t 2.228 (10 dof) gives the interval
    // 6.7554 to 6.8446.
    intervals.push_back({value - *fit.t975 * error, value + *fit.t975 * error});
  }
  fit.standardErrors = std::move(errors);
  fit.ci95 = std::move(intervals);
  fit.covariance = ToMatrix(covariance);
}

void ValidateOptions(const TemperatureFitOptions& options) {
  if (!std::isfinite(options.model.referenceTemperature)) {
    throw std::invalid_argument("the reference temperature must be a finite number");
  }
  // The negated comparison also rejects NaN, which fails every comparison.
  if (!(options.rangeThreshold > 0.0) || !std::isfinite(options.rangeThreshold)) {
    throw std::invalid_argument("the range threshold must be a finite number above 0");
  }
}

std::string OneTemperatureError(const TemperatureTable& table, double tolerance) {
  return "All " + std::to_string(table.points.size()) + " points lie at one temperature (no gap " +
         "above " + FormatTemperature(tolerance) + " between them): a temperature calibration " +
         "needs points at two temperatures or more.";
}

// Whether every number the joint fit gives is finite: values near the largest
// double fit "converged" with an infinite residual SD and an R-squared that
// is no number.
bool FiniteStatistics(const TemperatureFit& fit) {
  const auto finite = [](double value) { return std::isfinite(value); };
  return std::all_of(fit.params.begin(), fit.params.end(), finite) &&
         std::isfinite(fit.sumOfSquares) && (!fit.residualSd || std::isfinite(*fit.residualSd)) &&
         (!fit.rSquared || std::isfinite(*fit.rSquared)) &&
         (!fit.standardErrors ||
          std::all_of(fit.standardErrors->begin(), fit.standardErrors->end(), finite));
}

}  // namespace

TemperatureFitOutcome FitTemperatureCalibration(const TemperatureTable& table,
                                                const TemperatureFitOptions& options) {
  ValidateOptions(options);
  // Every point is checked before grouping, and the first one that is not finite is reported by
  // its line.
  for (size_t i = 0; i < table.points.size(); ++i) {
    const TemperaturePoint& p = table.points[i];
    if (!std::isfinite(p.temperature) || !std::isfinite(p.ph) || !std::isfinite(p.raw)) {
      return {std::nullopt, "Line " + std::to_string(p.line) +
                                " has a temperature, pH or raw value that is not a finite number."};
    }
  }
  // Points within `tolerance` of each other share a group. A slope in temperature needs at least
  // two groups.
  const std::vector<TemperatureGroup> groups = GroupByTemperature(table.points, options.tolerance);
  if (groups.size() < 2) return {std::nullopt, OneTemperatureError(table, options.tolerance)};

  std::vector<double> t, ph, raw;
  for (const TemperaturePoint& point : table.points) {
    t.push_back(point.temperature);
    ph.push_back(point.ph);
    raw.push_back(point.raw);
  }
  TemperatureFit fit;
  fit.model = options.model;
  fit.order = options.model.Order();
  fit.rangeThreshold = options.rangeThreshold;
  // These min/max calls never see an empty range, because two groups imply points.
  fit.temperatureMin = *std::min_element(t.begin(), t.end());
  fit.temperatureMax = *std::max_element(t.begin(), t.end());
  fit.phMin = *std::min_element(ph.begin(), ph.end());
  fit.phMax = *std::max_element(ph.begin(), ph.end());

  for (const TemperatureGroup& group : groups) {
    std::vector<double> groupPh, groupRaw;
    for (const size_t i : group.members) {
      groupPh.push_back(ph[i]);
      groupRaw.push_back(raw[i]);
    }
    TemperatureGroupFit& own = fit.groups.emplace_back();
    own.temperature = group.temperature;
    own.points = static_cast<int>(group.members.size());
    own.members = group.members;
    own.phMin = *std::min_element(groupPh.begin(), groupPh.end());
    own.phMax = *std::max_element(groupPh.begin(), groupPh.end());
    FitGroup(own, groupPh, groupRaw);
  }
  // Values too large for their sums (1e308) overflow a group's mean, and
  // then every number of the fit: said here rather than shown as a fit.
  for (const TemperatureGroupFit& group : fit.groups) {
    // A group's temperature is the mean of its members; sums near the largest double overflow to
    // infinity here.
    if (!std::isfinite(group.temperature)) {
      // members.front() is a 0-based index into the table, so adding 1 gives the row number shown
      // to the user.
      return {std::nullopt, "The temperatures of row " + std::to_string(group.members.front() + 1) +
                                " and the rows at its temperature have no finite mean: they are "
                                "too large."};
    }
  }

  std::string problem;
  const std::optional<std::vector<double>> start =
      JointStart(options.model, fit.groups, ph, raw, problem);
  if (!start) return {std::nullopt, problem};
  const ResidualFunction function = JointResiduals(fit.model, t, ph, raw);
  // Only a Refused stop is an error. Other stops that are not convergence are kept in fit.stop and
  // fit.message and returned as a fit.
  const LeastSquaresResult joint = LeastSquaresFit(function, *start);
  if (joint.stop == LeastSquaresStop::Refused) {
    return {std::nullopt, "The joint fit cannot start: " + joint.message + "."};
  }
  fit.params = joint.params;
  fit.sumOfSquares = joint.sumOfSquares;
  fit.iterations = joint.iterations;
  fit.evaluations = joint.evaluations;
  fit.stop = joint.stop;
  fit.message = joint.message;
  // Statistics must come after params and sumOfSquares are set, because they read both from `fit`.
  FillStatistics(fit, function, raw, table.points);
  if (!FiniteStatistics(fit)) {
    return {std::nullopt,
            "The joint fit gives numbers that are not finite (its parameters, sum of squares, "
            "residual SD or R-squared): the table's values are too large to fit."};
  }

  const Curve sigmoid(std::vector<std::string>{SigmoidName()});
  for (TemperatureGroupFit& group : fit.groups) {
    const Calibration at = CalibrationAt(fit, group.temperature);
    ParamVector p{};
    // The sigmoid's four parameters are copied into p from slot 1 on, leaving slot 0 at zero.
    std::copy(at.params.begin(), at.params.end(), p.begin() + 1);
    group.usableRange =
        FindUsableRange(sigmoid, p, PhReader(at), group.phMin, group.phMax, options.rangeThreshold);
  }
  // Every point read back at its own temperature by the reader that reads the
  // calibration file, so that the two agree bit for bit.
  const PhReader reader(TemperatureCalibrationOf(fit));
  for (size_t i = 0; i < ph.size(); ++i) {
    TemperaturePointFit& point = fit.points.emplace_back();
    point.fitted = SigmoidValue(fit.model.ParamsAt(fit.params, t[i]), ph[i]);
    point.residual = raw[i] - point.fitted;
    // Each point is read at its own temperature, giving the pH, its 95 % uncertainty or a reason
    // for no reading.
    const PhReading reading = reader.Read(raw[i], {.celsius = t[i]});
    point.phRead = reading.ph;
    point.u95 = reading.u95;
    point.reason = reading.reason;
    point.line = table.points[i].line;
  }
  // Warnings are collected last because they read the groups, the points and the statistics filled
  // in above.
  fit.warnings = CollectTemperatureWarnings(fit, options.rangeThreshold);
  return {std::move(fit), {}};
}

// The joint fit as one calibration: the sigmoid with its parameters and covariance at the
// reference temperature, plus the temperature dependence that lets CalibrationAtTemperature move
// it to another temperature.
Calibration TemperatureCalibrationOf(const TemperatureFit& fit) {
  Calibration calibration;
  calibration.terms = {SigmoidName()};
  calibration.phMin = fit.phMin;
  calibration.phMax = fit.phMax;
  calibration.residualSd = fit.residualSd;
  calibration.t975 = fit.t975;
  calibration.temperature = TemperatureDependence{.model = fit.model,
                                                  .params = fit.params,
                                                  .covariance = fit.covariance,
                                                  .temperatureMin = fit.temperatureMin,
                                                  .temperatureMax = fit.temperatureMax,
                                                  .rangeThreshold = fit.rangeThreshold};
  // The params and covariance stored in the calibration are those at the reference temperature.
  const Calibration atReference =
      CalibrationAtTemperature(calibration, fit.model.referenceTemperature);
  calibration.params = atReference.params;
  calibration.covariance = atReference.covariance;
  return calibration;
}

// Each call rebuilds the whole calibration before moving it to t, so the charts rebuild it once
// per sample or group.
Calibration CalibrationAt(const TemperatureFit& fit, double t) {
  return CalibrationAtTemperature(TemperatureCalibrationOf(fit), t);
}

}  // namespace kalvory
