// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/usable_range.h"

#include <cmath>
#include <vector>

namespace kalvory {

std::optional<UsableRange> FindUsableRange(const Curve& curve, const ParamVector& params,
                                           const PhReader& reader, double phMin, double phMax,
                                           double threshold) {
  // The small allowance keeps the highest pH on the grid when the span is a
  // whole number of steps that the division rounds just below.
  const double steps = std::floor((phMax - phMin) / kUsableRangeGridStep + 1e-9);
  if (!(steps >= 0.0 && steps <= kMaxUsableRangeGridSteps)) return std::nullopt;
  const auto count = static_cast<size_t>(steps) + 1;

  const auto gridPoint = [phMin](size_t k) {
    return phMin + static_cast<double>(k) * kUsableRangeGridStep;
  };
  std::vector<std::optional<double>> u95(count);
  std::optional<size_t> best;
  for (size_t k = 0; k < count; ++k) {
    u95[k] = reader.Read(curve.Value(params, gridPoint(k))).u95;
    if (u95[k] && (!best || *u95[k] < *u95[*best])) best = k;
  }
  if (!best || !(*u95[*best] <= threshold)) return std::nullopt;

  const auto within = [&](size_t k) { return u95[k] && *u95[k] <= threshold; };
  size_t first = *best;
  while (first > 0 && within(first - 1)) --first;
  size_t last = *best;
  while (last + 1 < count && within(last + 1)) ++last;
  return UsableRange{gridPoint(first), gridPoint(last), threshold, *u95[*best]};
}

}  // namespace kalvory
