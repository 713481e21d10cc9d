// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/testing/sigmoid_table.h"

#include <cmath>
#include <sstream>

#include "base/testing/file_bytes.h"

namespace kalvory::testing {

double SigmoidRawValue(double pH) {
  const auto [low, high, pH0, dpH] = kSigmoidTruth;
  // At pH equal to pH0 the exponential is 1, giving the midpoint (0.312 + 2.941) / 2 = 1.6265; far
  // below pH0 the value tends to low, far above it to high.
  return (low - high) / (1 + std::exp((pH - pH0) / dpH)) + high;
}

std::vector<Point> SigmoidTable(int count, double noise) {
  std::vector<Point> points;
  for (int i = 0; i < count; ++i) {
    // The divisor is count - 1, so the first point is at pH 3 and the last at pH 11: with count 5
    // the pH values are 3, 5, 7, 9 and 11.
    const double x = 3.0 + 8.0 * i / (count - 1);
    points.push_back({x, SigmoidRawValue(x) + noise * std::sin(7.3 * i)});
  }
  return points;
}

std::vector<Point> ReadPoints(const std::string& path) {
  std::istringstream file(ReadBytes(path));
  std::vector<Point> points;
  // Reading stops at the first pair that does not parse, so a lone trailing number or any text
  // ends the list without error.
  for (double x = 0, y = 0; file >> x >> y;) points.push_back({x, y});
  return points;
}

void AddPoints(FitState& state, std::span<const Point> points) {
  for (const Point& point : points) {
    state.XData.push_back(point.x);
    state.YData.push_back(point.y);
    ++state.NData;
  }
}

}  // namespace kalvory::testing
