// SPDX-License-Identifier: GPL-3.0-or-later
#include "equation/pen.h"

#include <cmath>
#include <limits>

#include "base/numbers.h"

namespace kalvory {

// NaN fails both limit tests, so it is caught before the cast. Halves go to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int32_t RoundTwips(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = RoundHalfEven(value);
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(rounded);
}

// Each stroke leaves the pen at the line's end or at the centre, where the next pen-relative
// stroke starts.
void StrokeLine(Surface& surface, double x1, double y1, double x2, double y2) {
  surface.Line(x1, y1, x2, y2);
  surface.SetPen(x2, y2);
}

void StrokeCircle(Surface& surface, double cx, double cy, double radius) {
  surface.Circle(cx, cy, radius);
  surface.SetPen(cx, cy);
}

void StrokeArc(Surface& surface, double cx, double cy, double radius, double startAngle,
               double endAngle) {
  surface.Arc(cx, cy, radius, startAngle, endAngle);
  surface.SetPen(cx, cy);
}

}  // namespace kalvory
