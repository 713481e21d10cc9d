// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/fit_state.h"
#include "fit/calibration.h"
#include "fit/least_squares.h"

namespace kalvory {

// The fit command's least-squares method: the state's model (NParams,
// TermName, TermStart) fitted to its points 1..NData by Levenberg-Marquardt
// (FitModelLeastSquares, its default options) from initial[1..NParams], as a
// CalibrationResult that the analysis, the texts and the calibration file
// take as they take the search's: `count` the evaluations, `iterations` the
// Jacobians taken, `message` always said ("Least squares converged after 7
// iterations", or why not), `method` LeastSquares. A problem the fit refuses
// (a model outside the catalogue, fewer points than parameters) is Refused
// with its message. Throws std::invalid_argument when fewer initial values
// are given.
CalibrationResult RunLeastSquaresCalibration(const FitState& state,
                                             std::span<const double> initial);

// The options every least-squares calibration runs with, which its
// calibration file records.
inline constexpr LeastSquaresOptions kCalibrationLeastSquares{};

// The initial values 1..4 that the sigmoid alone starts from without any
// given (SelfStartSigmoid on the state's points); none for another model.
struct SelfStart {
  std::optional<ParamVector> initial;
  std::string problem;  // why the points give no start; empty otherwise
};
SelfStart SelfStartOf(const FitState& state);
// Whether the state's model is the sigmoid alone, the one that SelfStartOf
// starts.
bool HasSelfStart(const FitState& state);

}  // namespace kalvory
