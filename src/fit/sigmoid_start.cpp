// SPDX-License-Identifier: GPL-3.0-or-later
#include "fit/sigmoid_start.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace kalvory {
namespace {

struct Point {
  double x;
  double y;
};

// The points in increasing pH, those of equal pH merged into one with their
// mean raw value.
std::vector<Point> DistinctPhPoints(std::span<const double> x, std::span<const double> y) {
  std::vector<size_t> order(std::min(x.size(), y.size()));
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&x](size_t i, size_t j) { return x[i] < x[j]; });
  std::vector<Point> points;
  size_t merged = 0;
  for (const size_t i : order) {
    if (!points.empty() && points.back().x == x[i]) {
      ++merged;
      points.back().y += (y[i] - points.back().y) / static_cast<double>(merged);
    } else {
      points.push_back({x[i], y[i]});
      merged = 1;
    }
  }
  return points;
}

}  // namespace

SigmoidStart SelfStartSigmoid(std::span<const double> x, std::span<const double> y) {
  const std::vector<Point> points = DistinctPhPoints(x, y);
  if (points.size() < 2) return {std::nullopt, "All points have the same pH: there is no curve"};
  const double low = points.front().y;
  const double high = points.back().y;
  if (low == high) {
    const bool flat =
        std::all_of(points.begin(), points.end(), [low](const Point& p) { return p.y == low; });
    return {std::nullopt, flat ? "All raw values are equal: the table shows no transition"
                               : "The raw values at the lowest and the highest pH are equal: "
                                 "the table shows no transition between two levels"};
  }
  // Halved first, so that raw values near the largest double do not overflow.
  const double half = 0.5 * low + 0.5 * high;
  const double direction = high > low ? 1.0 : -1.0;
  // The first step from below half-way (on the side of the lowest pH's value)
  // to half-way or beyond. The ends lie on either side, unless the two levels
  // are so close that half-way rounds onto one of them.
  size_t i = 0;
  while (i + 1 < points.size() &&
         !((points[i].y - half) * direction < 0.0 && (points[i + 1].y - half) * direction >= 0.0)) {
    ++i;
  }
  if (i + 1 == points.size()) {
    return {std::nullopt,
            "The raw values at the lowest and the highest pH are too close to tell "
            "a transition apart"};
  }
  const Point& before = points[i];
  const Point& after = points[i + 1];
  const double slope = (after.y - before.y) / (after.x - before.x);
  const double ph0 = before.x + (half - before.y) / slope;
  const double dph = (high - low) / (4.0 * slope);
  const std::array<double, 4> start = {low, high, ph0, dph};
  if (!std::all_of(start.begin(), start.end(), [](double v) { return std::isfinite(v); })) {
    return {std::nullopt, "The raw values are too large to start a fit from"};
  }
  return {start, {}};
}

}  // namespace kalvory
