// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/lack_of_fit.h"

#include <algorithm>
#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <map>
#include <utility>

namespace kalvory {

std::optional<LackOfFit> TestLackOfFit(std::span<const double> x, std::span<const double> y,
                                       double sumOfSquares, int params) {
  // Each pH value's points: their count, mean and sum of squared deviations,
  // by Welford's update so that raw values in the tens of thousands keep
  // their digits.
  struct Group {
    int count = 0;
    double mean = 0.0;
    double squares = 0.0;
  };
  std::map<double, Group> groups;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    Group& group = groups[x[i]];
    ++group.count;
    const double delta = y[i] - group.mean;
    group.mean += delta / group.count;
    group.squares += delta * (y[i] - group.mean);
  }
  const int points = static_cast<int>(std::min(x.size(), y.size()));
  const int distinct = static_cast<int>(groups.size());

  LackOfFit test;
  test.pureErrorDof = points - distinct;
  test.lackOfFitDof = distinct - params;
  if (test.pureErrorDof < 1 || test.lackOfFitDof < 1) return std::nullopt;
  for (const auto& [ph, group] : groups) test.pureErrorSumOfSquares += group.squares;
  if (!(test.pureErrorSumOfSquares > 0.0) || !std::isfinite(sumOfSquares)) return std::nullopt;
  // Rounding may leave the difference a hair below zero for a model that
  // passes through every group's mean.
  test.lackOfFitSumOfSquares = std::max(0.0, sumOfSquares - test.pureErrorSumOfSquares);
  test.f = (test.lackOfFitSumOfSquares / test.lackOfFitDof) /
           (test.pureErrorSumOfSquares / test.pureErrorDof);
  if (!std::isfinite(test.f)) return std::nullopt;
  const boost::math::fisher_f_distribution<double> distribution(test.lackOfFitDof,
                                                                test.pureErrorDof);
  test.pValue = boost::math::cdf(boost::math::complement(distribution, test.f));
  return test;
}

}  // namespace kalvory
