// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "fit/model_builder.h"
#include "fit/simplex.h"

namespace kalvory {

// The fit settings as their fields hold them; each is read as a leading
// number.
struct CalibrationSettings {
  std::string_view toleranceText = kDefaultToleranceText;
  std::string_view maxItersText = kDefaultMaxItersText;
};

// How a calibration is fitted: the specified downhill simplex search, or
// least squares by Levenberg-Marquardt (fit/least_squares_calibration.h).
enum class FitMethod { Simplex, LeastSquares };

struct CalibrationResult {
  ParamVector params{};       // vertex 1 of the final simplex, 1..NParams
  double sumOfSquares = 0.0;  // its objective value, Y(1)
  int32_t count = 0;          // objective evaluations counted by the search
  int32_t iterations = 0;     // count / kEvaluationsPerIteration, truncated
  std::optional<double> rms;  // sqrt(Y(1) / (NData - NParams)); none when NData == NParams
  std::string message;        // the search's closing message
  // How the search ended. A least-squares fit that could not go on (a
  // Jacobian that is not finite) ended short of the optimum as a search at its
  // limit does, and counts as LimitReached; its message says why.
  SimplexStop stop = SimplexStop::Converged;
  FitMethod method = FitMethod::Simplex;
};

// Whether a finished search calibrated anything: false when its sum of
// squares is the failure value kFailedSumSq (a model without a value at the
// vertex) or not finite, or when a parameter is not finite. Such a result is
// shown as the search left it, but no calibration is made of it.
bool IsUsable(const CalibrationResult& result);

// Vertex 1 is the vector of initial values initial[1..n]; vertex k >= 2
// keeps the initial value of parameter k - 1 and 0.00001 in every other
// parameter. (It is not the initial vector with one parameter moved.)
SimplexMatrix StartingSimplex(std::span<const double> initial, int n);

// The limit on counted evaluations: the field's leading number times
// kEvaluationsPerIteration, rounded halves to even, held where adding a final
// step cannot overflow.
int32_t EvaluationLimit(std::string_view maxItersText);

// The least-squares calibration of the current model (FitState's model
// fields) to its data, from the initial values initial[1..NParams] (throws
// std::invalid_argument when fewer are given): the
// starting simplex, its evaluation, the downhill simplex search and the
// figures that the window and the command line show.
CalibrationResult RunCalibration(const FitState& state, std::span<const double> initial,
                                 const CalibrationSettings& settings, const CountCallback& onCount,
                                 Dialogs& dialogs);

}  // namespace kalvory
