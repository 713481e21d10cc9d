// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"

namespace kalvory {

// The refined sum of squares must be below this share of the fit's before
// the fit is said to have stopped short.
inline constexpr double kBetterFitShare = 1.0 - 1e-3;
// Points each side of pH0 that a two-sided calibration has at least.
inline constexpr int kMinPointsPerSide = 3;
// Rows named in a warning; the rest are counted.
inline constexpr size_t kMaxRowsNamed = 10;

// What the warnings are decided from.
struct WarningFacts {
  int points = 0;
  int params = 0;
  bool illConditioned = false;
  bool hasStatistics = false;  // a covariance exists
  bool hasUsableRange = false;
  double rangeThreshold = 0.0;
  // The sigmoid's pH0 and the points strictly below and above it; none for
  // other models, which have no pH0.
  std::optional<double> ph0;
  int pointsBelowPh0 = 0;
  int pointsAbovePh0 = 0;
  double fitSumOfSquares = 0.0;
  std::optional<double> refinedSumOfSquares;
  std::vector<int> unreadableRows;  // 1-based, in order
  // unreadableRows are the lines of the table's text ("line 27"), not the
  // rows of its points ("row 25").
  bool rowsAreLines = false;
  std::string_view unreadableReason;  // the PhReading reason of the first of them
  std::optional<LackOfFit> lackOfFit;
};

// The warnings that apply, in the order of the kWarning... codes.
std::vector<AnalysisWarning> CollectWarnings(const WarningFacts& facts);

}  // namespace kalvory
