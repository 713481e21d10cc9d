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

}  // namespace kalvory
