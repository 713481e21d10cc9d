// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/dialogs.h"
#include "base/fit_state.h"
#include "fit/catalog.h"

namespace kalvory {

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
  double operator()(const ParamVector& p) const;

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
