// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "base/surface.h"

namespace kalvory {

// A pen coordinate as a saved position: rounded to the nearest twip, halves to
// even. Values beyond the int32 range saturate and NaN gives 0, so that no
// pen, however far it has wandered, makes the conversion undefined.
int32_t RoundTwips(double value);

inline void MovePenX(Surface& surface, double dx) {
  surface.SetPenX(static_cast<double>(surface.PenX()) + dx);
}
inline void MovePenY(Surface& surface, double dy) {
  surface.SetPenY(static_cast<double>(surface.PenY()) + dy);
}

// Line, circle and arc whose pen updates hold even where the surface refuses
// to draw a wild coordinate: the layout reads the pen after them.
void StrokeLine(Surface& surface, double x1, double y1, double x2, double y2);
void StrokeCircle(Surface& surface, double cx, double cy, double radius);
void StrokeArc(Surface& surface, double cx, double cy, double radius, double startAngle,
               double endAngle);

}  // namespace kalvory
