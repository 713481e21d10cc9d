// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/least_squares_calibration.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "fit/catalog.h"
#include "fit/model_builder.h"
#include "fit/model_least_squares.h"
#include "fit/sigmoid_start.h"
#include "fit/sum_sq.h"

namespace kalvory {
namespace {

// Failed and LimitReached both become LimitReached. The copied message still tells them apart.
SimplexStop StopOf(LeastSquaresStop stop) {
  switch (stop) {
    case LeastSquaresStop::Converged:
      return SimplexStop::Converged;
    case LeastSquaresStop::Refused:
      return SimplexStop::Refused;
    case LeastSquaresStop::LimitReached:
    case LeastSquaresStop::Failed:
      break;
  }
  return SimplexStop::LimitReached;
}

// Terms are indexed from 1. The model must be one sigmoid term whose parameters start at slot 1.
bool IsSigmoidAlone(const Model& model) {
  return model.nTerms == 1 && model.terms[1].kind == TermKind::Sigmoid && model.terms[1].start == 1;
}

}  // namespace

// Index 0 of initial is unused. For example, four parameters need at least five values.
CalibrationResult RunLeastSquaresCalibration(const FitState& state,
                                             std::span<const double> initial) {
  const int n = state.NParams;
  // std::max keeps a negative n from wrapping in the cast. This check throws before the range
  // check below can refuse.
  if (initial.size() <= static_cast<size_t>(std::max(n, 0))) {
    throw std::invalid_argument("an initial value is needed for every parameter");
  }
  CalibrationResult result;
  result.method = FitMethod::LeastSquares;
  if (n < 1 || n > kMaxParams) {
    result.stop = SimplexStop::Refused;
    result.message = "The model has no parameters to fit";
    return result;
  }
  const LeastSquaresResult fit =
      FitModelLeastSquares(ResolveModel(state), n, StatePoints(state.XData, state.NData),
                           StatePoints(state.YData, state.NData),
                           initial.subspan(1, static_cast<size_t>(n)), kCalibrationLeastSquares);
  result.stop = StopOf(fit.stop);
  result.message = fit.message;
  // A refused fit leaves params, counts and rms at their defaults.
  if (fit.stop == LeastSquaresStop::Refused) return result;
  std::copy(fit.params.begin(), fit.params.end(), result.params.begin() + 1);
  result.sumOfSquares = fit.sumOfSquares;
  result.count = fit.evaluations;
  result.iterations = fit.iterations;
  // The divisor is the degrees of freedom. Fewer points than parameters were already refused, so
  // this only skips equal counts, where it would divide by zero.
  if (state.NData != n) result.rms = std::sqrt(fit.sumOfSquares / (state.NData - n));
  return result;
}

// The sigmoid must also fill exactly one term's slots.
bool HasSelfStart(const FitState& state) {
  return IsSigmoidAlone(ResolveModel(state)) && state.NParams == kSlotsPerTerm;
}

// A failed start keeps the problem text and leaves initial empty.
SelfStart SelfStartOf(const FitState& state) {
  if (!HasSelfStart(state)) return {};
  const SigmoidStart start = SelfStartSigmoid(StatePoints(state.XData, state.NData),
                                              StatePoints(state.YData, state.NData));
  if (!start.params) return {std::nullopt, start.problem};
  return {SlotOrder(*start.params), {}};
}

}  // namespace kalvory
