// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/calibration.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "base/numbers.h"
#include "fit/catalog.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

// Every vertex but the first carries this in the parameters it does not own.
constexpr double kStartFill = 0.00001;

}  // namespace

bool IsUsable(const CalibrationResult& result) {
  // A sum at or above the failure value kFailedSumSq is refused, and a NaN sum fails std::isfinite
  // as well; only then are the parameters checked, every slot of the vector and not just
  // 1..NParams.
  if (!std::isfinite(result.sumOfSquares) || result.sumOfSquares >= kFailedSumSq) return false;
  // The slots beyond the model's parameters hold 0.
  return std::all_of(result.params.begin(), result.params.end(),
                     [](double value) { return std::isfinite(value); });
}

SimplexMatrix StartingSimplex(std::span<const double> initial, int n) {
  SimplexMatrix p{};
  // Rows 1..n+1 are the vertices and columns 1..n the parameters; row 0 and column 0 keep the
  // zeros of p{}. For n = 2 the vertices are (i1, i2), (i1, 0.00001) and (0.00001, i2).
  for (int k = 1; k <= n + 1; ++k) {
    for (int j = 1; j <= n; ++j) p[k][j] = (k == 1 || j == k - 1) ? initial[j] : kStartFill;
  }
  return p;
}

int32_t EvaluationLimit(std::string_view maxItersText) {
  // The top is held kMaxSimplexParams + 1 below the int32 maximum, so that the search can count
  // one more full step past the limit without overflowing.
  constexpr double kHighest = std::numeric_limits<int32_t>::max() - (kMaxSimplexParams + 1);
  constexpr double kLowest = std::numeric_limits<int32_t>::min();
  const double limit = RoundHalfEven(LeadingNumber(maxItersText) * kEvaluationsPerIteration);
  // Clamping happens in double before the cast, because converting an out-of-range double to
  // int32_t is undefined. For "0.3" the product is 0.3 * 5 = 1.5, which rounds to 2.
  return static_cast<int32_t>(std::clamp(limit, kLowest, kHighest));
}

CalibrationResult RunCalibration(const FitState& state, std::span<const double> initial,
                                 const CalibrationSettings& settings, const CountCallback& onCount,
                                 Dialogs& dialogs) {
  const int n = state.NParams;
  const Model model = ResolveModel(state);
  const SumSqObjective sumSq(state, model, dialogs);
  const Objective objective = std::cref(sumSq);

  // initial must hold slots 0..n, so its size has to exceed n. std::max keeps a negative n from
  // turning into a huge size_t, and it runs before the refusal below.
  if (initial.size() <= static_cast<size_t>(std::max(n, 0))) {
    throw std::invalid_argument("an initial value is needed for every parameter");
  }
  CalibrationResult result;
  if (n < 1 || n > kMaxSimplexParams) {
    result.stop = SimplexStop::Refused;
    result.message = kTooManyParamsMessage;
    return result;
  }

  SimplexMatrix p = StartingSimplex(initial, n);
  VertexValues y{};
  // Each vertex is evaluated once up front; y[k] belongs to row k of p.
  for (int k = 1; k <= n + 1; ++k) y[k] = objective(p[k]);

  const SimplexResult search = SimplexFit(p, y, n, objective,
                                          {.ftol = LeadingNumber(settings.toleranceText),
                                           .limit = EvaluationLimit(settings.maxItersText),
                                           .onCount = onCount});

  // p and y are read back after the search, and vertex 1 gives every reported figure.
  for (int j = 1; j <= n; ++j) result.params[j] = p[1][j];
  result.sumOfSquares = y[1];
  result.count = search.count;
  // The division truncates, so 50004 counted evaluations give 10000 iterations.
  result.iterations = search.count / kEvaluationsPerIteration;
  // With as many points as parameters, rms stays empty instead of dividing by zero.
  if (state.NData != n) result.rms = std::sqrt(y[1] / (state.NData - n));
  result.message = search.message;
  result.stop = search.stop;
  return result;
}

}  // namespace kalvory
