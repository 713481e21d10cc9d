// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <span>

namespace kalvory {

// A straight line y = intercept + slope x through points with standard
// errors, fitted by least squares with the weights 1 / se².
struct WeightedLine {
  double slope = 0.0;
  double intercept = 0.0;
  // The slope's standard error: the square root of its element of
  // (XᵀWX)⁻¹, times the square root of the reduced chi-square when that
  // exceeds 1, so that a scatter larger than the points' own standard errors
  // widens it and a smaller one does not narrow it.
  double slopeStandardError = 0.0;
  double reducedChiSquare = 0.0;  // Σ w r² / (n − 2)
  int dof = 0;                    // n − 2
  // The slope's 95 % interval: slope ± t · slopeStandardError, t the 97.5 %
  // quantile of Student's t with n − 2 degrees of freedom.
  double ciLow = 0.0;
  double ciHigh = 0.0;
  // The weighted mean of x, the sum of the weights and Σ w (x − mean)²,
  // which the standard error of the line's value needs.
  double meanX = 0.0;
  double sumWeights = 0.0;
  double sxx = 0.0;

  // The standard error of the line's value at x, √((1/Σw + (x − mean)²/Sxx)
  // · max(1, reduced chi-square)): scaled as the slope's is.
  double ValueStandardError(double x) const;
};

// None with fewer than 3 points (no scatter can be judged), with a standard
// error that is not a positive finite number, or when every x is the same.
// The three spans have the same length.
std::optional<WeightedLine> FitWeightedLine(std::span<const double> x, std::span<const double> y,
                                            std::span<const double> se);

}  // namespace kalvory
