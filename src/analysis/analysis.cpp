// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/analysis.h"

#include <Eigen/Dense>
#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <cmath>
#include <stdexcept>

#include "analysis/eigen_matrix.h"
#include "analysis/parameter_statistics.h"
#include "analysis/refinement.h"
#include "analysis/usable_range.h"
#include "analysis/warnings.h"
#include "calibration/curve.h"

namespace kalvory {
namespace {

// The sigmoid's pH0 is its third parameter.
constexpr size_t kSigmoidPh0 = 3;

// The statistics that need only the residuals: dof, s, t and R^2.
void FillGoodnessOfFit(Analysis& a, std::span<const double> y, double sumOfSquares) {
  // Callers pass at least one point, since Analyse throws on an empty table, so the division by n
  // below never divides by zero.
  const auto n = static_cast<int>(y.size());
  // With as many points as parameters (dof 0), s and t stay none, and so does everything that
  // needs them later.
  if (a.dof >= 1) {
    a.calibration.residualSd = std::sqrt(sumOfSquares / a.dof);
    a.calibration.t975 =
        boost::math::quantile(boost::math::students_t_distribution<double>(a.dof), 0.975);
  }
  double mean = 0.0;
  for (double v : y) mean += v;
  mean /= n;
  // The total sum of squares about the mean is zero only when every raw value is equal; R^2 then
  // stays none.
  double total = 0.0;
  for (double v : y) total += (v - mean) * (v - mean);
  if (total > 0.0) {
    a.rSquared = 1.0 - sumOfSquares / total;
    // For example, R^2 = 0.99 with n = 15 and p = 4 gives dof 11 and 1 - 0.01 * 14 / 11 ≈ 0.9873.
    if (a.dof >= 1) a.adjustedRSquared = 1.0 - (1.0 - *a.rSquared) * (n - 1) / a.dof;
  }
}

// Standard errors, intervals, covariance and correlation from the covariance.
void FillParameterUncertainty(Analysis& a, const Eigen::MatrixXd& covariance) {
  const Eigen::Index p = covariance.rows();
  // Dereferences t975 unchecked, so it needs FillGoodnessOfFit to have set it first, which happens
  // only when dof >= 1.
  const double t = *a.calibration.t975;
  std::vector<double> errors;
  std::vector<Interval> intervals;
  for (Eigen::Index j = 0; j < p; ++j) {
    const double error = std::sqrt(covariance(j, j));
    const double value = a.calibration.params[static_cast<size_t>(j)];
    errors.push_back(error);
    // For example, value 7.083, error 0.01 and t 2.201 give the interval [7.061, 7.105].
    intervals.push_back({value - t * error, value + t * error});
  }
  Eigen::MatrixXd correlation(p, p);
  for (Eigen::Index i = 0; i < p; ++i) {
    for (Eigen::Index j = 0; j < p; ++j) {
      // Each entry is divided by both standard errors, so the diagonal comes out as 1.
      correlation(i, j) =
          covariance(i, j) / (errors[static_cast<size_t>(i)] * errors[static_cast<size_t>(j)]);
    }
  }
  a.standardErrors = std::move(errors);
  a.ci95 = std::move(intervals);
  a.calibration.covariance = ToMatrix(covariance);
  a.correlation = ToMatrix(correlation);
}

// The better of the two runs; a run that fails or ends on a sum that is not
// a number loses.
std::optional<Refinement> Refine(const Curve& curve, std::span<const double> x,
                                 std::span<const double> y, const ParamVector& params,
                                 const ParamVector& initial) {
  const std::optional<LeastSquaresPoint> fromFit = RefineLeastSquares(curve, x, y, params);
  const std::optional<LeastSquaresPoint> fromInitial = RefineLeastSquares(curve, x, y, initial);
  // If either run fails, there is no refinement at all, not just the other run's result.
  if (!fromFit || !fromInitial) return std::nullopt;
  // A comparison with NaN is false, so without the isnan test a NaN sum from the fit would beat
  // the initial run; if both are NaN, the initial run wins.
  const bool initialWins =
      fromInitial->sumOfSquares < fromFit->sumOfSquares || std::isnan(fromFit->sumOfSquares);
  const LeastSquaresPoint& better = initialWins ? *fromInitial : *fromFit;
  return Refinement{ModelOrder(better.params, static_cast<size_t>(curve.ParamCount())),
                    better.sumOfSquares, initialWins ? kRefinedFromInitial : kRefinedFromFit};
}

}  // namespace

Analysis Analyse(const FitState& state, const ParamVector& params, std::span<const double> initial,
                 const AnalysisOptions& options) {
  const Curve curve = Curve::OfState(state);
  const int p = curve.ParamCount();
  // Slot 0 is unused, so p parameters need at least p + 1 entries; a 4-parameter sigmoid given 4
  // values throws.
  if (initial.size() <= static_cast<size_t>(p)) {
    throw std::invalid_argument("an initial value is needed for every parameter");
  }
  // The arrays may be shorter than NData claims only through a caller's
  // fault; never read beyond them.
  const auto stored = std::min(state.XData.size(), state.YData.size()) - 1;
  // A negative NData counts as zero and is refused on the next line; otherwise n is the smaller of
  // NData and the stored values.
  const size_t n = std::min(static_cast<size_t>(std::max(state.NData, 0)), stored);
  if (n == 0) throw std::invalid_argument("the table has no points");
  // subspan(1, n) skips slot 0, so x[0] is the table's first point.
  const std::span<const double> x = std::span(state.XData).subspan(1, n);
  const std::span<const double> y = std::span(state.YData).subspan(1, n);

  Analysis a;
  Calibration& calibration = a.calibration;
  calibration.terms = curve.TermNames();
  calibration.params = ModelOrder(params, static_cast<size_t>(p));
  calibration.phMin = *std::min_element(x.begin(), x.end());
  calibration.phMax = *std::max_element(x.begin(), x.end());
  // dof is zero or negative when the table has no more points than parameters.
  a.dof = static_cast<int>(n) - p;

  a.points.resize(n);
  Eigen::MatrixXd jacobian(static_cast<Eigen::Index>(n), p);
  ParamVector gradient{};
  for (size_t i = 0; i < n; ++i) {
    PointAnalysis& point = a.points[i];
    point.ph = x[i];
    point.raw = y[i];
    point.fitted = curve.Value(params, x[i]);
    point.residual = y[i] - point.fitted;
    curve.Gradient(params, x[i], gradient);
    // Gradient slot j + 1 fills Jacobian column j, turning the 1-based slots into 0-based columns.
    for (int j = 0; j < p; ++j) jacobian(static_cast<Eigen::Index>(i), j) = gradient[j + 1];
  }
  const double sumOfSquares = SumOfSquares(curve, x, y, params);
  FillGoodnessOfFit(a, y, sumOfSquares);

  std::optional<double> s2;
  // s2 is none without degrees of freedom, and it is handed to the statistics that way.
  if (calibration.residualSd) s2 = *calibration.residualSd * *calibration.residualSd;
  const ParameterStatistics statistics = EstimateParameterStatistics(jacobian, s2);
  a.condition = statistics.condition;
  // Without a covariance, the standard errors, intervals, correlation and covariance all stay
  // none.
  if (statistics.covariance) FillParameterUncertainty(a, *statistics.covariance);

  // Reading back needs the calibration as complete as the usable range
  // allows; the range is found with it and then added.
  const PhReader withoutRange(calibration);
  // A usable range is only looked for when a covariance exists; withoutRange reads with the
  // calibration as it stands before the range is added.
  if (calibration.covariance) {
    calibration.usableRange = FindUsableRange(curve, params, withoutRange, calibration.phMin,
                                              calibration.phMax, options.rangeThreshold);
  }
  // Built after usableRange is stored, so the readings below use the completed calibration.
  const PhReader reader(calibration);

  WarningFacts facts;
  for (size_t i = 0; i < n; ++i) {
    PointAnalysis& point = a.points[i];
    const PhReading reading = reader.Read(point.raw);
    if (reading.ph) {
      point.phRead = reading.ph;
      point.phError = *reading.ph - point.ph;
      point.u95 = reading.u95;
    } else {
      // Only the first unreadable row's reason is kept.
      if (facts.unreadableRows.empty()) facts.unreadableReason = reading.reason;
      // Rows are numbered from 1: point index 0 is row 1.
      facts.unreadableRows.push_back(static_cast<int>(i) + 1);
    }
  }

  // initial.subspan(1, p) drops slot 0 of the initial values before SlotOrder.
  a.refined = Refine(curve, x, y, params, SlotOrder(initial.subspan(1, static_cast<size_t>(p))));

  facts.points = static_cast<int>(n);
  facts.params = p;
  facts.illConditioned = statistics.illConditioned;
  facts.hasStatistics = calibration.covariance.has_value();
  facts.hasUsableRange = calibration.usableRange.has_value();
  facts.rangeThreshold = options.rangeThreshold;
  if (curve.IsSigmoid()) {
    facts.ph0 = params[kSigmoidPh0];
    // The comparisons are strict, so a point exactly at pH0 counts as neither below nor above.
    facts.pointsBelowPh0 = static_cast<int>(
        std::count_if(x.begin(), x.end(), [&](double ph) { return ph < *facts.ph0; }));
    facts.pointsAbovePh0 = static_cast<int>(
        std::count_if(x.begin(), x.end(), [&](double ph) { return ph > *facts.ph0; }));
  }
  facts.fitSumOfSquares = sumOfSquares;
  if (a.refined) facts.refinedSumOfSquares = a.refined->sumOfSquares;
  a.lackOfFit = TestLackOfFit(x, y, sumOfSquares, p);
  facts.lackOfFit = a.lackOfFit;
  // Warnings are collected last, once every fact has been set.
  a.warnings = CollectWarnings(facts);
  return a;
}

}  // namespace kalvory
