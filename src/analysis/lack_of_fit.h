// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

namespace kalvory {

// The lack-of-fit test of a table with replicates (several points at one pH
// value): the residual sum of squares is split into the pure error, the
// scatter of each pH value's points about their own mean, which no model can
// explain, and the lack of fit, the rest. When the model describes the curve,
// both estimate the same noise; a lack of fit much larger than the pure error
// says that the model misses the shape of the data.
struct LackOfFit {
  double pureErrorSumOfSquares = 0.0;
  int pureErrorDof = 0;  // points minus distinct pH values
  double lackOfFitSumOfSquares = 0.0;
  int lackOfFitDof = 0;  // distinct pH values minus parameters
  double f = 0.0;        // (lack of fit / its dof) / (pure error / its dof)
  double pValue = 0.0;   // P(F > f) for F(lackOfFitDof, pureErrorDof)
};

// The fit's lack-of-fit p-value below which the analysis warns.
inline constexpr double kLackOfFitLevel = 0.01;

// The test for the points (x, y) whose residual sum of squares at the fitted
// parameters is `sumOfSquares`, with `params` parameters. None when the test
// cannot be made: no pH value is repeated, the distinct pH values are no more
// than the parameters, or the replicates agree exactly (no pure error to
// compare with). pH values are replicates when they are equal as numbers.
std::optional<LackOfFit> TestLackOfFit(std::span<const double> x, std::span<const double> y,
                                       double sumOfSquares, int params);

}  // namespace kalvory
