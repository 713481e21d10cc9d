// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <vector>

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "fit/catalog.h"

namespace kalvory {

// A state's data array (XData or YData) as the span of its points 1..nData
// from index 0. The arrays may be shorter than NData claims only through a
// caller's fault; the span never reaches beyond them.
std::span<const double> StatePoints(const std::vector<double>& data, int32_t nData);

// A squared residual that overflows ends the sum with this value.
inline constexpr double kFailedSumSq = 1e30;

// The sum of squared residuals of the data points 1..NData against the model,
// accumulated in order from 0. The sum itself may grow to +infinity; a
// residual whose square is not a finite number (an overflow, or a NaN model
// value) ends it with kFailedSumSq.
double SumSq(const FitState& state, const Model& model, const ParamVector& p, Dialogs& dialogs);

// SumSq bound to one state and model, for the many evaluations of a search:
// what can be decided once (the data's extent, the loop for a one-term model)
// is decided at construction. The state must outlive it and keep its data.
class SumSqObjective {
 public:
  SumSqObjective(const FitState& state, const Model& model, Dialogs& dialogs);
  // The same sum over points held elsewhere: x[i], y[i] from index 0, in
  // order (the shorter span decides the count). The spans' data must outlive
  // the objective.
  SumSqObjective(std::span<const double> x, std::span<const double> y, const Model& model,
                 Dialogs& dialogs);
  double operator()(const ParamVector& p) const;

  // The points from index 0.
  struct Points {
    const double* x;
    const double* y;
    int32_t count;
  };
  using SingleTermLoop = double (*)(const Points&, const double*);

 private:
  const Model& model_;
  Dialogs& dialogs_;
  Points points_;
  SingleTermLoop singleTermLoop_;  // null when the general loop must run
};

}  // namespace kalvory
