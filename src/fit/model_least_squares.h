// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

#include "base/fit_state.h"
#include "fit/catalog.h"
#include "fit/least_squares.h"

namespace kalvory {

// Least-squares fits of the catalogue's models to points (x[i] pH, y[i] raw
// value, from index 0), by Levenberg-Marquardt (fit/least_squares.h). The
// model is evaluated by EvalFunction and the result's sum of squares is
// SumSq's at its parameters, so that whatever follows the fit (the analysis,
// the report) computes the same figures from them. The result's parameters
// are in model order from index 0 (for the sigmoid I(R,min), I(R,max), pH0,
// dpH). Refused, with a message that says why, when a point is not finite,
// when there are fewer points than parameters, or when the model has a term
// outside the catalogue.

// The model's nParams parameters from start[0..nParams-1]. The sigmoid alone
// has its analytic Jacobian; other models have forward differences.
LeastSquaresResult FitModelLeastSquares(const Model& model, int nParams, std::span<const double> x,
                                        std::span<const double> y, std::span<const double> start,
                                        const LeastSquaresOptions& options = {});

// The sigmoid from its self-start (fit/sigmoid_start.h): no initial values.
// Also refused when the points show no transition to start from.
LeastSquaresResult FitSigmoidLeastSquares(std::span<const double> x, std::span<const double> y,
                                          const LeastSquaresOptions& options = {});

// The state's model (NParams, TermName, TermStart) fitted to its points
// 1..NData: from initial[1..NParams] when given, else, for the sigmoid
// alone, from its self-start. Another model without initial values is
// refused.
LeastSquaresResult FitStateLeastSquares(const FitState& state,
                                        std::optional<std::span<const double>> initial,
                                        const LeastSquaresOptions& options = {});

}  // namespace kalvory
