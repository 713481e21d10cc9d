// SPDX-License-Identifier: GPL-3.0-or-later
#include "analysis/chart_ranges.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calibration/curve.h"

namespace kalvory {
namespace {

constexpr double kPhMargin = 0.1;       // of the table's pH range, on either side
constexpr double kRawPadding = 0.05;    // of the raw values' spread, on either side
constexpr double kErrorHeadroom = 1.1;  // the error axis beyond its largest reach
constexpr double kMinErrorReach = 0.01;

// The reach of the error bars of nine points in ten, or of the largest
// error when that is further.
double ErrorReach(const std::vector<PointAnalysis>& points) {
  double largestError = 0.0;
  std::vector<double> barReaches;
  for (const PointAnalysis& p : points) {
    if (!p.phError) continue;
    largestError = std::max(largestError, std::abs(*p.phError));
    barReaches.push_back(std::abs(*p.phError) + p.u95.value_or(0.0));
  }
  double reach = largestError;
  if (!barReaches.empty()) {
    // The reach that nine bars in ten stay within: the ceil(0.9 n)-th
    // smallest.
    const auto ninth =
        barReaches.begin() + static_cast<std::ptrdiff_t>((barReaches.size() * 9 + 9) / 10 - 1);
    std::nth_element(barReaches.begin(), ninth, barReaches.end());
    reach = std::max(reach, *ninth);
  }
  if (!(reach > 0.0) || !std::isfinite(reach)) reach = kMinErrorReach;
  return kErrorHeadroom * reach;
}

}  // namespace

ChartRanges ChartRangesOf(const Analysis& analysis, int bandPoints) {
  const Calibration& c = analysis.calibration;
  ChartRanges ranges;
  const double margin = kPhMargin * (c.phMax - c.phMin);
  ranges.phFrom = c.phMin - margin;
  ranges.phTo = c.phMax + margin;
  ranges.band = ConfidenceBand(c, ranges.phFrom, ranges.phTo, bandPoints);

  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const BandPoint& point : ranges.band) {
    if (!std::isfinite(point.fitted)) continue;
    const double half = point.halfWidth.value_or(0.0);
    low = std::min(low, point.fitted - half);
    high = std::max(high, point.fitted + half);
  }
  for (const PointAnalysis& p : analysis.points) {
    low = std::min(low, p.raw);
    high = std::max(high, p.raw);
  }
  if (Curve(c.terms).IsSigmoid()) {  // its asymptotes are drawn too
    low = std::min({low, c.params[0], c.params[1]});
    high = std::max({high, c.params[0], c.params[1]});
  }
  const double pad = kRawPadding * (high - low);
  ranges.rawLow = low - pad;
  ranges.rawHigh = high + pad;
  ranges.errorReach = ErrorReach(analysis.points);
  return ranges;
}

}  // namespace kalvory
